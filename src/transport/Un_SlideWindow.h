#pragma once
// The sending half: a message cut into data packages on demand (TPackageSplitMachine) and a
// sliding window that keeps packages in flight, retransmits them, adapts its size from cycle
// to cycle and reports the end of the message (TSlideWindow). Both are driven by the owning
// engine's clock and send function.
#include "transport/Un_Congestion.h"
#include "transport/Un_Pacer.h"
#include "transport/Un_PackProtocol.h"
#include "transport/Un_PackRecordPool.h"
#include "transport/Un_RoundTrip.h"
#include "transport/Un_SendNotices.h"
#include "transport/Un_Stream.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ovx {

class TP2PCore;
enum class TSendTiming;

class TPackageSplitMachine {
public:
    explicit TPackageSplitMachine(uint32_t StartPos);
    void LoadFromString(const std::string& text);
    void LoadFromStream(std::unique_ptr<TStream> dataStream, bool freeOnFinished);
    // Writes the wire bytes of package Position (SeqNo 0, CRC unset); returns their count.
    size_t readPackage(uint32_t Position, uint8_t* Wire);
    const TDataPackageHeader& Header() const { return pDataHeader; }
    TStream* Stream() const { return dpStream.get(); }

    uint32_t GUID;
    uint32_t TaskID = 0;
    uint32_t iStartPos;
    bool freeOnFinished = false;
    TDataPackageHeader pDataHeader;
    TRequestType RequestType = TRequestType::rtText;
    uint8_t PackType = CMD_DIRECT;
    TIpKey TargetAddr;

    // Releases the read-ahead block (the message has ended).
    void DropReadAhead();

private:
    std::unique_ptr<TStream> dpStream;
    // Packages enter the window in order; a file is read a block at a time rather than with
    // one system call per package. Memory streams are copied from directly.
    static constexpr int64_t ReadAheadBlock = 128 << 10;
    bool FDirect = false;
    std::unique_ptr<uint8_t[]> FBlock;
    int64_t FBlockStart = 0;
    int64_t FBlockLen = 0;
};

enum class TSlideWindowStatus {
    swsFirstCycle,
    swsWait,
    swsTimeout,
    swsCycleEnd,
    swsFinished,
    swsBreak
};

inline bool IsEndState(TSlideWindowStatus s) {
    return s == TSlideWindowStatus::swsTimeout || s == TSlideWindowStatus::swsFinished ||
           s == TSlideWindowStatus::swsBreak;
}

struct TSendPackageIndex {
    uint32_t SeqNo = 0;
    bool Recv = false;
    bool AutoRecv = false;
    TSlideWindowPack* Pack = nullptr;
};

class TSlideWindow {
public:
    TSlideWindow(TP2PCore* SuperP2P, const TIpKey& destSockAddr,
                 std::unique_ptr<TPackageSplitMachine> sendPacks);
    ~TSlideWindow();
    TSlideWindow(const TSlideWindow&) = delete;
    TSlideWindow& operator=(const TSlideWindow&) = delete;

    void SetHandle(uint32_t swHandle);
    // An acknowledgement (242) or completion (243) from the receiver. What the application is
    // to hear goes to Notices, raised by the caller once the locks are released.
    void writeBackPack(const TBackPackage& backPack, TSendNotices& Notices);
    TSlideWindowStatus ProcessBack(uint32_t bSeqNo, TSendNotices& Notices);
    int FillWindow();
    bool doSendPack(TSlideWindowPack* Pack);
    bool IfPackTimeout(TSlideWindowPack* Pack, uint32_t now);
    void CheckSendList(TSendNotices& Notices);
    // Round-trip timing: the time-outs, tail probe and reordering timers that are due.
    void RecoveryTimer(TSendNotices& Notices);
    const TRoundTrip& RoundTrip() const { return FRtt; }
    // Starts from what earlier messages to the same peer measured.
    void SeedRoundTrip(const TRoundTrip& Known) { FRtt = Known; }
    void CountSendSpeed(uint32_t AGUID, uint32_t ATaskID, bool Finished, TSendNotices& Notices);
    void SendBreak();
    void Break();
    // Once the end is reported nothing is sent or looked up again: the package records and
    // the status array go at once rather than with the window at the next sweep.
    void DropInFlight();

    uint32_t WindowKey() const { return TaskID != 0 ? TaskID : GUID; }
    TPackageSplitMachine* Machine() const { return pWaitSendPacks.get(); }
    size_t InFlight() const;
    const TCongestionControl& Congestion() const { return FCc; }

