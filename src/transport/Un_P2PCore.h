#pragma once
// The reliable message transport's protocol engine: sending windows, receiving sessions,
// relay and the two sweeps. It knows no sockets and no clocks of its own: datagrams leave
// through SendDatagram and time comes from Now(), so the same code runs over real sockets
// (TSuperP2P) and over a simulated link in tests.
#include "transport/Un_Hash.h"
#include "transport/Un_PackProtocol.h"
#include "transport/Un_PackRecordPool.h"
#include "transport/Un_ReceiveLimits.h"
#include "transport/Un_Request.h"
#include "transport/Un_Stream.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ovx {

class TSlideWindow;
class TSendManager;
class TSessionManager;

enum class TSuperP2PType { sptServer, sptClient };

// How the sending side finds lost packages and sizes its window.
enum class TSendTiming {
    // Loss is found from what the acknowledgements tell (a package still unacknowledged when
    // one sent after it has been acknowledged and a reordering allowance has passed), from a
    // retransmission time-out taken from measured round trips with back-off, and from a probe
    // of the tail of a message; random loss does not shrink the window, queueing does.
    stRoundTrip,
    // The classic timing: a package is resent 3000 ms after it last left, found by the
    // 1000 ms sweep, and the window follows the cycle rule (grow by one after a whole cycle
    // acknowledged, shrink by one when more than 15 % of it is missing).
    stFixed,
};

enum class TSendStatus {
    ssStarted,    // the first window of packages has left
    ssInactive,   // the component is not running
    ssEmpty,      // empty text or stream: nothing to send
    ssTooLarge,   // payload of 4 GiB or more
    ssBadAddress, // not a dotted IPv4 address
};

struct TSendResult {
    TSendStatus Status = TSendStatus::ssInactive;
    uint32_t GUID = 0; // the message identifier (the window's GUID)
    explicit operator bool() const { return Status == TSendStatus::ssStarted; }
};

using TSendEvent = std::function<void()>;
using TSendFinishedEvent = std::function<void(
    uint32_t AGUID, uint32_t ATaskID, const std::string& sIP, uint16_t sPort, uint32_t LostTime)>;
using TSendStreamFinishedEvent = std::function<void(
    uint32_t AGUID, const std::string& sIP, uint16_t sPort, uint32_t LostTime, TStream* AData)>;
using TSendTimeoutEvent = std::function<void(
    uint32_t AGUID, uint32_t ATaskID, const std::string& sIP, uint16_t sPort, TStream* AData)>;
using TSendBreakEvent =
    std::function<void(uint32_t AGUID, uint32_t ATaskID, const std::string& sIP, uint16_t sPort)>;
using TProgressEvent =
    std::function<void(uint32_t AGUID, uint32_t ATaskID, float progress, uint32_t bytesOfSecond,
                       uint32_t RealSpeed, int64_t ByteCount)>;
using TResizeSlideWindowEvent = std::function<void(uint32_t newsize)>;
using TRecvBeginEvent = std::function<void(TRequest* request)>;
using TRecvFinishedEvent = std::function<void(TRequest* request, TResponse* response)>;
using TRecvTimeoutEvent =
    std::function<void(uint32_t AGUID, uint32_t ATaskID, const std::string& sIP, uint16_t sPort)>;
using TRecvBreakEvent = TRecvTimeoutEvent;
using TRecvOtherDataEvent = std::function<void(const TIpKey& AddrIn, const void* Adata, int aSize)>;

// Datagram counters, for tests and benchmarks.
struct TTransportCounters {
    std::atomic<uint64_t> DataSent{0};     // data packages, first transmissions
    std::atomic<uint64_t> DataResent{0};   // data packages, retransmissions
    std::atomic<uint64_t> BacksSent{0};    // 242/243/246
    std::atomic<uint64_t> Relayed{0};      // datagrams forwarded as a relay
    std::atomic<uint64_t> RelayRefused{0}; // relay datagrams dropped because relaying is off
};

// Window handle slots, all empty after Reset. calloc hands a large table over as untouched
// zero pages, so the 655350 slots of a server component cost memory only where used.
class TWindowHandleTable {
public:
    void Reset(size_t Count) {
        FSlots.reset(Count ? static_cast<TSlideWindow**>(std::calloc(Count, sizeof(TSlideWindow*)))
                           : nullptr);
        FCount = FSlots ? Count : 0;
    }
    size_t size() const { return FCount; }
    TSlideWindow*& operator[](size_t i) { return FSlots.get()[i]; }

private:
    struct TFree {
        void operator()(TSlideWindow** p) const { std::free(p); }
    };
    std::unique_ptr<TSlideWindow*, TFree> FSlots;
    size_t FCount = 0;
};

