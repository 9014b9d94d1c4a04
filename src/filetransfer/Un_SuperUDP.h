#pragma once
// The file transfer service both programs talk to their servers through: one reliable
// endpoint (TSuperP2P) plus the file conversation (offer, "ok:"/"ERROR", file stream with
// resume), safe packs, compressed safe packs, raw packs, and the endpoint's events
// republished with file transfers and plain messages told apart.
#include "filetransfer/TransferFile.h"
#include "filetransfer/TransferTask.h"
#include "transport/Un_BlockMemoryMng.h"
#include "transport/Un_Hash.h"
#include "transport/Un_SuperP2P.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace ovx {

class TMainLoop;
class TThreadMainLoop;

class TSuperUDP {
public:
    // Event types. Texts are UTF-8; data pointers and streams are valid only during the event.
    using TProcessStreamEvent = std::function<void(TSuperUDP* ASuperUDP, const TIpKey& AddrIn,
                                                   const void* AData, int ASize)>;
    using TRecvOtherDataEvent = std::function<void(TSuperUDP* ASuperUDP, const TIpKey& AddrIn,
                                                   const void* AData, int ASize)>;
    using TSendStreamTimeout =
        std::function<void(TSuperUDP* ASuperUDP, uint32_t AGUID, uint32_t ATaskID,
                           const std::string& sIP, uint16_t sPort, TStream* AData)>;
    using TRecvFileBeginEvent = std::function<void(
        uint32_t AGUID, uint32_t AFileID, TSendFileType AFileCMD, uint32_t AFormID, uint32_t AToID,
        const std::string& AFileName, uint32_t AFileSize)>;
    using TRecvFileSuccessEvent = std::function<void(
        const std::string& ASourceIP, uint16_t ASourcePort, uint32_t AFileID,
        TSendFileType AFileCMD, uint32_t AFormID, uint32_t AToID, const std::string& AFileName)>;
    using TRecvFileTimeOut = std::function<void(uint32_t AFileID)>;
    // A received file that could not be written (AError: errno, ENOSPC for a full disk).
    using TRecvFileError =
        std::function<void(uint32_t AFileID, const std::string& AFileName, int AError)>;
    using TSendFileBeginEvent = std::function<void(
        uint32_t AGUID, uint32_t AFileID, TSendFileType AFileCMD, uint32_t AFormID, uint32_t AToID,
        const std::string& AFileName, uint32_t AStartPos)>;
    using TSendFileFinishEvent =
        std::function<void(uint32_t AGUID, uint32_t AFileID, const std::string& sIP, uint16_t sPort,
                           uint32_t LostTime)>;
    using TSendFileTimeOut = std::function<void(uint32_t AFileID)>;
    using TOutLogEvent = std::function<void(const std::string& Module, const std::string& Log)>;
    using TClock = std::function<uint32_t()>;

    // Timers (the clean-up and the endpoint's sweeps) run on MainLoop; without one the service
    // runs its own loop thread.
    explicit TSuperUDP(TMainLoop* MainLoop = nullptr);
    ~TSuperUDP();
    TSuperUDP(const TSuperUDP&) = delete;
    TSuperUDP& operator=(const TSuperUDP&) = delete;

    // Starting binds the endpoint (BindIP, or "0.0.0.0" when empty, and port) and starts the
    // clean-up timer; Active() stays false when the socket cannot be opened.
    bool Active() const { return FActive.load(); }
    void SetActive(bool Value);
    const std::string& BindIP() const { return FBindIP; }
    void SetBindIP(const std::string& v) { FBindIP = v; }
    // The endpoint's bound port while active; SetPort chooses the port of the next start.
    uint16_t port() const;
    void SetPort(uint16_t v) { FPort = v; }

    // Target folders by kind. Values that name a folder end with "/" (only the part up to
    // the last "/" counts).
    std::string RecvFilePath() const { return GetFolder(FRecvFilePath); }
    void SetRecvFilePath(const std::string& v) { SetFolder(FRecvFilePath, v); }
    std::string OfflineFilePath() const { return GetFolder(FOfflineFile); }
    void SetOfflineFilePath(const std::string& v) { SetFolder(FOfflineFile, v); }
    std::string ChatTempFilePath() const { return GetFolder(FChatTempFile); }
    void SetChatTempFilePath(const std::string& v) { SetFolder(FChatTempFile, v); }
    std::string TeamChatFilePath() const { return GetFolder(FTeamChatFile); }
    void SetTeamChatFilePath(const std::string& v) { SetFolder(FTeamChatFile, v); }
    std::string TeamFilePath() const { return GetFolder(FTeamFile); }
    void SetTeamFilePath(const std::string& v) { SetFolder(FTeamFile, v); }
    std::string CustomFacePath() const { return GetFolder(FCustomFace); }
    void SetCustomFacePath(const std::string& v) { SetFolder(FCustomFace, v); }
    std::string ADFilePath() const { return GetFolder(FADFilePath); }
    void SetADFilePath(const std::string& v) { SetFolder(FADFilePath, v); }
    std::string UpkeeperPath() const { return GetFolder(FUpkeeperPath); }
    void SetUpkeeperPath(const std::string& v) { SetFolder(FUpkeeperPath, v); }

