#include "transport/Un_P2PCore.h"

#include "platform/CodePage.h"
#include "platform/TickCount.h"
#include "platform/Trace.h"
#include "transport/Un_SessionManager.h"
#include "transport/Un_SlideWindow.h"

#include <cstring>
#include <exception>
#include <time.h>

namespace ovx {

TP2PCore::TP2PCore() = default;

// StopCore copes with managers and tables that are already gone, so it may have run before this
// point.
TP2PCore::~TP2PCore() {
    StopCore();
}

uint32_t TP2PCore::Now() const {
    return GetTickCount();
}

uint64_t TP2PCore::NowMicros() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

void TP2PCore::StartCore() {
    StopCore();
    swhPointer = 0;
    MAX_SWH_COUNT = pRunType == TSuperP2PType::sptServer ? 655350 : 10000;
    {
        std::lock_guard g(SlideWindowLock);
        std::lock_guard h(swhLock);
        swhTable.Reset(MAX_SWH_COUNT);
        SlideWindowList = std::make_unique<TIntHashList>(256);
    }
    FSessionManager = std::make_unique<TSessionManager>(this);
    FSessionManager->SetLimits(ReceiveLimits());
    FSessionManager->SetMaxMemoryMessage(MaxMemoryMessage());
    FSendManager = std::make_unique<TSendManager>(this);
}

// Windows are released first, while the send manager, the window list and the handle table still
// exist. The last three then go under SlideWindowLock, so code that takes this lock and finds
// SlideWindowList null knows that the core has stopped.
void TP2PCore::StopCore() {
    if (FSendManager) FSendManager->ReleaseAll();
    FSessionManager.reset();
    std::lock_guard g(SlideWindowLock);
    FSendManager.reset();
    SlideWindowList.reset();
    std::lock_guard h(swhLock);
    swhTable.Reset(0);
}

TReceiveLimits TP2PCore::ReceiveLimits() {
    std::lock_guard g(FLimitsLock);
    return FReceiveLimits;
}

void TP2PCore::SetReceiveLimits(const TReceiveLimits& Limits) {
    {
        std::lock_guard g(FLimitsLock);
        FReceiveLimits = Limits;
    }
    // FLimitsLock is already released here, so the session manager is never called with it held.
    // Without a session manager the stored copy waits for the next StartCore.
    if (FSessionManager) FSessionManager->SetLimits(Limits);
}

void TP2PCore::SetMaxMemoryMessage(uint32_t Bytes) {
    FMaxMemoryMessage.store(Bytes);
    if (FSessionManager) FSessionManager->SetMaxMemoryMessage(Bytes);
}

int TP2PCore::WindowCount() {
    std::lock_guard g(SlideWindowLock);
    // A window whose key was already taken sits in ShadowWindows and not in the list, so both
    // counts are added.
    return SlideWindowList ? SlideWindowList->Count() + int(ShadowWindows.size()) : 0;
}

int TP2PCore::RequestCount() {
    return FSessionManager ? FSessionManager->Count() : 0;
}

// All sends of texts and streams end here. Every refusal returns before Data is moved from, so the
// stream is still the caller's unless the status is ssStarted.
TSendResult TP2PCore::StartMessage(const TIpKey& Dest, bool Relayed, const TIpKey& Target,
                                   std::unique_ptr<TStream>&& Data, uint32_t StartPos,
                                   uint32_t ATaskID, TRequestType RequestType,
                                   bool freeOnSendFinished) {
    TSendResult r;
    if (!Active() || !FSendManager) return r;
    // A null stream counts as size 0 and is reported as ssEmpty.
    int64_t size = Data ? Data->Size() : 0;
    if (size <= 0) {
        r.Status = TSendStatus::ssEmpty;
        return r;
    }
    // Sizes and positions travel as 32-bit fields, so 4294967295 bytes is the largest payload
    // accepted and 4294967296 is refused.
    if (size >= (int64_t(1) << 32)) {
        r.Status = TSendStatus::ssTooLarge;
        return r;
    }
    auto machine = std::make_unique<TPackageSplitMachine>(StartPos);
    machine->TaskID = ATaskID;
    machine->RequestType = RequestType;
    // For a relayed message Dest is the relay, and the far end travels inside each package as
    // TargetAddr.
    if (Relayed) {
        machine->PackType = CMD_RELAY;
        machine->TargetAddr = Target;
    }
    machine->LoadFromStream(std::move(Data), freeOnSendFinished);
    r.Status = TSendStatus::ssStarted;
    // The first window of packages leaves in one go.
    OutputBatchBegin();
    // The destructor closes the batch on every way out, also when CreateSlideWindowProc throws.
    struct TEnd {
        TP2PCore* c;
        ~TEnd() { c->OutputBatchEnd(); }
    } end{this};
    r.GUID = FSendManager->CreateSlideWindowProc(Dest, std::move(machine));
    return r;
}

namespace {
// Takes dotted IPv4 text only, so a host name ends as ssBadAddress in the callers. On failure key
// is left as it was.
bool KeyOf(const std::string& ip, uint16_t port, TIpKey& key) {
    uint32_t n = 0;
    if (!TryStrToIp(ip, n)) return false;
    key = MakeIpKey(n, port);
    return true;
}
std::unique_ptr<TStream> TextStream(const std::string& Data) {
    return std::make_unique<TMemoryStream>(Utf8ToUtf16LeBytes(Data));
}
} // namespace

TSendResult TP2PCore::SendString(const std::string& PeerIp, uint16_t PeerPort,
                                 const std::string& Data) {
    TIpKey dest;
    if (!Active()) return {};
    if (Data.empty()) return {TSendStatus::ssEmpty, 0};
    if (!KeyOf(PeerIp, PeerPort, dest)) return {TSendStatus::ssBadAddress, 0};
    return StartMessage(dest, false, {}, TextStream(Data), 0, 0, TRequestType::rtText, false);
}

// Parses the far end before anything else but the Active test. With a bad peer address and an
// empty text the result is therefore ssBadAddress, while a bad server address with an empty text
// gives ssEmpty.
TSendResult TP2PCore::SendString(const std::string& ServerIp, uint16_t ServerPort,
                                 const std::string& PeerIp, uint16_t PeerPort,
                                 const std::string& Data) {
    TIpKey peer;
    if (!Active()) return {};
    if (!KeyOf(PeerIp, PeerPort, peer)) return {TSendStatus::ssBadAddress, 0};
    return SendString(ServerIp, ServerPort, peer, Data);
}

TSendResult TP2PCore::SendString(const std::string& ServerIp, uint16_t ServerPort,
                                 const TIpKey& AddrIn, const std::string& Data) {
    TIpKey server;
    if (!Active()) return {};
    if (Data.empty()) return {TSendStatus::ssEmpty, 0};
    if (!KeyOf(ServerIp, ServerPort, server)) return {TSendStatus::ssBadAddress, 0};
    return StartMessage(server, true, AddrIn, TextStream(Data), 0, 0, TRequestType::rtText, false);
}

// Data is handed on by reference through all the overloads. The std::move calls are only casts,
// and ownership changes first at LoadFromStream in StartMessage.
TSendResult TP2PCore::SendStream(const std::string& PeerIp, uint16_t PeerPort,
                                 std::unique_ptr<TStream>&& Data, uint32_t StartPos,
                                 uint32_t ATaskID, TRequestType RequestType,
                                 bool freeOnSendFinished) {
    TIpKey dest;
    if (!Active()) return {};
    if (!KeyOf(PeerIp, PeerPort, dest)) return {TSendStatus::ssBadAddress, 0};
    return StartMessage(dest, false, {}, std::move(Data), StartPos, ATaskID, RequestType,
                        freeOnSendFinished);
}

TSendResult TP2PCore::SendStream(const std::string& ServerIp, uint16_t ServerPort,
                                 const std::string& PeerIp, uint16_t PeerPort,
                                 std::unique_ptr<TStream>&& Data, uint32_t StartPos,
                                 uint32_t ATaskID, TRequestType RequestType,
                                 bool freeOnSendFinished) {
    TIpKey peer;
    if (!Active()) return {};
    if (!KeyOf(PeerIp, PeerPort, peer)) return {TSendStatus::ssBadAddress, 0};
    return SendStream(ServerIp, ServerPort, peer, std::move(Data), StartPos, ATaskID, RequestType,
                      freeOnSendFinished);
}

TSendResult TP2PCore::SendStream(const std::string& ServerIp, uint16_t ServerPort,
                                 const TIpKey& AddrIn, std::unique_ptr<TStream>&& Data,
                                 uint32_t StartPos, uint32_t ATaskID, TRequestType RequestType,
                                 bool freeOnSendFinished) {
    TIpKey server;
    if (!Active()) return {};
    if (!KeyOf(ServerIp, ServerPort, server)) return {TSendStatus::ssBadAddress, 0};
    return StartMessage(server, true, AddrIn, std::move(Data), StartPos, ATaskID, RequestType,
                        freeOnSendFinished);
}

bool TP2PCore::SendPacket(const std::string& AIP, uint16_t APort, void* Abuf, int ASize) {
    TIpKey key;
    if (ASize < 8 || !KeyOf(AIP, APort, key)) return false;
    return SendPacket(key, Abuf, ASize);
}

// Writes the prefix that ClassifyDatagram checks on arrival: the total length in bytes 1 and 2,
// low byte first, and the version 1 in byte 3. A datagram of 300 bytes gets 2C 01 01 there. Abuf
// must be writable, and the caller's own data belongs in byte 0 and from byte 4 on.
bool TP2PCore::SendPacket(const TIpKey& AddrIn, void* Abuf, int ASize) {
    if (ASize < 8 || ASize > int(MaxDatagramSize)) return false;
    auto* p = static_cast<uint8_t*>(Abuf);
    p[3] = 1;
    PutLe16(p + 1, uint16_t(ASize));
    if (Active()) SendDatagram(AddrIn, p, size_t(ASize));
    return true;
}

// Through a relay, the first byte must be CMD_RELAY and the real command waits in RealPackType
// until DoRelay swaps the two. Sent directly, AType is the command itself.
void TP2PCore::SendBreakCMD(const TIpKey& AddrIn, const TIpKey& ATargetAddrIn, uint8_t APackType,
                            uint8_t AType, uint32_t AGUID) {
    TBreakPackage b;
    if (APackType == CMD_RELAY) {
        b.packType.CMD = CMD_RELAY;
        b.packType.RealPackType = AType;
        b.packType.TargetAddrin = ATargetAddrIn;
    } else {
        b.packType.CMD = AType;
    }
    b.packType.CRC = BreakPackSize;
    b.GUID = AGUID;
    uint8_t wire[BreakPackSize];
    b.Encode(wire);
    // Three copies go out, so the notice still arrives when one or two of them are lost.
    for (int i = 0; i < 3; ++i)
        SendPacket(AddrIn, wire, int(BreakPackSize));
}

// The window is looked up by sFileID, which finds the newest entry for that key. SlideWindowLock
// stays held from the lookup to the notice, and being recursive it lets DoReadPack call this with
// the lock already taken.
void TP2PCore::BreakSend(uint32_t sGUID, uint32_t sFileID) {
    std::lock_guard g(SlideWindowLock);
    if (!SlideWindowList) return;
    auto* w = static_cast<TSlideWindow*>(SlideWindowList->ValueOf(sFileID));
    // A window that has already ended is left alone, so breaking it twice sends no second round of
    // notices.
    if (!w || IsEndState(w->winStatus)) return;
    w->Break();
    TPackageSplitMachine* m = w->Machine();
    SendBreakCMD(w->destSockAddr, m->TargetAddr, m->PackType, CMD_SENDBREAK, sFileID);
}

void TP2PCore::BreakRecv(uint32_t sGUID) {
    // No sender address is passed for a local cancel, unlike the SendBreak datagram in DoReadPack,
    // which passes From.
    if (FSessionManager) FSessionManager->DoBreakSend(sGUID, CMD_RECVBREAK);
}

// Rewrites the head in place of unpacking the message. If A sends CMD_RELAY with real type
// CMD_DATA and target B, then B receives CMD_DATA with real type CMD_RELAY and A's address as
// target, which tells B where the message came from. Length and version stay the same, so the
// prefix still passes B's check.
void TP2PCore::DoRelay(const TIpKey& From, const uint8_t* Buffer, int Len) {
    TPackageType t = TPackageType::Decode(Buffer);
    // Relaying is opt-in; a relay form naming no far end, or relaying to a relay, is dropped.
    if (!Relay() || t.TargetAddrin.IsZero() || t.RealPackType == CMD_RELAY) {
        ++Counters.RelayRefused;
        return;
    }
    uint8_t out[MaxDataPackSize];
    // Len fits into out because ClassifyDatagram reports Relay only up to MaxDataPackSize.
    std::memcpy(out, Buffer, size_t(Len));
    out[0] = t.RealPackType;
    out[4] = CMD_RELAY;
    EncodeIpKey(out + 5, From);
    ++Counters.Relayed;
    SendDatagram(t.TargetAddrin, out, size_t(Len));
}

// Exceptions derived from std::exception stop here, so one datagram that fails in handling does
// not end the caller's receive loop.
void TP2PCore::DoReadPack(const TIpKey& From, const uint8_t* Buffer, int Len) {
    if (!Active() || Len <= 0) return;
    try {
        TDatagramCheck check = ClassifyDatagram(Buffer, size_t(Len));
        switch (check.Kind) {
        case TDatagramKind::Drop:
            return;
        case TDatagramKind::BadVersion:
        case TDatagramKind::BadLength:
            WriteLog(DoReadPackModule, DatagramCheckLog(check, size_t(Len)));
            return;
        case TDatagramKind::Data: {
            if (!FSessionManager) return;
            TDataPackage pack = TDataPackage::DecodeHead(Buffer);
            // Only the head is decoded. The payload pointer still points into Buffer, which
            // belongs to the caller.
            FSessionManager->writePackage(From, pack, Buffer + DataPackHeadSize);
            return;
        }
        case TDatagramKind::Back:
            // From goes along with the acknowledgement, so the send manager can tell who sent it.
            if (FSendManager) FSendManager->Received(From, TBackPackage::Decode(Buffer));
            return;
        case TDatagramKind::SendBreak:
            if (FSessionManager)
                FSessionManager->DoBreakSend(TBreakPackage::Decode(Buffer).GUID, CMD_SENDBREAK,
                                             &From);
            return;
        case TDatagramKind::RecvBreak: {
            // This kind has the size of a back package and is decoded as one, with the GUID at
            // offset 11.
            uint32_t guid = TBackPackage::Decode(Buffer).GUID;
            std::lock_guard g(SlideWindowLock);
            if (!SlideWindowList) return;
            auto* w = static_cast<TSlideWindow*>(SlideWindowList->ValueOf(guid));
            // Only the receiver the message goes to (or its relay) may refuse it.
            if (w && w->destSockAddr == From) BreakSend(guid, guid);
            return;
        }
        case TDatagramKind::Relay:
            DoRelay(From, Buffer, Len);
            return;
        case TDatagramKind::Other:
            if (OnRecvOtherData) {
                // Queued sends must leave before the handler runs, as it may take long or wait for
                // an answer to them.
                BeforeEvent();
                OnRecvOtherData(From, Buffer, Len);
            }
            return;
        }
    } catch (const std::exception& e) {
        if (!UpdaterFlavour()) WriteLog("", std::string("DoUDPRead error,") + e.what());
    }
}

void TP2PCore::SendTimerSweep() {
    // A tick that finds no send manager, before StartCore or after StopCore, does nothing.
    if (FSendManager) FSendManager->Sweep();
}

bool TP2PCore::RecoveryDue(uint32_t& At) const {
    const uint64_t due = FRecoveryDue.load();
    if (due == NoRecovery) return false;
    At = uint32_t(due);
    return true;
}

void TP2PCore::ArmRecovery(uint32_t At) {
    uint64_t current = FRecoveryDue.load(std::memory_order_relaxed);
    while (true) {
        if (current != NoRecovery && int32_t(uint32_t(current) - At) <= 0) return;
        if (FRecoveryDue.compare_exchange_weak(current, At)) break;
    }
    WakeRecovery();
}

bool TP2PCore::PacingDue(uint64_t& AtMicros) const {
    const uint64_t due = FPacingDue.load();
    if (due == NoRecovery) return false;
    AtMicros = due;
    return true;
}

void TP2PCore::ArmPacing(uint64_t AtMicros) {
    uint64_t current = FPacingDue.load(std::memory_order_relaxed);
    while (true) {
        if (current != NoRecovery && current <= AtMicros) return;
        if (FPacingDue.compare_exchange_weak(current, AtMicros)) break;
    }
    WakeRecovery();
}

void TP2PCore::RecoveryTick() {
    // Taken before the pass: what the windows arm during it stays armed.
    FRecoveryDue.store(NoRecovery);
    FPacingDue.store(NoRecovery);
    if (!FSendManager) return;
    FSendManager->RecoveryTick();
}

void TP2PCore::CleanTimeoutRequests() {
    if (FSessionManager) FSessionManager->CleanTimeoutRequests();
}

} // namespace ovx
