#include "updater/Un_Upkeeper.h"

#include "platform/CodePage.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/ProfileFile.h"
#include "platform/Trace.h"
#include "transport/Un_PackProtocol.h"
#include "updater/UpdateMessages.h"
#include "updater/UpdatePaths.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fmt/printf.h>

namespace ovx {
namespace fs = std::filesystem;

namespace {

constexpr const char* kRequestFailed = "请求下载文件失败，网络不通或文件服务器没有开启！";

bool SamePath(const std::string& a, const std::string& b) {
    // weakly_canonical resolves links in the part of the path that exists, so two spellings of one
    // file compare equal. If either call fails, both sides fall back to a purely textual
    // comparison.
    std::error_code ea, eb;
    const fs::path pa = fs::weakly_canonical(a, ea), pb = fs::weakly_canonical(b, eb);
    return !ea && !eb ? pa == pb : fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

std::string WithoutBak(std::string path) {
    // The search restarts after each erase until no match is left, so "a.dat.bak.bak" becomes
    // "a.dat".
    for (size_t p; (p = path.find(".bak")) != std::string::npos;)
        path.erase(p, 4);
    return path;
}

} // namespace

TAutoUpgrader::TAutoUpgrader(TMainLoop* MainLoop, std::string AppDir)
    : FVersionAsDateTime(NowAsDateTime()), FAppDir(std::move(AppDir)),
      FAlive(std::make_shared<std::atomic<bool>>(true)) {
    if (MainLoop == nullptr) {
        FOwnLoop = std::make_unique<TThreadMainLoop>();
        MainLoop = FOwnLoop.get();
    }
    FMainLoop = MainLoop;
    FUDP = std::make_unique<TSuperUDP>(FMainLoop);
    FUDP->SuperP2P()->SetRequestWatchInterval(20000);
    FUDP->SuperP2P()->SetUpdaterFlavour(true);
    FUDP->OnProcessStream = [this](TSuperUDP*, const TIpKey& AddrIn, const void* AData, int ASize) {
        DoProcessStream(AddrIn, AData, ASize);
    };
    FUDP->OnRecvFileBegin = [this](uint32_t AGUID, uint32_t AFileID, TSendFileType AFileCMD,
                                   uint32_t AFormID, uint32_t, const std::string& AFileName,
                                   uint32_t AFileSize) {
        DoRecvFileBegin(AGUID, AFileID, AFileCMD, AFormID, AFileName, AFileSize);
    };
    FUDP->OnRecvFileSuccess = [this](const std::string&, uint16_t, uint32_t AFileID, TSendFileType,
                                     uint32_t, uint32_t, const std::string& AFileName) {
        DoRecvFileSuccess(AFileID, AFileName);
    };
    FUDP->OnRecvProcess = [this](uint32_t AGUID, uint32_t ATaskID, float progress,
                                 uint32_t bytesOfSecond, uint32_t, int64_t ByteCount) {
        DoRecvProcess(AGUID, ATaskID, progress, bytesOfSecond, ByteCount);
    };
    FUDP->OnRecvBreak = [this](uint32_t, uint32_t ATaskID, const std::string&, uint16_t) {
        DoRecvBreak(ATaskID);
    };
    FUDP->OnRecvFileTimeOut = [this](uint32_t AFileID) { DoRecvFileTimeOut(AFileID); };
    FUDP->OnRecvFileError = [this](uint32_t AFileID, const std::string& AFileName, int AError) {
        DoRecvFileError(AFileID, AFileName, AError);
    };
    FUDP->OnSendTimeOut = [this](TSuperUDP*, uint32_t, uint32_t, const std::string& sIP,
                                 uint16_t sPort,
                                 TStream* AData) { DoSendTimeOut(sIP, sPort, AData); };
    DeleteLocalUpdateFile();
    FUDP->SetRecvFilePath(FAppDir);
    FUDP->SetPort(FindFreePort(4000));
}

// Clearing FAlive first turns a stop that Refuse has posted but that has not yet run into a no-op.
TAutoUpgrader::~TAutoUpgrader() {
    *FAlive = false;
    // Let a deferred stop that is already running finish before the service goes.
    if (FOwnLoop) FOwnLoop->RunSync([] {});
    FUDP->SetActive(false);
    // The service was given a pointer to the loop, so it is destroyed before FOwnLoop.
    FUDP.reset();
    FOwnLoop.reset();
}

void TAutoUpgrader::DeleteLocalUpdateFile() {
    if (FAppDir.empty()) FAppDir = ProgramDir();
    // Later paths are built by plain concatenation and rely on this delimiter: "/opt/app" gives
    // "/opt/app/Update/". TUpdateInstaller derives its staging folder from FAppDir in the same
    // way, so the two must stay in step.
    FAppDir = IncludeTrailingPathDelimiter(FAppDir);
    FUpgraderFilePath = FAppDir + "Update/";
}

// Returns a snapshot, because receiving threads change FDownloadInfo while an update runs.
TDownloadInfo TAutoUpgrader::DownloadInfor() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FDownloadInfo;
}

void TAutoUpgrader::Start() {
    if (FActive) return;
    FRefused = false;
    FStoped = false;
    {
        std::lock_guard<std::mutex> lock(FLock);
        FReadFileTasks.clear();
        FStaged.clear();
        FFileNowIndex = 0;
        FFileCount = 0;
    }
    // An install that was cut off is carried out first: until then the staging folder holds
    // the only copies of old or new files. What an interrupted download left is not trusted.
    const TUpdateInstaller installer(FAppDir);
    std::string error;
    if (!installer.Recover(error)) {
        Refuse("上次的更新没有完成，也无法撤销：" + error);
        return;
    }
    installer.ClearStaging();
    FUDP->SetTrustedIP(FServerIP);
    FUDP->SetTrustedPort(FServerPort);
    FUDP->SetRecvFilePath(FUpgraderFilePath);
    FUDP->SetUpkeeperPath(FUpgraderFilePath);
    FUDP->SetActive(true);
    if (!FUDP->Active()) {
        RaiseError(kRequestFailed);
        return;
    }
    FActive = true;
    RaiseMsg("正在请求下载更新配置文件...", 2);
    GetUpdateFile(uint16_t(FVersionAsNumber), FUpdateInfoFile);
}

void TAutoUpgrader::Stop() {
    // Both flags are tested because DoProcessStream can clear FActive while the service is still
    // running.
    if (!FActive && !FUDP->Active()) return;
    // Called without FLock: this waits for the receiving threads, and their handlers take FLock,
    // so holding it here could deadlock.
    FUDP->SetActive(false);
    {
        std::lock_guard<std::mutex> lock(FLock);
        FReadFileTasks.clear();
    }
    FActive = false;
    FStoped = true;
}

void TAutoUpgrader::GetUpdateFile(uint16_t AVersionNumber, const std::string& AFileName) {
    const std::string request = BuildFileRequest(FAppName, AFileName, AVersionNumber);
    // Covers a send that fails at once; one that times out later is reported through DoSendTimeOut
    // with the same message.
    if (!FUDP->SendSafePack(FServerIP, FServerPort, request.data(), int(request.size()), 0))
        RaiseError(kRequestFailed);
}

void TAutoUpgrader::RaiseMsg(const std::string& AMsg, int Index) {
    if (OnMsg) OnMsg(AMsg, Index);
}

void TAutoUpgrader::RaiseError(const std::string& AMsg) {
    if (OnError) OnError(AMsg);
}

void TAutoUpgrader::Refuse(const std::string& AMsg) {
    // Set before the stop is posted, so that files completing in the meantime are deleted by
    // DoRecvFileSuccess instead of being staged.
    FRefused = true;
    WriteLog("TAutoUpgrader", AMsg);
    RaiseError(AMsg);
    // Stopping joins the receiving threads, so it must not run on one of them.
    auto alive = FAlive;
    FMainLoop->Post([this, alive] {
        if (*alive) Stop();
    });
}

void TAutoUpgrader::DoProcessStream(const TIpKey& AddrIn, const void* AData, int ASize) {
    // Packets from any address or port other than the configured server are dropped without a
    // message.
    if (IpToStr(AddrIn.Ip) != FServerIP || AddrIn.Port != FServerPort || ASize <= 0) return;
    const auto reply = ParseVersionReply(AData, size_t(ASize));
    if (!reply) return;
    RaiseMsg(reply->Text, 0);
    // Flag 0 ends the update but leaves the service running until Stop(). Other values only pass
    // the server's text on.
    if (reply->UpdateFlag == 0) {
        FActive = false;
        if (OnNoUpdate) OnNoUpdate(true);
    }
}

void TAutoUpgrader::DoRecvFileBegin(uint32_t AGUID, uint32_t AFileID, TSendFileType AFileCMD,
                                    uint32_t AFormID, const std::string& AFileName,
                                    uint32_t AFileSize) {
    std::lock_guard<std::mutex> lock(FLock);
    // The first task for an ID wins; a repeated begin leaves its recorded name and size untouched.
    if (FReadFileTasks.count(AFileID) != 0) {
        WriteLog("接收任务已经存在", "准备接收正式文件...");
        return;
    }
    TReadFileTask task;
    task.GUID = AGUID;
    task.FromUser = AFormID;
    task.SessionID = AFileID;
    task.FileName = AFileName;
    task.FileSize = AFileSize;
    task.FileType = AFileCMD;
    FReadFileTasks.emplace(AFileID, std::move(task));
}

void TAutoUpgrader::DoRecvProcess(uint32_t AGUID, uint32_t ATaskID, float progress,
                                  uint32_t bytesOfSecond, int64_t ByteCount) {
    int fileCount = 0, index = 0;
    // The task is copied under the lock and reported after it is released, so an OnProgress
    // handler may call DownloadInfor() without locking the same mutex twice.
    TReadFileTask copy;
    {
        std::lock_guard<std::mutex> lock(FLock);
        auto it = FReadFileTasks.find(ATaskID);
        if (it == FReadFileTasks.end()) return;
        TReadFileTask& task = it->second;
        // The description's own progress is not shown.
        if (task.FileType != TSendFileType::ftUpkeeper ||
            SameText(LastPathComponent(task.FileName), FUpdateInfoFile))
            return;
        task.GUID = AGUID;
        // The incoming value is a fraction: 0.375 becomes 37.5 and is rounded to 38 percent.
        task.Progress = uint32_t(std::lround(progress * 100));
        // Bytes per second shown in units of 1024, so 1536 gives "1.50K/S".
        task.Rate = fmt::sprintf("%.2fK/S", bytesOfSecond / 1024.0);
        task.ReadSize = uint32_t(ByteCount);
        copy = task;
        fileCount = FFileCount;
        index = FFileNowIndex;
    }
    if (OnProgress)
        OnProgress(fileCount, index, copy.FileName, copy.ReadSize, copy.Progress, copy.Rate);
}

void TAutoUpgrader::DoRecvFileSuccess(uint32_t AFileID, const std::string& AFileName) {
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Erasing the task claims the file. A success that is reported twice, or that comes after
        // Stop() or a timeout removed the task, finds nothing and is ignored.
        if (FReadFileTasks.erase(AFileID) == 0) return;
    }
    WriteLog("接收文件成功：", fmt::sprintf("DoRecvFileSuccess.  FileName=%s ", AFileName));
    std::string path = AFileName;
    // A file that could not be opened under its name arrived as name + ".bak".
    if (path.find(".bak") != std::string::npos) {
        const std::string plain = WithoutBak(path);
        std::error_code ec;
        fs::rename(path, plain, ec);
        if (!ec) path = plain;
    }
    if (FRefused || !FActive) {
        std::error_code ec;
        fs::remove(path, ec);
        return;
    }
    if (SameText(LastPathComponent(path), FUpdateInfoFile))
        DescriptionArrived(path);
    else
        FileArrived(path);
}