    // The only peer whose file offers are accepted; empty/0 accepts none.
    std::string TrustedIP() const;
    void SetTrustedIP(const std::string& v);
    uint16_t TrustedPort() const { return FTrustedPort.load(); }
    void SetTrustedPort(uint16_t v) { FTrustedPort.store(v); }

    TSuperP2P* SuperP2P() { return FSuperP2P.get(); }
    // The task lists; hold LockTasks() while reading them.
    TStringHashList* SendFileList() { return FSendFileList.get(); }
    TStringHashList* RecvFileList() { return FRecvFileList.get(); }
    std::unique_lock<std::recursive_mutex> LockTasks() {
        return std::unique_lock<std::recursive_mutex>(FCS);
    }
    // Copies of one task (false when there is none), looked up by the peer and the FileID.
    bool FindSendTask(const std::string& sIP, uint16_t iPort, uint32_t AFileID,
                      TTransferTask& Task);
    bool FindRecvTask(const std::string& sIP, uint16_t iPort, uint32_t AFileID,
                      TTransferTask& Task);
    int SendTaskCount();
    int RecvTaskCount();

    // Registers a file to be sent to sIP:iPort once that peer accepts it; false when a send
    // task for the same peer and FileID exists. The caller sends the offer text itself.
    bool AddFileToList(const std::string& sIP, uint32_t iPort, const std::string& AFileName,
                       uint32_t AFileID, TSendFileType AFileCMD, uint32_t AFromID, uint32_t AToID,
                       uint32_t AStartPos);
    // AddFileToList followed by the offer text (its FileSize is the local file's size and its
    // name the file's last path component). False when the file cannot be read, is 4 GiB or
    // larger, the task exists, or the offer could not be sent (the task is then removed).
    bool OfferFile(const std::string& sIP, uint16_t iPort, const std::string& AFileName,
                   uint32_t AFileID, TSendFileType AFileCMD, uint32_t AFromID, uint32_t AToID,
                   uint32_t AStartPos, uint32_t ATeamID = 0);

    // A block of bytes as one reliable stream message. Addresses that are empty or do not
    // start with a digit send nothing. Returns whether the message was handed to the endpoint.
    bool SendPointer(const std::string& sIP, uint16_t iPort, const void* DataPtr, int Size,
                     uint32_t AStartPos, bool Sync);
    bool SendPointer(const std::string& AServerIP, uint16_t AServerPort, const std::string& APeerIP,
                     uint16_t APeerPort, const void* DataPtr, int Size, uint32_t AStartPos,
                     bool Sync);
    bool SendSafePack(const std::string& sIP, uint16_t iPort, const void* AData, int ASize,
                      uint32_t AStartPos = 0);
    bool SendSafePack(const TIpKey& AddrIn, const void* AData, int ASize, uint32_t AStartPos = 0);
    bool SendSafePack(const std::string& AServerIP, uint16_t AServerPort,
                      const std::string& APeerIP, uint16_t APeerPort, const void* AData, int ASize,
                      uint32_t AStartPos = 0);
    // One raw datagram of at most 935 bytes (larger packs are not sent); no delivery
    // guarantee. The first byte is the application's kind; the caller's buffer is not changed.
    bool SendPack(uint32_t AIp, uint16_t APort, const void* APack, int ASize);
    bool SendPack(const TIpKey& AddrIn, const void* APack, int ASize);
    bool SendPack(const std::string& AIP, uint16_t APort, const void* APack, int ASize);
    // The data compressed and wrapped in the compressed-pack header, sent as a safe pack.
    bool SendCompressSafePack(const std::string& sIP, uint16_t iPort, const void* AData, int ASize,
                              uint32_t AStartPos = 0);
    bool SendCompressSafePack(const TIpKey& AddrIn, const void* AData, int ASize,
                              uint32_t AStartPos = 0);
    bool SendCompressSafePack(const std::string& AServerIP, uint16_t AServerPort,
                              const std::string& APeerIP, uint16_t APeerPort, const void* AData,
                              int ASize, uint32_t AStartPos = 0);

