#pragma once
// The download list of the control: one item per download, named in the download folder,
// with progress reported as Start (once), Progress ..., then End or Canceled. Plain C++: the
// engine's downloads come in through TEngineDownload.
#include "pageengine/pages/DcefBrowserEvents.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ovx {

// What the manager needs of one engine download.
class TEngineDownload {
public:
    virtual ~TEngineDownload() = default;
    virtual bool IsValid() const = 0;
    virtual int Id() const = 0;
    virtual bool IsInProgress() const = 0;
    virtual bool IsComplete() const = 0;
    virtual int64_t TotalBytes() const = 0; // -1 when unknown
    virtual int64_t ReceivedBytes() const = 0;
    virtual int PercentComplete() const = 0;  // -1 when unknown
    virtual int64_t CurrentSpeed() const = 0; // bytes per second
    virtual double StartTime() const = 0;     // seconds since the epoch
    virtual double EndTime() const = 0;       // 0 until known
    virtual std::string FullPath() const = 0;
    virtual std::string Url() const = 0;
    virtual std::string MimeType() const = 0;
    // Saves to path (asking the user first when askUser); false: the download was refused.
    virtual bool Continue(const std::string& path, bool askUser) = 0;
    virtual void Cancel() = 0;
    // Why the engine stopped a download nobody cancelled: kDownloadDiskFull for a full disk,
    // the engine's words otherwise; empty while it runs, once it completed or was cancelled.
    virtual std::string Failure() const { return {}; }
};

inline constexpr char kDownloadDiskFull[] = "disk full";

class TDcefBrowserDownloadManager;

class TDcefDownloadItem {
public:
    TDcefDownloadItem(TDcefBrowserDownloadManager* manager, std::shared_ptr<TEngineDownload> engine,
                      std::function<void(int, TBrowserDownloadUpdatedKind)> onDownloadUpdated);

    bool DoCancel();
    void UpdataFileName(const std::string& fullPath);
    // Takes a progress report; returns the kinds to announce, in order.
    std::vector<TBrowserDownloadUpdatedKind> UpdateInfo(TEngineDownload& report,
                                                        bool& downloadComplete);

    int ItemIndex() const;
    bool SendStartDownloadMSG() const { return FSendStartDownloadMSG; }
    int ID() const { return FID; }
    int64_t CurrentSpeed() const { return FCurrentSpeed; }
    bool Canceled() const { return FCanceled; }
    // Set when the download stopped by itself (see TEngineDownload::Failure).
    const std::string& Failure() const { return FFailure; }
    const std::string& FileName() const { return FFileName; }
    bool Complete() const { return FComplete; }
    int PercentComplete() const { return FPercentComplete; }
    int64_t TotalBytes() const { return FTotalBytes; }
    int64_t ReceivedBytes() const { return FReceivedBytes; }
    double StartTime() const { return FStartTime; }
    double EndTime() const { return FEndTime; }
    const std::string& FullPath() const { return FFullPath; }
    const std::string& Url() const { return FUrl; }
    const std::string& MimeType() const { return FMimeType; }
    // Neither complete nor cancelled.
    bool Running() const { return FID != -1 && !FComplete && !FCanceled; }

private:
    friend class TDcefBrowserDownloadManager;
    TDcefBrowserDownloadManager* FPDownloadManager;
    std::function<void(int, TBrowserDownloadUpdatedKind)> FOnDownloadUpdated;
    std::shared_ptr<TEngineDownload> FEngine;
    std::shared_ptr<TEngineDownload> FCefDownloadItemCallback; // kept from the start report
    bool FSendStartDownloadMSG = false;
    int FID = -1;
    int64_t FCurrentSpeed = 0;
    bool FCanceled = false;
    std::string FFailure;
    std::string FFileName;
    bool FComplete = false;
    int FPercentComplete = 0;
    int64_t FTotalBytes = 0;
    int64_t FReceivedBytes = 0;
    double FStartTime = 0;
    double FEndTime = 0;
    std::string FFullPath;
    std::string FUrl;
    std::string FMimeType;
};

class TDcefBrowserDownloadManager {
public:
    TDcefBrowserDownloadManager() = default;
    ~TDcefBrowserDownloadManager();
    TDcefBrowserDownloadManager(const TDcefBrowserDownloadManager&) = delete;
    TDcefBrowserDownloadManager& operator=(const TDcefBrowserDownloadManager&) = delete;

    int AddItem(std::shared_ptr<TEngineDownload> engine,
                std::function<void(int, TBrowserDownloadUpdatedKind)> onDownloadUpdated);
    bool CancelDownload(int id);
    void CancelAllDownloadAndSave();
    void Clear();
    TDcefDownloadItem* GetDownloadItem(int index) const;
    TDcefDownloadItem* GetItemByID(int id) const;
    int ItemsIdToIndex(int id) const;
    int ItemsCount() const { return int(FDownloadItems.size()); }
    bool Downloading() const;

    // The engine's reports, as the download browser receives them. onDownloadUpdated is the
    // control's event at the time (may be empty).
    void HandleDownloadUpdated(
        const std::shared_ptr<TEngineDownload>& engine,
        const std::function<void(int, TBrowserDownloadUpdatedKind)>& onDownloadUpdated);
    // Names the target in folder and lets the engine continue (asking the user first unless
    // autoDown); an unknown download is refused.
    void HandleBeforeDownload(const std::shared_ptr<TEngineDownload>& engine,
                              const std::string& suggestedName, const std::string& folder,
                              bool autoDown);
    // A page saved through the save command: the user has named its file already, so it goes
    // there without a second question.
    void HandleSavedPage(const std::shared_ptr<TEngineDownload>& engine);

    // A download that cannot be saved because its folder cannot be made: the name it would
    // have had and the folder, for the user.
    std::function<void(const std::string& name, const std::string& folder)> OnNoFolder;

    // Waits on a thread of its own, polling every 200 ms, until no item is running; then
    // exit runs (the caller hands it to the UI thread).
    void AppExitWhenAllItemStopDownload(std::function<void()> exit);

private:
    friend class TDcefDownloadItem;
    void Recount();

    std::vector<std::unique_ptr<TDcefDownloadItem>> FDownloadItems;
    std::atomic<int> FRunning{0}; // read by the exit thread
    std::thread FExitWaiter;
    std::atomic<bool> FStopWaiter{false};
};

} // namespace ovx
