// The file conversation of TSuperUDP: registering files, offers and their answers, the file
// stream at both ends, stream messages, and the clean-up of stale tasks.
#include "filetransfer/TransferFile.h"
#include "filetransfer/Un_SuperUDP.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <thread>
#include <vector>

namespace ovx {

namespace {

// Decimal text without padding; the task key in DoRecvAccept is built from it, so its form has to
// match what TaskKeyOf produces.
std::string U(uint32_t v) {
    return std::to_string(v);
}

std::string PeerText(const TIpKey& key) {
    return IpToStr(key.Ip) + ":" + std::to_string(key.Port);
}

} // namespace

// ---- task lists ----

bool TSuperUDP::RemoveTask(TStringHashList& List, TBlockMemoryMng& Mem, const std::string& Key) {
    // The block pointer is fetched before the entry is removed, because afterwards the key no
    // longer leads to it. Callers hold FCS, so no other holder of that lock can be reading the
    // block when its reference is dropped.
    void* block = List.ValueOf(Key);
    if (!block) return false;
    List.Remove(Key);
    Mem.DecRef(block);
    return true;
}

// Copies the task by value, so the caller can go on using it after FCS is released and the block
// is gone. When the key is missing, Task is left as it was.
bool TSuperUDP::CopyTask(TStringHashList& List, const std::string& Key, TTransferTask& Task) {
    void* block = List.ValueOf(Key);
    if (!block) return false;
    Task = *static_cast<const TTransferTask*>(block);
    return true;
}

// False means either that no peer key could be made from the address or that no task is waiting
// under it; the two cases are not told apart.
bool TSuperUDP::FindSendTask(const std::string& sIP, uint16_t iPort, uint32_t AFileID,
                             TTransferTask& Task) {
    uint32_t peer = 0;
    if (!PeerKeyOf(sIP, iPort, peer)) return false;
    std::lock_guard<std::recursive_mutex> lock(FCS);
    return CopyTask(*FSendFileList, TaskKeyOf(peer, AFileID), Task);
}

// A task is found here only between the accepted offer and the start of its file stream, since
// DoRecvFileBegin takes it out of the list.
bool TSuperUDP::FindRecvTask(const std::string& sIP, uint16_t iPort, uint32_t AFileID,
                             TTransferTask& Task) {
    uint32_t peer = 0;
    if (!PeerKeyOf(sIP, iPort, peer)) return false;
    std::lock_guard<std::recursive_mutex> lock(FCS);
    return CopyTask(*FRecvFileList, TaskKeyOf(peer, AFileID), Task);
}

// Counts files still waiting for an acceptance, not running transfers: DoRecvAccept removes the
// task before it hands over the stream.
int TSuperUDP::SendTaskCount() {
    std::lock_guard<std::recursive_mutex> lock(FCS);
    return FSendFileList->Count();
}

int TSuperUDP::RecvTaskCount() {
    std::lock_guard<std::recursive_mutex> lock(FCS);
    return FRecvFileList->Count();
}

// ---- sending side ----

bool TSuperUDP::AddFileToList(const std::string& sIP, uint32_t iPort, const std::string& AFileName,
                              uint32_t AFileID, TSendFileType AFileCMD, uint32_t AFromID,
                              uint32_t AToID, uint32_t AStartPos) {
    // Peer and FileID together form the key, so one FileID may wait for several peers at once but
    // only once for each.
    uint32_t peer = 0;
    if (!PeerKeyOf(sIP, uint16_t(iPort), peer)) return false;
    const std::string key = TaskKeyOf(peer, AFileID);
    {
        // One lock covers both the duplicate test and the insertion; otherwise two calls with the
        // same key could both pass the test.
        std::lock_guard<std::recursive_mutex> lock(FCS);
        if (FSendFileList->FindKey(key)) return false;
        void* block = FSendFileMem->GetMemBlock(sizeof(TTransferTask));
        if (!block) return false;
        // The pool hands out raw memory, so the task is constructed in place to give its fields
        // their defaults before they are filled.
        auto* task = new (block) TTransferTask();
        task->iPKey = peer;
        task->FileID = AFileID;
        task->SetFileName(AFileName);
        task->FileCMD = uint8_t(AFileCMD);
        task->FromID = AFromID;
        task->ToID = AToID;
        // Starts the lifetime that CleanUpTasks measures for a task nobody accepts.
        task->CreateTick = Now();
        task->StartPos = AStartPos;
        FSendFileList->Add(key, block);
    }
    OutLog("发送方添加待发送的任务 ", "iPKey=" + U(peer) + ",FileID=" + U(AFileID));
    return true;
}

// Checks the file, registers the task, then sends the offer text. The task comes first because the
// answer may arrive on another thread before SendString returns, and DoRecvAccept must already
// find it.
bool TSuperUDP::OfferFile(const std::string& sIP, uint16_t iPort, const std::string& AFileName,
                          uint32_t AFileID, TSendFileType AFileCMD, uint32_t AFromID,
                          uint32_t AToID, uint32_t AStartPos, uint32_t ATeamID) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(AFileName, ec)) return false;
    const uintmax_t size = std::filesystem::file_size(AFileName, ec);
    // The offer carries the size in 32 bits: 4294967295 bytes still fit, one byte more is refused
    // instead of being announced as 0.
    if (ec || size > UINT32_MAX) return false;
    if (!AddFileToList(sIP, iPort, AFileName, AFileID, AFileCMD, AFromID, AToID, AStartPos))
        return false;
    TFileOffer offer;
    offer.FileID = AFileID;
    offer.FileCMD = uint8_t(AFileCMD);
    offer.FromID = AFromID;
    offer.ToID = AToID;
    offer.StartPos = AStartPos;
    offer.FileSize = uint32_t(size);
    offer.TeamID = ATeamID;
    // Only the last path component is sent; the full local path stays in the task, where
    // DoRecvAccept reads it to open the file.
    offer.FileName = std::filesystem::path(AFileName).filename().string();
    if (FSuperP2P->SendString(sIP, iPort, FormatOffer(offer))) return true;
    // The result needs no test, because AddFileToList has already made a key from the same
    // address. Without this removal the same FileID would be refused for this peer until
    // CleanUpTasks dropped the entry.
    uint32_t peer = 0;
    PeerKeyOf(sIP, iPort, peer);
    std::lock_guard<std::recursive_mutex> lock(FCS);
    RemoveTask(*FSendFileList, *FSendFileMem, TaskKeyOf(peer, AFileID));
    return false;
}