// Checks run in a fixed order: names, duplicate targets, signature, then version. An older
// description with an unsafe name is therefore refused, not reported as up to date.
TAutoUpgrader::TCheckResult TAutoUpgrader::CheckDescription(const std::string& path,
                                                            TDownloadInfo* ADownInfo) {
    if (ADownInfo != nullptr) ADownInfo->Clear();
    // The seal and the values acted on come from one read of the description.
    TDescriptionSeal seal;
    TDownloadInfo info(path, true, &seal);
    {
        // Stored before the checks, so DownloadInfor() also returns a description that is then
        // refused.
        std::lock_guard<std::mutex> lock(FLock);
        FDownloadInfo = info;
        FFileCount = uint16_t(info.Count());
        FSeal = seal;
    }
    if (auto bad = FindUnsafeName(info)) {
        Refuse("更新配置文件中的文件名不安全，已拒绝更新：" + *bad);
        return TCheckResult::Refused;
    }
    // A second line for one file would overwrite the first one's staged copy, and the install
    // would then fail half-way.
    if (auto shared = FindSharedTarget(info)) {
        Refuse("更新配置文件中的文件重复，已拒绝更新：" + *shared);
        return TCheckResult::Refused;
    }
    std::string error;
    if (!VerifyDescription(seal, FPublicKey, error)) {
        WriteLog("TAutoUpgrader", "签名校验失败：" + error);
        Refuse("更新配置文件签名校验失败，已拒绝更新！");
        return TCheckResult::Refused;
    }
    WriteLog("TAutoUpgrader", FPublicKey.empty() ? "更新配置文件未经签名校验（没有配置公钥）"
                                                 : "更新配置文件签名校验通过");
    // Both comparisons are strict: with version 5 installed, a description numbered 5 is not newer
    // and 6 is.
    const bool newer = FVersionPattern == TVersionPattern::vpByDateTime
                           ? info.VersionAsDateTime() > FVersionAsDateTime
                           : FVersionAsNumber < info.VersionAsNumber();
    if (info.Empty() || !newer) return TCheckResult::NotNewer;
    // Turned into a full path here, for example "bin\tool" into "/opt/app/bin/tool", because
    // FileArrived compares it with an item's full target path.
    if (!info.RunApp().empty()) info.SetRunApp(FAppDir + ToLocalRelative(info.RunApp()));
    {
        std::lock_guard<std::mutex> lock(FLock);
        FDownloadInfo.SetRunApp(info.RunApp());
    }
    // Reached only for a newer description; with other results the caller's object stays as
    // Clear() left it.
    if (ADownInfo != nullptr) ADownInfo->Assign(info);
    return TCheckResult::Newer;
}

