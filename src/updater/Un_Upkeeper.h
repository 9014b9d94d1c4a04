#pragma once
// The updater engine: asks the update server for the update description, decides whether it
// is newer than the installed version, ends the program to be replaced, fetches the listed
// files one after another into the staging folder, checks them and moves them into place, and
// reports everything through events. Events come from the file-transfer service's threads;
// the owner marshals user-interface work.
#include "filetransfer/Un_SuperUDP.h"
#include "updater/Un_DownloadInfo.h"
#include "updater/UpdateInstaller.h"
#include "updater/UpdateSignature.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ovx {

class TMainLoop;
class TThreadMainLoop;

// One file being received.
struct TReadFileTask {
    uint32_t FromUser = 0;
    uint32_t SessionID = 0; // the FileID
    uint32_t GUID = 0;
    std::string FileName; // full local path
    uint32_t FileSize = 0;
    TSendFileType FileType = TSendFileType::ftFile;
    std::string FileMD5;
    uint32_t OldSize = 0;
    std::string OldFileName;
    bool AeecptEX = false;
    uint32_t ReadSize = 0;
    uint32_t Progress = 0; // percent
    std::string Rate;      // "%.2fK/S"
};

class TAutoUpgrader {
public:
    using TOnProgress =
        std::function<void(int FileCount, int NowFileIndex, const std::string& NowFileName,
                           int64_t NowSize, uint32_t NowProcess, const std::string& NowRate)>;
    // Index 0: text from the server; 1: all files received; 2: description requested.
    using TOnMsg = std::function<void(const std::string& AMsg, int Index)>;
    using TOnUpdateFinished = std::function<void(bool Value)>;
    using TOnNoUpdate = std::function<void(bool Value)>;
    using TOnError = std::function<void(const std::string& AMsg)>;

    // Timers and deferred work run on MainLoop (the UI thread); without one the engine runs
    // its own loop thread. AppDir is the program folder (default: the running program's).
    explicit TAutoUpgrader(TMainLoop* MainLoop = nullptr, std::string AppDir = {});
    ~TAutoUpgrader();
    TAutoUpgrader(const TAutoUpgrader&) = delete;
    TAutoUpgrader& operator=(const TAutoUpgrader&) = delete;

    void Start();
    void Stop();
    void GetUpdateFile(uint16_t AVersionNumber, const std::string& AFileName);
    // Parses the received description into DownloadInfor(); true when it lists files and is
    // newer than the installed version. ADownInfo, when given, receives a copy.
    bool Check(TDownloadInfo* ADownInfo);
    // Sets FAppDir and the staging folder FUpgraderFilePath.
    void DeleteLocalUpdateFile();

    bool Active() const { return FActive.load(); }
    bool Stoped() const { return FStoped.load(); }
    const std::string& ServerIP() const { return FServerIP; }
    void SetServerIP(const std::string& v) { FServerIP = v; }
    uint16_t ServerPort() const { return FServerPort; }
    void SetServerPort(uint16_t v) { FServerPort = v; }
    const std::string& AppName() const { return FAppName; }
    void SetAppName(const std::string& v) { FAppName = v; }
    const std::string& UpdateInfoFile() const { return FUpdateInfoFile; }
    void SetUpdateInfoFile(const std::string& v) { FUpdateInfoFile = v; }
    TVersionPattern VersionPattern() const { return FVersionPattern; }
    void SetVersionPattern(TVersionPattern v) { FVersionPattern = v; }
    TDateTime VersionAsDateTime() const { return FVersionAsDateTime; }
    void SetVersionAsDateTime(TDateTime v) { FVersionAsDateTime = v; }
    int VersionAsNumber() const { return FVersionAsNumber; }
    void SetVersionAsNumber(int v) { FVersionAsNumber = v; }
    // A copy of the current description.
    TDownloadInfo DownloadInfor() const;
    const std::string& AppDir() const { return FAppDir; }
    const std::string& UpgraderFilePath() const { return FUpgraderFilePath; }
    // Hex Ed25519 public key of the update server; when set, only signed descriptions whose
    // files match their digests are installed.
    void SetPublicKey(const std::string& hex) { FPublicKey = hex; }
    TSuperUDP* UDP() { return FUDP.get(); }

    TOnProgress OnProgress;
    TOnMsg OnMsg;
    TOnUpdateFinished OnUpdateFinished;
    TOnNoUpdate OnNoUpdate;
    TOnError OnError;

private:
    enum class TCheckResult { Newer, NotNewer, Refused };

    void DoProcessStream(const TIpKey& AddrIn, const void* AData, int ASize);
    void DoRecvFileBegin(uint32_t AGUID, uint32_t AFileID, TSendFileType AFileCMD, uint32_t AFormID,
                         const std::string& AFileName, uint32_t AFileSize);
    void DoRecvProcess(uint32_t AGUID, uint32_t ATaskID, float progress, uint32_t bytesOfSecond,
                       int64_t ByteCount);
    void DoRecvFileSuccess(uint32_t AFileID, const std::string& AFileName);
    void DoRecvFileTimeOut(uint32_t AFileID);
    void DoRecvFileError(uint32_t AFileID, const std::string& AFileName, int AError);
    void DoSendTimeOut(const std::string& sIP, uint16_t sPort, TStream* AData);
    void DoRecvBreak(uint32_t ATaskID);

    TCheckResult CheckDescription(const std::string& path, TDownloadInfo* ADownInfo);
    void DescriptionArrived(const std::string& path);
    void FileArrived(std::string path);
    void EndFirstKill(const std::string& name);
    void RequestNextFile();
    void Finish();
    // Adds Config.ini with the new version to the files to install.
    bool StageVersion(std::vector<TInstallItem>& items, int version, std::string& error);
    // Reports the error and stops; the stop itself runs on the main loop, never on a
    // receiving thread.
    void Refuse(const std::string& AMsg);
    void RaiseMsg(const std::string& AMsg, int Index);
    void RaiseError(const std::string& AMsg);

    std::string FServerIP;
    uint16_t FServerPort = 0;
    std::string FAppName;
    std::string FUpdateInfoFile = "Upkeeper.ini";
    TDownloadInfo FDownloadInfo;
    TVersionPattern FVersionPattern = TVersionPattern::vpByNumber;
    TDateTime FVersionAsDateTime = 0;
    int FVersionAsNumber = 1;
    std::atomic<bool> FActive{false};
    std::atomic<bool> FStoped{false};
    std::atomic<bool> FRefused{false};
    uint16_t FFileCount = 0;
    uint16_t FFileNowIndex = 0;
    std::string FAppDir;
    std::string FUpgraderFilePath;
    std::string FPublicKey;

    mutable std::mutex FLock; // the description, the tasks and the download state
    std::map<uint32_t, TReadFileTask> FReadFileTasks;
    TDescriptionSeal FSeal;
    TDownloadInfo::TLine FCurrentLine;
    std::string FCurrentStaged;
    std::vector<TInstallItem> FStaged;

    std::shared_ptr<std::atomic<bool>> FAlive;
    std::unique_ptr<TThreadMainLoop> FOwnLoop;
    TMainLoop* FMainLoop = nullptr;
    std::unique_ptr<TSuperUDP> FUDP;
};

} // namespace ovx