// An acceptance "ok:<FileID>": the file goes out as a file stream whose message identifier
// is the FileID. The number is not re-parsed, so only the exact decimal finds the task.
void TSuperUDP::DoRecvAccept(TRequest* request, TResponse* response, const std::string& Text) {
    // DoRecvText has checked the "ok:" prefix, so the colon is there. For peer key 5, "ok:17"
    // gives the key "5_17", while "ok:017" gives "5_017" and finds nothing.
    const std::string fileId = Text.substr(Text.find(':') + 1);
    const uint32_t peer = PeerKeyOf(request->SourceKey().Ip, request->SourceKey().Port);
    const std::string key = U(peer) + "_" + fileId;
    TTransferTask task;
    {
        // Looking up and removing under one lock makes an acceptance count once: a repeated "ok:"
        // finds no task and does not start a second stream.
        std::lock_guard<std::recursive_mutex> lock(FCS);
        if (!CopyTask(*FSendFileList, key, task)) {
            OutLog("错误0：发送方没有找到待发送的任务 ", "iPKey=" + U(peer) + ",FileID=" + fileId);
            return;
        }
        RemoveTask(*FSendFileList, *FSendFileMem, key);
    }
    // Raised outside the task lock: the handler may start sends, which take the endpoint's
    // window locks.
    const std::string fileName = task.GetFileName();
    // Raised before the file is opened, so a handler may hear of a start that is followed by an
    // open failure and no stream.
    if (OnSendFileBegin) {
        OutLog("发送方开始发送文件 ", "ID=" + U(request->ClientID()) + ", FileName=" + fileName +
                                          ", FileID=" + U(task.FileID) +
                                          ", FileCMD=" + std::to_string(task.FileCMD) +
                                          ", FromID=" + U(task.FromID) + ", ToID=" + U(task.ToID) +
                                          ", StartPos=" + U(task.StartPos));
        OnSendFileBegin(request->ClientID(), task.FileID, TSendFileType(task.FileCMD), task.FromID,
                        task.ToID, fileName, task.StartPos);
    }
    // The task has already left the list here, so after a failed open a further "ok:" finds
    // nothing and the file has to be offered again.
    auto stream = OpenSendFile(fileName);
    if (!stream) {
        OutLog("发送方打开文件失败 ", fileName);
        return;
    }
    // The FileID travels as the message identifier; the receiving end reads it back through
    // ClientID() in DoRecvFileBegin to find its own task. The response takes over the stream.
    response->writeStream(std::move(stream), task.FileID, task.StartPos, true);
}