// Reads the description from the staging folder. False covers both "not newer" and "refused"; in
// the second case Refuse has already raised the error and posted a stop.
bool TAutoUpgrader::Check(TDownloadInfo* ADownInfo) {
    return CheckDescription(FUpgraderFilePath + FUpdateInfoFile, ADownInfo) == TCheckResult::Newer;
}

void TAutoUpgrader::DescriptionArrived(const std::string& path) {
    const TCheckResult result = CheckDescription(path, nullptr);
    if (result == TCheckResult::NotNewer) RaiseMsg("当前已是最新版本，不需要升级。", 0);
    // A refusal needs no message here, as Refuse has reported it.
    if (result != TCheckResult::Newer) return;
    const std::string firstKill = DownloadInfor().FirstKill();
    if (!firstKill.empty()) EndFirstKill(firstKill);
    RequestNextFile();
}

void TAutoUpgrader::EndFirstKill(const std::string& name) {
    WriteLog("先杀掉的程序", name);
    // Only this program folder's copy is ended, asked first so it saves what it has.
    const std::string rel = ToLocalRelative(name);
    const std::string folder = FAppDir + FolderOf(rel);
    const std::string process = LastPathComponent(rel);
    EndProgramProcesses(folder, process);
    // Files are replaced by renaming, which a running program does not prevent.
    if (!FindProgramProcesses(folder, process).empty())
        WriteLog("TAutoUpgrader", "程序仍在运行：" + name);
}