class TP2PCore {
public:
    TP2PCore();
    virtual ~TP2PCore();
    TP2PCore(const TP2PCore&) = delete;
    TP2PCore& operator=(const TP2PCore&) = delete;

    // Running; written without side effects (Start/Stop of TSuperP2P set it).
    bool Active() const { return FActive.load(); }
    void SetActive(bool v) { FActive.store(v); }
    TSuperP2PType RunType() const { return pRunType; }
    void SetRunType(TSuperP2PType v) { pRunType = v; }
    // Milliseconds without an acknowledgement (sending) or a package (receiving) that end a
    // message.
    uint32_t timeout() const { return pTimeOut; }
    void SetTimeout(uint32_t v) { pTimeOut = v; }
    // The updater's flavour: a quieter request watch (different trace lines, see
    // TSessionManager) and datagrams that fail in handling dropped without a trace line.
    bool UpdaterFlavour() const { return FUpdaterFlavour.load(); }
    void SetUpdaterFlavour(bool v) { FUpdaterFlavour.store(v); }
    // Applies to messages started afterwards; stRoundTrip unless set.
    TSendTiming SendTiming() const { return FSendTiming.load(); }
    void SetSendTiming(TSendTiming v) { FSendTiming.store(v); }
    // Whether relay datagrams (247) from others are forwarded. Off by default.
    bool Relay() const { return FRelay.load(); }
    void SetRelay(bool v) { FRelay.store(v); }
    // What peers may make the receiving side hold (see TReceiveLimits); applies at once.
    TReceiveLimits ReceiveLimits();
    void SetReceiveLimits(const TReceiveLimits& Limits);
    // Largest message the receiving side keeps in memory when the application gives it no
    // stream. Kept here so it is in place before the first datagram is taken; applies at once.
    uint32_t MaxMemoryMessage() const { return FMaxMemoryMessage.load(); }
    void SetMaxMemoryMessage(uint32_t Bytes);

    // Texts are UTF-8 here and UTF-16LE on the wire.
    TSendResult SendString(const std::string& PeerIp, uint16_t PeerPort, const std::string& Data);
    TSendResult SendString(const std::string& ServerIp, uint16_t ServerPort,
                           const std::string& PeerIp, uint16_t PeerPort, const std::string& Data);
    TSendResult SendString(const std::string& ServerIp, uint16_t ServerPort, const TIpKey& AddrIn,
                           const std::string& Data);
    // The transport takes the stream when the result is ssStarted (and releases it when the
    // message ends); otherwise it stays with the caller.
    TSendResult SendStream(const std::string& PeerIp, uint16_t PeerPort,
                           std::unique_ptr<TStream>&& Data, uint32_t StartPos, uint32_t ATaskID,
                           TRequestType RequestType, bool freeOnSendFinished);
    TSendResult SendStream(const std::string& ServerIp, uint16_t ServerPort,
                           const std::string& PeerIp, uint16_t PeerPort,
                           std::unique_ptr<TStream>&& Data, uint32_t StartPos, uint32_t ATaskID,
                           TRequestType RequestType, bool freeOnSendFinished);
    TSendResult SendStream(const std::string& ServerIp, uint16_t ServerPort, const TIpKey& AddrIn,
                           std::unique_ptr<TStream>&& Data, uint32_t StartPos, uint32_t ATaskID,
                           TRequestType RequestType, bool freeOnSendFinished);
    // One raw datagram (first byte: the application's kind); fills bytes 1-3 of Abuf.
    bool SendPacket(const std::string& AIP, uint16_t APort, void* Abuf, int ASize);
    bool SendPacket(const TIpKey& AddrIn, void* Abuf, int ASize);
    void SendBreakCMD(const TIpKey& AddrIn, const TIpKey& ATargetAddrIn, uint8_t APackType,
                      uint8_t AType, uint32_t AGUID);
    void BreakSend(uint32_t sGUID, uint32_t sFileID);
    void BreakRecv(uint32_t sGUID);

    TSendEvent OnSendBegin; // never raised
    TSendFinishedEvent OnSendFinished;
    TSendStreamFinishedEvent OnSendStreamFinished;
    TSendTimeoutEvent OnSendTimeout;
    TSendBreakEvent OnSendBreak;
    TProgressEvent OnSendProgress;
    TResizeSlideWindowEvent OnResizeSlideWindow;
    TRecvBeginEvent OnRecvBegin;
    TProgressEvent OnRecvProgress;
    TRecvFinishedEvent OnRecvFinished;
    TRecvTimeoutEvent OnRecvTimeout;
    TRecvBreakEvent OnRecvBreak;
    TRecvOtherDataEvent OnRecvOtherData;