// ---- receiving side ----

void TSuperUDP::DoRecvFinished(TRequest* request, TResponse* response) {
    switch (request->RequestType()) {
    case TRequestType::rtText:
        DoRecvText(request, response);
        break;
    case TRequestType::rtFile:
        DoRecvFileFinished(request);
        break;
    case TRequestType::rtStream: {
        // Without a stream or a handler the message is dropped without an answer.
        if (!request->HasStream() || !OnProcessStream) break;
        TStream* stream = request->getStream();
        // A memory stream can lend its buffer directly; another kind of stream is first read into
        // a local string, whose bytes are gone once the handler returns.
        if (auto* memory = dynamic_cast<TMemoryStream*>(stream)) {
            OnProcessStream(this, request->SourceKey(), memory->Memory(), int(memory->Size()));
        } else if (stream) {
            std::string bytes(size_t(stream->Size()), '\0');
            // Shrinks the text to the number of bytes actually read, so a short read does not pass
            // trailing zeros to the handler.
            bytes.resize(size_t(stream->ReadAt(0, bytes.data(), int64_t(bytes.size()))));
            OnProcessStream(this, request->SourceKey(), bytes.data(), int(bytes.size()));
        }
        break;
    }
    }
}

void TSuperUDP::DoRecvText(TRequest* request, TResponse* response) {
    const std::string text = request->getString();
    OutLog("Txt", text);
    // The order decides the meaning: the "ok:" prefix first, then the exact word ERROR, and
    // whatever else is not empty is parsed as an offer.
    if (text.rfind("ok:", 0) == 0) {
        DoRecvAccept(request, response, text);
    } else if (text == "ERROR") {
        // The answer names no file, so no task can be picked out and removed; the sender's entry
        // stays until it is accepted or CleanUpTasks drops it.
        OutLog("错误：接收端返回了 ERROR ", "iPKey=0,FileID=0");
    } else if (!text.empty()) {
        DoRecvOffer(request, response, text);
    }
}