// Takes the first line but leaves it in the list; FileArrived removes it once the file has passed
// its checks.
void TAutoUpgrader::RequestNextFile() {
    TDownloadInfo::TLine line;
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FDownloadInfo.Empty()) return;
        line = FDownloadInfo.Lines().front();
    }
    const std::string rel = ToLocalRelative(line.first);
    // The staged copy takes its folder from line.first and its name from line.second:
    // "lib\core.so" with "files/core.so.1" is staged as "Update/lib/core.so.1".
    const std::string folder = FUpgraderFilePath + FolderOf(rel);
    std::error_code ec;
    fs::create_directories(folder, ec);
    {
        // The expected path must be recorded before the request is sent, because the answer is
        // handled on another thread. The index counts from 1, as Start() resets it to 0.
        std::lock_guard<std::mutex> lock(FLock);
        ++FFileNowIndex;
        FCurrentLine = line;
        FCurrentStaged = folder + LastPathComponent(line.second);
    }
    // Also has to precede the request, or the file would be written to the previous file's folder.
    FUDP->SetRecvFilePath(folder);
    FUDP->SetUpkeeperPath(folder);
    WriteLog("文件下载路径", FAppDir + rel + "  " + folder);
    GetUpdateFile(0, line.second);
}

void TAutoUpgrader::FileArrived(std::string path) {
    TDownloadInfo::TLine line;
    std::string expected, runApp, firstKill;
    std::optional<std::string> digest;
    {
        // Everything needed is copied out at once, so hashing the file and calling Refuse happen
        // without the lock.
        std::lock_guard<std::mutex> lock(FLock);
        line = FCurrentLine;
        expected = FCurrentStaged;
        runApp = FDownloadInfo.RunApp();
        firstKill = FDownloadInfo.FirstKill();
        digest = DigestFor(FSeal, line.first);
    }
    std::error_code ec;
    if (!SamePath(path, expected)) {
        fs::remove(path, ec);
        Refuse("收到的文件不是请求的文件，已拒绝更新：" + LastPathComponent(path));
        return;
    }
    if (digest && Sha256FileHex(path) != *digest) {
        fs::remove(path, ec);
        Refuse("文件校验失败，已拒绝更新：" + line.first);
        return;
    }
    const std::string rel = InstalledRelativePath(line);
    TInstallItem item{path, FAppDir + rel, false};
    // runApp is already a full path and is compared with the target, while firstKill is still as
    // the description wrote it and is compared in relative form.
    item.MakeExecutable = (!runApp.empty() && SamePath(item.Target, runApp)) ||
                          (!firstKill.empty() && rel == ToLocalRelative(firstKill));
    bool more = false;
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStaged.push_back(std::move(item));
        auto& lines = FDownloadInfo.Lines();
        if (!lines.empty()) lines.erase(lines.begin());
        more = !lines.empty();
    }
    // RequestNextFile and Finish take FLock themselves, so both are called after the block above
    // has released it.
    if (more)
        RequestNextFile();
    else
        Finish();
}