    // Engine entry points. DoReadPack takes one received datagram; the sweeps are run by
    // timers (send sweep every 1000 ms, request watch every 10000 ms) on one thread.
    void DoReadPack(const TIpKey& From, const uint8_t* Buffer, int Len);
    void SendTimerSweep();
    void CleanTimeoutRequests();
    // Round-trip timing: runs the loss detection, time-outs and tail probes that are due and
    // arms the next. The owner runs it once RecoveryDue names a tick that has come.
    void RecoveryTick();
    // The tick at which RecoveryTick is wanted; false when nothing is armed (nothing in
    // flight, or only windows with the fixed timing).
    bool RecoveryDue(uint32_t& At) const;
    // Asks for RecoveryTick at tick At at the latest (called by windows under their locks).
    void ArmRecovery(uint32_t At);
    // The same to the microsecond, for packages the pacer holds back; a window asks for the
    // tick after it too, for an owner whose clock counts whole milliseconds.
    void ArmPacing(uint64_t AtMicros);
    bool PacingDue(uint64_t& AtMicros) const;
    // Current tick count (ms).
    virtual uint32_t Now() const;
    // The same clock in microseconds, for the rate model and the pacer.
    virtual uint64_t NowMicros() const;
    // Most packages a round-trip timing window keeps in flight (each holds a record of about
    // a kilobyte); applies to messages started afterwards.
    uint32_t MaxWindow() const { return FMaxWindow.load(); }
    void SetMaxWindow(uint32_t Packages) { FMaxWindow.store(Packages); }

    TTransportCounters Counters;
    // Windows not yet released (in the window table or waiting beside it); for tests.
    int WindowCount();
    int RequestCount();

    // Used by the sending windows and receiving sessions.
    void Output(const TIpKey& To, const uint8_t* Data, size_t Len) { SendDatagram(To, Data, Len); }
    TSendManager* SendManager() { return FSendManager.get(); }
    TPackRecordPool& PackRecords() { return FPackRecords; }
    TSessionManager* SessionManager() { return FSessionManager.get(); }

    // Sends queued by the output batch leave before the application sees an event (progress
    // and window-size reports aside: their handlers only report, they must not wait for the
    // peer).
    void BeforeEvent() { FlushOutput(); }

protected:
    virtual void SendDatagram(const TIpKey& To, const uint8_t* Data, size_t Len) = 0;
    // Datagrams sent between Begin and End on one thread may be coalesced by the endpoint;
    // FlushOutput sends what is queued. No-ops unless the endpoint batches.
    // An earlier recovery tick than the owner may be waiting for has been armed. Called under
    // the window locks: it may only signal.
    virtual void WakeRecovery() {}
    virtual void OutputBatchBegin() {}
    virtual void OutputBatchEnd() {}
    virtual void FlushOutput() {}
    // Creates the tables (handle table sized by RunType) / releases every window and request
    // without events.
    void StartCore();
    void StopCore();

private:
    friend class TSendManager;
    friend class TSlideWindow;
    TSendResult StartMessage(const TIpKey& Dest, bool Relayed, const TIpKey& Target,
                             std::unique_ptr<TStream>&& Data, uint32_t StartPos, uint32_t ATaskID,
                             TRequestType RequestType, bool freeOnSendFinished);
    void DoRelay(const TIpKey& From, const uint8_t* Buffer, int Len);

    std::atomic<bool> FActive{false};
    std::atomic<bool> FRelay{false};
    std::atomic<bool> FUpdaterFlavour{false};
    std::atomic<TSendTiming> FSendTiming{TSendTiming::stRoundTrip};
    static constexpr uint64_t NoRecovery = ~uint64_t(0);
    std::atomic<uint64_t> FRecoveryDue{NoRecovery};
    std::atomic<uint64_t> FPacingDue{NoRecovery};
    TSuperP2PType pRunType = TSuperP2PType::sptServer;
    uint32_t pTimeOut = 20000;
    std::mutex FLimitsLock;
    TReceiveLimits FReceiveLimits;
    std::atomic<uint32_t> FMaxMemoryMessage{1u << 30};
    std::atomic<uint32_t> FMaxWindow{16384};
    TPackRecordPool FPackRecords; // outlives every window (they go in StopCore)

public:
    // Sending side tables, guarded as the names say. Lock order: SlideWindowLock before
    // swhLock and before a window's pSendListLock.
    std::recursive_mutex SlideWindowLock;
    std::recursive_mutex swhLock;
    std::unique_ptr<TIntHashList> SlideWindowList;
    // Windows whose key was already in the table: kept here so they are still swept,
    // reported once and released.
    std::vector<TSlideWindow*> ShadowWindows;
    TWindowHandleTable swhTable;
    uint32_t swhPointer = 0;
    uint32_t MAX_SWH_COUNT = 655350;

private:
    std::unique_ptr<TSendManager> FSendManager;
    std::unique_ptr<TSessionManager> FSessionManager;
};

} // namespace ovx