void TSuperUDP::DoRecvOffer(TRequest* request, TResponse* response, const std::string& Text) {
    const TIpKey source = request->SourceKey();
    // A relayed offer is judged by its far end, not by the relay that forwarded it.
    const TIpKey from = request->PackType() == CMD_RELAY ? request->TargetAddIn() : source;
    uint32_t trustedIp = 0;
    const std::string trusted = TrustedIP();
    // With no address configured, or one that cannot be parsed, every offer is ignored. Both
    // address and port have to match, and the other side gets no reply.
    if (trusted.empty() || !TryStrToIp(trusted, trustedIp) || from.Ip != trustedIp ||
        from.Port != TrustedPort()) {
        OutLog("忽略不受信任方的文件邀请 ", PeerText(from));
        return;
    }
    // The key is made from the direct source even for a relayed offer, because DoRecvFileBegin
    // looks the task up by SourceKey() as well.
    const uint32_t peer = PeerKeyOf(source.Ip, source.Port);
    // The FileID is parsed separately and first, so a repeated offer can be recognised and
    // answered with ERROR without parsing the rest.
    const auto fileId = ParseOfferFileID(Text);
    if (!fileId) {
        OutLog("发送文件方参数不足：", Text);
        return;
    }
    const std::string key = TaskKeyOf(peer, *fileId);
    std::optional<TFileOffer> offer;
    bool duplicate = false;
    {
        // The lock spans the duplicate test and the insertion, so two copies of one offer cannot
        // both be registered. The replies are written after it is released.
        std::lock_guard<std::recursive_mutex> lock(FCS);
        duplicate = FRecvFileList->FindKey(key);
        if (!duplicate) {
            offer = ParseOffer(Text);
            if (!offer) {
                OutLog("发送文件方参数不足：", Text);
                return;
            }
            TTransferTask task;
            task.iPKey = peer;
            task.FileID = offer->FileID;
            task.FileCMD = offer->FileCMD;
            task.SetFileName(offer->FileName);
            task.FromID = offer->FromID;
            task.ToID = offer->ToID;
            task.StartPos = offer->StartPos;
            task.FileSize = offer->FileSize;
            task.TeamID = offer->TeamID;
            task.CreateTick = Now();
            // The name as kept (cut to 256 code units) is the one that will be opened.
            if (SafeLastName(task.GetFileName()).empty()) {
                OutLog("拒绝不安全的文件名：", offer->FileName);
                return;
            }
            void* block = FRecvFileMem->GetMemBlock(sizeof(TTransferTask));
            if (!block) return;
            *new (block) TTransferTask() = task;
            FRecvFileList->Add(key, block);
        }
    }
    if (duplicate) {
        OutLog("错误1：接收方已经找到了待接收的任务 ",
               "iPKey=" + U(peer) + ",FileID=" + U(*fileId));
        response->writeString("ERROR");
        return;
    }
    // The task is in the list before this answer leaves, so the file stream it triggers will find
    // it. FileID 17 is answered with "ok:17", the form DoRecvAccept expects.
    response->writeString("ok:" + U(offer->FileID));
}

void TSuperUDP::DoRecvBegin(TRequest* request) {
    switch (request->RequestType()) {
    case TRequestType::rtText:
        break;
    case TRequestType::rtFile:
        DoRecvFileBegin(request);
        break;
    case TRequestType::rtStream:
        // Stream messages are held in memory by the endpoint, within its memory budget;
        // larger ones than the limit are not taken.
        if (request->Header().CountDataSize > MaxStreamSize()) request->Refuse();
        break;
    }
}

// The folder settings are copied under their own lock and evaluated after it is released. The
// initialisers are positional, so their order must follow the fields of TTargetFolders.
std::string TSuperUDP::TargetFolderOf(const TTransferTask& Task) {
    TTargetFolders folders;
    {
        std::lock_guard<std::mutex> lock(FSettingsLock);
        folders = {FRecvFilePath, FOfflineFile, FChatTempFile, FTeamChatFile,
                   FTeamFile,     FCustomFace,  FADFilePath,   FUpkeeperPath};
    }
    return ovx::TargetFolderOf(folders, Task.FileCMD, Task.FromID, Task.ToID, Task.TeamID,
                               FDirChar[0]);
}