void TAutoUpgrader::Finish() {
    std::vector<TInstallItem> items;
    int version = 0;
    {
        std::lock_guard<std::mutex> lock(FLock);
        items = FStaged;
        version = FDownloadInfo.VersionAsNumber();
    }
    std::string error;
    if (!StageVersion(items, version, error)) {
        Refuse("安装更新文件失败：" + error);
        return;
    }
    if (!TUpdateInstaller(FAppDir).Install(items, error)) {
        Refuse("安装更新文件失败：" + error);
        return;
    }
    RaiseMsg("文件下载完毕！", 1);
    if (OnUpdateFinished) OnUpdateFinished(true);
}

bool TAutoUpgrader::StageVersion(std::vector<TInstallItem>& items, int version,
                                 std::string& error) {
    // The new version number is part of the install, so a kill never leaves new files that
    // claim the old version (or the other way round).
    const std::string config = FAppDir + "Config.ini";
    std::string staged;
    for (const TInstallItem& item : items)
        if (item.Target == config) staged = item.Staged;
    if (staged.empty()) {
        staged = FUpgraderFilePath + ".ovx-Config.ini";
        std::error_code ec;
        fs::remove(staged, ec);
        if (fs::exists(config, ec)) fs::copy_file(config, staged, ec);
        if (ec) {
            error = config + ": " + ec.message();
            return false;
        }
        items.push_back({staged, config, false});
    }
    if (!TProfileFile(staged).WriteInteger("UpdateConfig", "Version", version)) {
        error = staged + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void TAutoUpgrader::DoRecvFileTimeOut(uint32_t AFileID) {
    {
        std::lock_guard<std::mutex> lock(FLock);
        // An ID that is unknown or already finished does not abort the update.
        if (FReadFileTasks.erase(AFileID) == 0) return;
    }
    // Nothing has been moved into place; the staged part is dropped at the next start.
    Refuse("文件下载中断，网络不通或文件服务器已经关闭！");
}

void TAutoUpgrader::DoRecvFileError(uint32_t AFileID, const std::string& AFileName, int AError) {
    std::string name;
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FReadFileTasks.erase(AFileID) == 0) return;
        // The name the update gives the file; the description itself before any line.
        name = FFileNowIndex == 0 ? FUpdateInfoFile : FCurrentLine.first;
    }
    WriteLog("TAutoUpgrader", AFileName + ": " + std::strerror(AError));
    Refuse(AError == ENOSPC ? "磁盘已满，无法保存更新文件：" + name
                            : "无法保存更新文件：" + name + "（" + std::strerror(AError) + "）");
    // Nothing has been moved into place; what did arrive only takes room.
    auto alive = FAlive;
    FMainLoop->Post([this, alive] {
        if (*alive) TUpdateInstaller(FAppDir).ClearStaging();
    });
}

void TAutoUpgrader::DoRecvBreak(uint32_t ATaskID) {
    std::lock_guard<std::mutex> lock(FLock);
    // Only forgets the task: a later success or timeout for the same ID is ignored.
    FReadFileTasks.erase(ATaskID);
}

void TAutoUpgrader::DoSendTimeOut(const std::string& sIP, uint16_t sPort, TStream* AData) {
    try {
        // The stream holds the packet that was not delivered; its first byte is the command, as
        // BuildFileRequest writes it.
        if (AData == nullptr || AData->Size() <= 7) return;
        uint8_t cmd = 0;
        AData->ReadAt(0, &cmd, 1);
        WriteLog("发送超时了", "");
        if (cmd == kFileRequestCmd)
            RaiseError(kRequestFailed);
        else
            WriteLog("TAutoUpgrader.DoSendTimeOut",
                     fmt::sprintf(" CMD= %d, IP=%s, Port=%d", int(cmd), sIP, int(sPort)));
    } catch (...) {
        WriteLog("TAutoUpgrader.DoSendTimeOut", "处理发送超时发生错误！");
    }
}

} // namespace ovx