    // Removes tasks registered 900001 ms ago or earlier (run by the clean-up timer every
    // 200000 ms while active; tests call it directly).
    void CleanUpTasks();
    // The clock of CreateTick and of the clean-up (the tick count unless a test replaces it).
    void SetClock(TClock Clock);
    uint32_t Now() const;
    // Pause between the attempts to open a received file (1000 ms).
    void SetOpenRetryDelay(uint32_t ms) { FOpenRetryDelay.store(ms); }
    // Largest stream message (safe pack) accepted into memory; larger ones are refused.
    void SetMaxStreamSize(uint32_t Bytes);
    uint32_t MaxStreamSize() const { return FMaxStreamSize.load(); }
    // Received files open at once; a file stream beyond that is not taken until one closes.
    void SetMaxReceiveFiles(size_t Count) { FMaxReceiveFiles.store(Count); }
    size_t MaxReceiveFiles() const { return FMaxReceiveFiles.load(); }
    size_t ReceiveFileCount();

    static constexpr uint32_t CleanUpInterval = 200000;
    static constexpr uint32_t TaskLifeTime = 900000; // older tasks are removed
    static constexpr int MaxRawPackSize = 935;

    // Events; assign them before the service is activated.
    TProcessStreamEvent OnProcessStream;
    TRecvOtherDataEvent OnRecvOtherData;
    TSendStreamTimeout OnSendTimeOut;
    TRecvTimeoutEvent OnRecvTimeOut;
    TSendBreakEvent OnSendBreak;
    TRecvBreakEvent OnRecvBreak;
    TProgressEvent OnSendProcess;
    TProgressEvent OnRecvProcess;
    TSendStreamFinishedEvent OnSendStreamFinish;
    TRecvFileBeginEvent OnRecvFileBegin;
    TRecvFileSuccessEvent OnRecvFileSuccess;
    TRecvFileTimeOut OnRecvFileTimeOut;
    // Raised once per file instead of OnRecvFileTimeOut when a write failed; without a
    // handler OnRecvFileTimeOut is raised.
    TRecvFileError OnRecvFileError;
    TSendFileBeginEvent OnSendFileBegin;
    TSendFileFinishEvent OnSendFileFinish;
    TSendFileTimeOut OnSendFileTimeOut;
    // Diagnostic lines; every line also goes to WriteLog.
    TOutLogEvent OnOutLog;

private:
    void SetFolder(std::string& Field, const std::string& Value);
    std::string GetFolder(const std::string& Field) const;
    void AttachEndpointEvents();
    void ApplyMaxStreamSize();
    void OutLog(const std::string& Module, const std::string& Log);
    std::string TargetFolderOf(const TTransferTask& Task);

    // Endpoint event handlers.
    void DoRecvBegin(TRequest* request);
    void DoRecvFinished(TRequest* request, TResponse* response);
    void DoRecvText(TRequest* request, TResponse* response);
    void DoRecvOffer(TRequest* request, TResponse* response, const std::string& Text);
    void DoRecvAccept(TRequest* request, TResponse* response, const std::string& Text);
    void DoRecvFileBegin(TRequest* request);
    void RecvFileFailed(const std::string& Key, uint32_t AFileID, const std::string& AFileName,
                        int AError);
    bool FileFailed(const std::string& Key);
    void DoRecvFileFinished(TRequest* request);

    void TrackReceiveFile(TFdStream* Stream);
    void CloseLeftReceiveFiles();
    bool RemoveTask(TStringHashList& List, TBlockMemoryMng& Mem, const std::string& Key);
    bool CopyTask(TStringHashList& List, const std::string& Key, TTransferTask& Task);

    std::recursive_mutex FCS;
    std::atomic<bool> FActive{false};
    std::string FBindIP;
    uint16_t FPort = 0;
    std::unique_ptr<TThreadMainLoop> FOwnLoop;
    TMainLoop* FMainLoop = nullptr;
    std::unique_ptr<TSuperP2P> FSuperP2P;
    std::unique_ptr<TBlockMemoryMng> FSendFileMem;
    std::unique_ptr<TBlockMemoryMng> FRecvFileMem;
    std::unique_ptr<TStringHashList> FSendFileList;
    std::unique_ptr<TStringHashList> FRecvFileList;
    std::string FRecvFilePath, FOfflineFile, FChatTempFile, FTeamChatFile, FTeamFile, FCustomFace,
        FADFilePath, FUpkeeperPath;
    std::string FDirChar = "/";
    mutable std::mutex FSettingsLock; // folders and trusted peer, read on worker threads
    std::string FTrustedIP;
    std::atomic<uint16_t> FTrustedPort{0};
    uint64_t FTimer = 0;
    std::atomic<bool> FInTimer{false};
    TClock FClock;
    std::atomic<uint32_t> FOpenRetryDelay{1000};
    std::atomic<uint32_t> FMaxStreamSize{64u << 20};
    std::atomic<size_t> FMaxReceiveFiles{ReceiveFileBudget()};
    // Receive files handed to the endpoint; those it drops without closing (messages
    // still in flight when it stops) are closed here.
    std::mutex FReceiveFilesLock;
    std::set<TStream*> FReceiveFiles;
    // Tasks whose file could not be written: the sender's further tries are not traced.
    std::mutex FFailedFilesLock;
    std::set<std::string> FFailedFiles;
};

} // namespace ovx