void TSuperUDP::DoRecvFileBegin(TRequest* request) {
    const TIpKey source = request->SourceKey();
    const uint32_t peer = PeerKeyOf(source.Ip, source.Port);
    const std::string key = TaskKeyOf(peer, request->ClientID());
    TTransferTask task;
    {
        std::lock_guard<std::recursive_mutex> lock(FCS);
        if (!CopyTask(*FRecvFileList, key, task)) {
            // The sender tries again a file this side could not write; that was reported.
            if (FileFailed(key)) return;
            OutLog("错误2：接收方未没有找到待接收的任务 ",
                   "iPKey=" + U(peer) + ",FileID=" + U(request->ClientID()));
            return;
        }
        // Out of descriptors for files the file is not taken yet; the task stays, and the
        // sender's next try finds it once a file has closed.
        if (ReceiveFileCount() >= MaxReceiveFiles()) {
            OutLog("接收文件过多,暂不接收 ", "iPKey=" + U(peer) + ",FileID=" + U(task.FileID));
            return;
        }
        RemoveTask(*FRecvFileList, *FRecvFileMem, key);
    }
    const std::string taskName = task.GetFileName();
    const std::string folder = TargetFolderOf(task);
    const std::string name = SafeLastName(taskName);
    if (folder.empty() || name.empty()) {
        OutLog("接收方没有可用的目标文件夹 ", taskName);
        return;
    }
    ForceFolder(folder);
    std::string path = folder + name;
    request->SetFilename(path);
    request->SetFileID(task.FileID);
    request->SetFileCMD(task.FileCMD);
    request->SetFromID(task.FromID);
    request->SetToID(task.ToID);
    request->SetStartPos(task.StartPos);
    request->SetFileSize(task.FileSize);
    if (OnRecvFileBegin)
        OnRecvFileBegin(request->ClientID(), task.FileID, TSendFileType(task.FileCMD), task.FromID,
                        task.ToID, path, task.FileSize);
    OutLog("接收端开始接收文件", "FileName=" + path + ", StartPos=" + U(task.StartPos));

    // The task lock is not held here: the task is already ours, and the retries may wait.
    std::unique_ptr<TFdStream> stream;
    for (int attempt = 1; attempt <= 3 && !stream; ++attempt) {
        TTargetOpen opened = OpenTargetFile(folder, name);
        if (opened.Stream) {
            OutLog(opened.Existed ? "基于续传模式打开文件" : "创建文件", path);
            stream = std::move(opened.Stream);
        } else {
            OutLog("创建文件失败", taskName + " 正在被其它程序使用");
            if (attempt < 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(FOpenRetryDelay.load()));
        }
    }
    if (!stream) {
        stream = CreateTargetFile(folder, name + ".bak");
        path += ".bak";
        request->SetFilename(path);
        if (!stream) {
            OutLog("创建文件失败", path);
            return;
        }
        OutLog("创建文件", path);
    }
    // Packages arrive 935 bytes at a time, mostly in order: written in blocks.
    stream->SetWriteBuffer(128 << 10);
    // A write that fails (a full disk) ends the transfer; the owner hears it as an event.
    stream->OnWriteError = [this, key, fileId = task.FileID, path](int error) {
        RecvFileFailed(key, fileId, path, error);
    };
    TrackReceiveFile(stream.get());
    request->setStream(stream.release(), task.StartPos);
    request->SetFreeStream(true);
}

void TSuperUDP::RecvFileFailed(const std::string& Key, uint32_t AFileID,
                               const std::string& AFileName, int AError) {
    {
        std::lock_guard<std::mutex> lock(FFailedFilesLock);
        if (FFailedFiles.size() >= 1024) FFailedFiles.clear();
        FFailedFiles.insert(Key);
    }
    OutLog("接收文件写入失败 ", AFileName + ": " + std::strerror(AError));
    if (OnRecvFileError)
        OnRecvFileError(AFileID, AFileName, AError);
    else if (OnRecvFileTimeOut)
        OnRecvFileTimeOut(AFileID);
}

bool TSuperUDP::FileFailed(const std::string& Key) {
    std::lock_guard<std::mutex> lock(FFailedFilesLock);
    return FFailedFiles.count(Key) != 0;
}

// DoRecvFileBegin calls this while holding FCS, so the lock order is FCS first, then
// FReceiveFilesLock; code holding the second must not ask for the first.
size_t TSuperUDP::ReceiveFileCount() {
    std::lock_guard<std::mutex> lock(FReceiveFilesLock);
    return FReceiveFiles.size();
}

