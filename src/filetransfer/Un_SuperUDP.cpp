// The service object: life cycle, settings, plain sends and the routing of endpoint events.
// The file conversation itself is in Un_SuperUDPFiles.cpp.
#include "filetransfer/Un_SuperUDP.h"

#include "filetransfer/CompressedPack.h"
#include "platform/MainLoop.h"
#include "platform/TickCount.h"
#include "platform/Trace.h"
#include "transport/Un_SessionID.h"
#include "transport/Un_SessionManager.h"

#include <cctype>
#include <cstring>

namespace ovx {

namespace {

constexpr uint32_t TaskBuckets = 1000;
constexpr int TaskBlocksPerChunk = 1000;

// Plain messages go only to addresses written as dotted numbers.
bool IsNumericAddress(const std::string& sIP) {
    return !sIP.empty() && std::isdigit(static_cast<unsigned char>(sIP[0]));
}

} // namespace

// Builds the endpoint first because its loop is the second choice: the passed loop, then the
// endpoint's, and only without either a thread loop owned here. The events are attached last, once
// the pools and lists exist.
TSuperUDP::TSuperUDP(TMainLoop* MainLoop)
    : FSuperP2P(std::make_unique<TSuperP2P>(MainLoop)),
      FSendFileMem(std::make_unique<TBlockMemoryMng>(sizeof(TTransferTask), TaskBlocksPerChunk)),
      FRecvFileMem(std::make_unique<TBlockMemoryMng>(sizeof(TTransferTask), TaskBlocksPerChunk)),
      FSendFileList(std::make_unique<TStringHashList>(TaskBuckets)),
      FRecvFileList(std::make_unique<TStringHashList>(TaskBuckets)) {
    FMainLoop = MainLoop ? MainLoop : FSuperP2P->MainLoop();
    if (!FMainLoop) {
        FOwnLoop = std::make_unique<TThreadMainLoop>();
        FMainLoop = FOwnLoop.get();
    }
    FSuperP2P->SetRunType(TSuperP2PType::sptServer);
    AttachEndpointEvents();
}

// Tears down in order of dependency: the timer and the endpoint go first, because their callbacks
// use this object, and only then are leftover files closed and task records released. A loop
// passed to the constructor must outlive this object.
TSuperUDP::~TSuperUDP() {
    if (FTimer) FMainLoop->StopTimer(FTimer);
    FTimer = 0;
    if (FSuperP2P->Active()) FSuperP2P->Stop();
    FSuperP2P.reset();
    CloseLeftReceiveFiles();
    std::lock_guard<std::recursive_mutex> lock(FCS);
    // Each list is paired with its own pool. A record is given back to the pool while its entry
    // can still be enumerated; Clear drops the entries afterwards.
    for (auto [list, mem] : {std::pair{FSendFileList.get(), FSendFileMem.get()},
                             std::pair{FRecvFileList.get(), FRecvFileMem.get()}}) {
        std::string key;
        void* value = nullptr;
        list->StartEnum();
        while (list->EnumValue(key, value))
            mem->DecRef(value);
        list->Clear();
    }
}

void TSuperUDP::SetActive(bool Value) {
    if (Value == FActive.load()) return;
    FSuperP2P->SetBindIP(FBindIP.empty() ? "0.0.0.0" : FBindIP);
    FSuperP2P->SetPort(FPort);
    if (Value) {
        // The limit is in place before the endpoint takes its first datagram.
        ApplyMaxStreamSize();
        FSuperP2P->Start();
        if (!FSuperP2P->Active()) return;
        FTimer = FMainLoop->StartTimer(CleanUpInterval, [this] { CleanUpTasks(); });
        FActive.store(true);
    } else {
        if (FTimer) FMainLoop->StopTimer(FTimer);
        FTimer = 0;
        FSuperP2P->Stop();
        CloseLeftReceiveFiles();
        FActive.store(false);
    }
}

void TSuperUDP::SetMaxStreamSize(uint32_t Bytes) {
    // Stored first, so that a value set while inactive is kept and applied by SetActive after the
    // next start.
    FMaxStreamSize.store(Bytes);
    ApplyMaxStreamSize();
}

// The endpoint keeps stream messages in memory itself when the service gives it no stream, so
// the limit has to be its limit too.
void TSuperUDP::ApplyMaxStreamSize() {
    FSuperP2P->SetMaxMemoryMessage(FMaxStreamSize.load());
}

uint16_t TSuperUDP::port() const {
    return FSuperP2P->port();
}

std::string TSuperUDP::TrustedIP() const {
    std::lock_guard<std::mutex> lock(FSettingsLock);
    return FTrustedIP;
}

void TSuperUDP::SetTrustedIP(const std::string& v) {
    std::lock_guard<std::mutex> lock(FSettingsLock);
    FTrustedIP = v;
}

void TSuperUDP::SetFolder(std::string& Field, const std::string& Value) {
    std::lock_guard<std::mutex> lock(FSettingsLock);
    Field = Value;
}

// Callers pass the member by reference, so its text is first read here, under the lock. Returning
// a copy lets a worker thread go on using the value while SetFolder changes the setting.
std::string TSuperUDP::GetFolder(const std::string& Field) const {
    std::lock_guard<std::mutex> lock(FSettingsLock);
    return Field;
}

// FClock has no lock, so set it while no other thread can be in Now. An empty function brings the
// tick count back.
void TSuperUDP::SetClock(TClock Clock) {
    FClock = std::move(Clock);
}

// Ticks are 32-bit and wrap, so an age has to be an unsigned difference: 5 minus 4294967290 gives
// 11.
uint32_t TSuperUDP::Now() const {
    return FClock ? FClock() : GetTickCount();
}

void TSuperUDP::OutLog(const std::string& Module, const std::string& Log) {
    WriteLog(Module, Log);
    if (OnOutLog) OnOutLog(Module, Log);
}

// ---- plain sends ----

bool TSuperUDP::SendPointer(const std::string& sIP, uint16_t iPort, const void* DataPtr, int Size,
                            uint32_t AStartPos, bool Sync) {
    if (!IsNumericAddress(sIP) || Size <= 0 || !DataPtr) return false;
    auto stream = std::make_unique<TMemoryStream>(
        std::string_view(static_cast<const char*>(DataPtr), size_t(Size)));
    return bool(FSuperP2P->SendStream(sIP, iPort, std::move(stream), AStartPos, 0,
                                      TRequestType::rtStream, true));
}

bool TSuperUDP::SendPointer(const std::string& AServerIP, uint16_t AServerPort,
                            const std::string& APeerIP, uint16_t APeerPort, const void* DataPtr,
                            int Size, uint32_t AStartPos, bool Sync) {
    // Only the server address has to look numeric; the peer address goes to the endpoint as given.
    if (!IsNumericAddress(AServerIP) || Size <= 0 || !DataPtr) return false;
    auto stream = std::make_unique<TMemoryStream>(
        std::string_view(static_cast<const char*>(DataPtr), size_t(Size)));
    return bool(FSuperP2P->SendStream(AServerIP, AServerPort, APeerIP, APeerPort, std::move(stream),
                                      AStartPos, 0, TRequestType::rtStream, true));
}

bool TSuperUDP::SendSafePack(const std::string& sIP, uint16_t iPort, const void* AData, int ASize,
                             uint32_t AStartPos) {
    return SendPointer(sIP, iPort, AData, ASize, AStartPos, false);
}

bool TSuperUDP::SendSafePack(const TIpKey& AddrIn, const void* AData, int ASize,
                             uint32_t AStartPos) {
    return SendPointer(IpToStr(AddrIn.Ip), AddrIn.Port, AData, ASize, AStartPos, false);
}

bool TSuperUDP::SendSafePack(const std::string& AServerIP, uint16_t AServerPort,
                             const std::string& APeerIP, uint16_t APeerPort, const void* AData,
                             int ASize, uint32_t AStartPos) {
    return SendPointer(AServerIP, AServerPort, APeerIP, APeerPort, AData, ASize, AStartPos, false);
}

bool TSuperUDP::SendPack(const TIpKey& AddrIn, const void* APack, int ASize) {
    // The upper limit must match the size of copy, which memcpy fills below: 935 bytes fill it
    // exactly, 936 are refused.
    if (!APack || ASize <= 0 || ASize > MaxRawPackSize) return false;
    // The endpoint writes the length and version into the buffer; the caller's stays as it is.
    uint8_t copy[MaxRawPackSize];
    std::memcpy(copy, APack, size_t(ASize));
    return FSuperP2P->SendPacket(AddrIn, copy, ASize);
}

bool TSuperUDP::SendPack(uint32_t AIp, uint16_t APort, const void* APack, int ASize) {
    return SendPack(MakeIpKey(AIp, APort), APack, ASize);
}

bool TSuperUDP::SendPack(const std::string& AIP, uint16_t APort, const void* APack, int ASize) {
    uint32_t ip = 0;
    // Parses the whole address, where IsNumericAddress looks at one character, because the packet
    // key needs it as a number.
    if (!TryStrToIp(AIP, ip)) return false;
    return SendPack(MakeIpKey(ip, APort), APack, ASize);
}

bool TSuperUDP::SendCompressSafePack(const std::string& sIP, uint16_t iPort, const void* AData,
                                     int ASize, uint32_t AStartPos) {
    // Zero bytes pass this check, unlike the one in SendPointer, which sees the size of the
    // finished pack instead. When MakeCompressedPack yields nothing, the result is false and
    // nothing is sent.
    if (!AData || ASize < 0) return false;
    auto pack = MakeCompressedPack(AData, size_t(ASize), NewSessionID());
    return pack && SendSafePack(sIP, iPort, pack->data(), int(pack->size()), AStartPos);
}

bool TSuperUDP::SendCompressSafePack(const TIpKey& AddrIn, const void* AData, int ASize,
                                     uint32_t AStartPos) {
    if (!AData || ASize < 0) return false;
    // This overload and the next pass 0 where the first one passes a NewSessionID value.
    auto pack = MakeCompressedPack(AData, size_t(ASize), 0);
    return pack && SendSafePack(AddrIn, pack->data(), int(pack->size()), AStartPos);
}

bool TSuperUDP::SendCompressSafePack(const std::string& AServerIP, uint16_t AServerPort,
                                     const std::string& APeerIP, uint16_t APeerPort,
                                     const void* AData, int ASize, uint32_t AStartPos) {
    if (!AData || ASize < 0) return false;
    auto pack = MakeCompressedPack(AData, size_t(ASize), 0);
    return pack && SendSafePack(AServerIP, AServerPort, APeerIP, APeerPort, pack->data(),
                                int(pack->size()), AStartPos);
}

// ---- endpoint events ----

void TSuperUDP::AttachEndpointEvents() {
    // The lambdas capture this, which works because the destructor destroys the endpoint while the
    // other members still exist. Names such as OnSendBreak inside them mean this class's own
    // events, looked up at the moment of the call. A nonzero ATaskID marks a file transfer, 0 a
    // plain message.
    TSuperP2P& p2p = *FSuperP2P;
    p2p.OnRecvBegin = [this](TRequest* request) { DoRecvBegin(request); };
    p2p.OnRecvFinished = [this](TRequest* request, TResponse* response) {
        DoRecvFinished(request, response);
    };
    p2p.OnRecvProgress = [this](uint32_t AGUID, uint32_t ATaskID, float progress,
                                uint32_t bytesOfSecond, uint32_t RealSpeed, int64_t ByteCount) {
        // Progress is republished for files only; a message with ATaskID 0 reports none.
        if (ATaskID != 0 && OnRecvProcess)
            OnRecvProcess(AGUID, ATaskID, progress, bytesOfSecond, RealSpeed, ByteCount);
    };
    p2p.OnSendFinished = [this](uint32_t AGUID, uint32_t ATaskID, const std::string& sIP,
                                uint16_t sPort, uint32_t LostTime) {
        if (ATaskID != 0 && OnSendFileFinish)
            OnSendFileFinish(AGUID, ATaskID, sIP, sPort, LostTime);
    };
    p2p.OnSendStreamFinished = [this](uint32_t AGUID, const std::string& sIP, uint16_t sPort,
                                      uint32_t LostTime, TStream* AData) {
        if (OnSendStreamFinish) OnSendStreamFinish(AGUID, sIP, sPort, LostTime, AData);
    };
    p2p.OnSendProgress = [this](uint32_t AGUID, uint32_t ATaskID, float progress,
                                uint32_t bytesOfSecond, uint32_t RealSpeed, int64_t ByteCount) {
        if (ATaskID != 0 && OnSendProcess)
            OnSendProcess(AGUID, ATaskID, progress, bytesOfSecond, RealSpeed, ByteCount);
    };
    p2p.OnSendTimeout = [this](uint32_t AGUID, uint32_t ATaskID, const std::string& sIP,
                               uint16_t sPort, TStream* AData) {
        if (ATaskID != 0) {
            // The handler test is nested so that a file time-out without a handler ends here
            // instead of reaching OnSendTimeOut as a plain message.
            if (OnSendFileTimeOut) OnSendFileTimeOut(ATaskID);
        } else if (OnSendTimeOut) {
            OnSendTimeOut(this, AGUID, ATaskID, sIP, sPort, AData);
        }
    };
    p2p.OnRecvTimeout = [this](uint32_t AGUID, uint32_t ATaskID, const std::string& sIP,
                               uint16_t sPort) {
        if (ATaskID != 0) {
            if (OnRecvFileTimeOut) OnRecvFileTimeOut(ATaskID);
        } else if (OnRecvTimeOut) {
            OnRecvTimeOut(AGUID, ATaskID, sIP, sPort);
        }
    };
    p2p.OnSendBreak = [this](uint32_t AGUID, uint32_t ATaskID, const std::string& sIP,
                             uint16_t sPort) {
        // Unlike a receive break, a send break is passed on for files too, so the handler has to
        // look at ATaskID itself.
        if (OnSendBreak) OnSendBreak(AGUID, ATaskID, sIP, sPort);
    };
    p2p.OnRecvBreak = [this](uint32_t AGUID, uint32_t ATaskID, const std::string& sIP,
                             uint16_t sPort) {
        if (ATaskID != 0) {
            // A broken file reception is reported like a time-out: ATaskID 7 arrives as
            // OnRecvFileTimeOut(7), and OnRecvBreak gets plain messages only.
            if (OnRecvFileTimeOut) OnRecvFileTimeOut(ATaskID);
        } else if (OnRecvBreak) {
            OnRecvBreak(AGUID, ATaskID, sIP, sPort);
        }
    };
    p2p.OnRecvOtherData = [this](const TIpKey& AddrIn, const void* Adata, int aSize) {
        if (OnRecvOtherData) OnRecvOtherData(this, AddrIn, Adata, aSize);
    };
}

} // namespace ovx
