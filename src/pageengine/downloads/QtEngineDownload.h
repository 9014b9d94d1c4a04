#pragma once
// A Qt WebEngine download as the download manager sees it.
#include "pageengine/downloads/DownloadManager.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWebEngineDownloadRequest>

namespace ovx {

class TQtEngineDownload : public TEngineDownload {
public:
    explicit TQtEngineDownload(QWebEngineDownloadRequest* request);

    QWebEngineDownloadRequest* Request() const { return FRequest; }
    std::string SuggestedName() const;
    // Takes a reading of the bytes received, for the speed.
    void Sample();
    // The user is asked for this download whatever the settings say, naming the site.
    void AskNamingSite(const QString& site) { FAskSite = site; }

    bool IsValid() const override { return !FRequest.isNull(); }
    int Id() const override { return FId; }
    bool IsInProgress() const override;
    bool IsComplete() const override;
    int64_t TotalBytes() const override;
    int64_t ReceivedBytes() const override;
    int PercentComplete() const override;
    int64_t CurrentSpeed() const override { return FSpeed; }
    double StartTime() const override { return FStartTime; }
    double EndTime() const override { return FEndTime; }
    std::string FullPath() const override;
    std::string Url() const override;
    std::string MimeType() const override;
    bool Continue(const std::string& path, bool askUser) override;
    void Cancel() override;
    std::string Failure() const override;

private:
    QPointer<QWebEngineDownloadRequest> FRequest;
    int FId;
    double FStartTime;
    double FEndTime = 0;
    QElapsedTimer FClock;
    qint64 FSampleBytes = 0;
    qint64 FSampleMs = 0;
    int64_t FSpeed = 0;
    QString FAskSite;
};

} // namespace ovx