    TSlideWindowStatus winStatus = TSlideWindowStatus::swsFirstCycle;
    bool IsFree = false;
    bool Reported = false; // the end was reported (guards against a second report)
    uint32_t GUID;
    uint32_t TaskID;
    TIpKey destSockAddr;
    uint32_t pSize = 16;
    uint32_t LastBackTime;
    uint32_t pFirstSeqNo = 0, pLastSeqNo = 0;
    uint32_t pLastSendPackPosition = 0;
    uint32_t ValidPackSumCount = 0;
    uint32_t pValidPackCount = 0;
    uint32_t SendBeginTime;
    uint32_t pBeginTime = 0, pEndTime = 0;
    uint32_t LocalTimeOut = 3000;
    uint32_t PackageCount;
    uint32_t swHandle = 0;
    std::vector<TSendPackageIndex> sendPackStatus;
    std::recursive_mutex pSendListLock;

private:
    void StartNewCycle();
    void ResizeWindow(TSendNotices& Notices);
    void EndCycle(TSendNotices& Notices);
    void RemoveAcknowledged();
    TSlideWindowPack* NewPack();
    void ReleasePack(TSlideWindowPack* p);
    void SetRecv(uint32_t p);
    // Writes the trace line of a retransmission on time-out.
    void TraceResend(const TSlideWindowPack* Pack);

    // Round-trip timing (Un_SlideWindowRecovery.cpp).
    bool RoundTripTiming() const;
    // Package p is known to have arrived (Sample: its acknowledgement answers a transmission
    // that can be told, so it measures the round trip).
    void Delivered(TSlideWindowPack* p, bool Sample, uint32_t now);
    // Resends what a package sent after it being acknowledged shows lost, and arms the timer
    // for those still within the reordering allowance.
    void DetectLosses(uint32_t now);
    void ArmNext(uint32_t now);
    void ReportSize(TSendNotices& Notices);
    // Sends what the pacer lets leave now: packages found lost first, then new ones while
    // the window has room; asks for the timer when the pacer holds back the rest.
    int FillPaced();
    // Takes a lost package off the list of transmissions, to leave again at the pacer's pace.
    void QueueResend(TSlideWindowPack* p);
    void LinkLast(TSlideWindowPack* p);
    void Unlink(TSlideWindowPack* p);
    bool WaitsForPacer() const;

    TP2PCore* SuperP2P;
    const TSendTiming FTiming;
    TRoundTrip FRtt;
    uint32_t FXmitCount = 0; // transmissions so far; orders them
    uint32_t FRackXmit = 0;  // order of the latest-sent transmission known to have arrived
    uint32_t FRackRtt = 0;   // its round trip
    uint32_t FBackoff = 0;   // time-out doublings since the last acknowledgement of new data
    uint32_t FLastSendTime = 0;
    bool FProbeOut = false; // a tail probe is out and unanswered
    uint32_t FReportedSize = 16;
    TCongestionControl FCc;
    TPacer FPacer;
    // Packages sent and not known to have arrived (those queued to be resent included), and
    // their transmissions oldest first: the oldest is the next to time out, and losses are
    // found from the front.
    uint32_t FOutstanding = 0;
    TSlideWindowPack* FXmitFirst = nullptr;
    TSlideWindowPack* FXmitLast = nullptr;
    // Positions to send again, oldest from FResendNext on. A vector: a short message that
    // loses nothing costs no allocation for it.
    std::vector<uint32_t> FResendQueue;
    size_t FResendNext = 0;
    bool ResendWaiting() const { return FResendNext < FResendQueue.size(); }
    std::unique_ptr<TPackageSplitMachine> pWaitSendPacks;
    // The fixed timing's packages in flight, oldest first. A vector: a window of a short
    // message then costs no allocation for it.
    std::vector<TSlideWindowPack*> pSendList;
    std::vector<std::unique_ptr<TSlideWindowPack>> FPacks; // every record this window holds
    std::vector<TSlideWindowPack*> FSpare;
};

class TSendManager {
public:
    explicit TSendManager(TP2PCore* SuperP2P) : SuperP2P(SuperP2P) {}
    // Starts a message towards IpKey; the first window leaves before it returns.
    uint32_t CreateSlideWindowProc(const TIpKey& IpKey,
                                   std::unique_ptr<TPackageSplitMachine> packSplit);
    // An acknowledgement or completion datagram from IpKey.
    void Received(const TIpKey& IpKey, const TBackPackage& Pack);
    // Notes the end of a message (once) and empties its handle slot.
    void SendFinishedOrTimeout(TSlideWindow* slideWindow, TSendNotices& Notices);
    // The 1000 ms sweep: retransmissions, time-outs, release of ended windows. The events
    // are raised after the tables are unlocked.
    void Sweep();
    // Releases every window without events.
    void ReleaseAll();
    // Round-trip timing: every window's timers.
    void RecoveryTick();

private:
    bool SweepOne(TSlideWindow* w, TSendNotices& Notices);
    void SweepLocked(TSendNotices& Notices);
    // Round trips measured by ended messages, by peer, to start the next message to the same
    // peer from (under SlideWindowLock).
    std::unordered_map<uint64_t, TRoundTrip> FPaths;
    void RememberPath(const TSlideWindow* w);
    void FreeHandle(TSlideWindow* w);
    // Takes an ended window out of the window table (or the side list) under SlideWindowLock;
    // the caller then owns it.
    std::unique_ptr<TSlideWindow> Detach(TSlideWindow* w);
    TP2PCore* SuperP2P;
};

} // namespace ovx