void TSuperUDP::TrackReceiveFile(TFdStream* Stream) {
    std::lock_guard<std::mutex> lock(FReceiveFilesLock);
    FReceiveFiles.insert(Stream);
    // The stream reports its own closing, which frees a place under the limit. The callback holds
    // this object's pointer, so the object has to outlive the streams it tracks.
    Stream->OnClose = [this](TFdStream* s) {
        std::lock_guard<std::mutex> g(FReceiveFilesLock);
        FReceiveFiles.erase(s);
    };
}

// Only called once the endpoint is stopped: nothing else refers to these streams any more.
void TSuperUDP::CloseLeftReceiveFiles() {
    std::set<TStream*> left;
    {
        std::lock_guard<std::mutex> lock(FReceiveFilesLock);
        // Swapped out so the streams are destroyed without the lock: each one's OnClose takes the
        // same non-recursive mutex and would deadlock. It also keeps OnClose from erasing entries
        // of the set being walked.
        left.swap(FReceiveFiles);
    }
    for (TStream* stream : left)
        std::unique_ptr<TStream>{stream}.reset();
}

void TSuperUDP::DoRecvFileFinished(TRequest* request) {
    if (!request->HasStream()) return;
    // The file is closed here rather than by the request, and cut to the announced size so
    // nothing of an older, longer file remains.
    std::unique_ptr<TStream> stream(request->getStream());
    request->SetFreeStream(false);
    const bool saved = stream->SetSize(request->Header().CountDataSize) && stream->Flush();
    const int error = errno;
    auto* file = dynamic_cast<TFdStream*>(stream.get());
    const bool reported = file != nullptr && file->WriteError() != 0;
    stream.reset();
    if (!saved) {
        // Bytes held back for the file could not be written: not a success. A failed write
        // was reported when it happened.
        if (!reported)
            RecvFileFailed(TaskKeyOf(PeerKeyOf(request->SourceKey().Ip, request->SourceKey().Port),
                                     request->FileID()),
                           request->FileID(), request->Filename(), error != 0 ? error : EIO);
        return;
    }
    if (OnRecvFileSuccess)
        OnRecvFileSuccess(request->ip(), request->port(), request->FileID(),
                          TSendFileType(request->FileCMD()), request->FromID(), request->ToID(),
                          request->Filename());
}

// ---- clean-up ----

void TSuperUDP::CleanUpTasks() {
    // A call that arrives while another is still cleaning returns at once instead of queuing for
    // the lock.
    if (FInTimer.exchange(true)) return;
    {
        std::lock_guard<std::recursive_mutex> lock(FCS);
        const uint32_t now = Now();
        for (const bool sending : {true, false}) {
            TStringHashList& list = sending ? *FSendFileList : *FRecvFileList;
            TBlockMemoryMng& mem = sending ? *FSendFileMem : *FRecvFileMem;
            // Collected first: removing entries while walking would skip their neighbours.
            std::vector<std::string> expired;
            std::string key;
            void* value = nullptr;
            list.StartEnum();
            while (list.EnumValue(key, value)) {
                const auto* task = static_cast<const TTransferTask*>(value);
                // Unsigned subtraction stays right when the tick counter wraps: created at
                // 4294967290 and checked at 10, the age is 16. A task exactly TaskLifeTime old is
                // still kept.
                if (uint32_t(now - task->CreateTick) > TaskLifeTime) expired.push_back(key);
            }
            for (const std::string& k : expired) {
                // Logged before removal, because this pointer leads into the block that RemoveTask
                // gives up.
                const auto* task = static_cast<const TTransferTask*>(list.ValueOf(k));
                if (sending)
                    OutLog("删除超时没发出的文件：",
                           task->GetFileName() + " ID=" + U(task->iPKey) + ", FileID=" +
                               U(task->FileID) + ", 总发送任务=" + std::to_string(list.Count()));
                else
                    OutLog("删除超时未接收成功的文件任务：", task->GetFileName());
                RemoveTask(list, mem, k);
            }
        }
    }
    FInTimer.store(false);
}

} // namespace ovx
