#include "transport/Un_SlideWindow.h"

#include "platform/CodePage.h"
#include "platform/Trace.h"
#include "transport/Un_CRC.h"
#include "transport/Un_P2PCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/printf.h>
#include <random>

namespace ovx {

namespace {
// The identifier of a message: the CRC of a random GUID in registry text form. The generator
// is seeded once per thread and the text made on the stack, so a message costs no system call
// and no allocation (1-package messages are made at high rates).
uint32_t NewMessageGuid() {
    thread_local std::mt19937_64 rng{(uint64_t(std::random_device{}()) << 32) ^
                                     std::random_device{}()};
    uint64_t hi = rng(), lo = rng();
    // Replaces the top digit of the third group, which therefore prints as 4xxx.
    hi = (hi & ~0xF000ull) | 0x4000ull;             // version 4
    // Sets the top two bits to 10, so the fourth group starts with 8, 9, A or B.
    lo = (lo & ~(0xC0ull << 56)) | (0x80ull << 56); // variant 1
    // The text takes 38 characters: 32 digits, 4 dashes and 2 braces.
    char text[40];
    const auto end =
        fmt::format_to_n(text, sizeof text, "{{{:08X}-{:04X}-{:04X}-{:04X}-{:012X}}}",
                         uint32_t(hi >> 32), uint32_t((hi >> 16) & 0xFFFF), uint32_t(hi & 0xFFFF),
                         uint32_t(lo >> 48), lo & 0xFFFFFFFFFFFFull);
    return StringCRC32(std::string_view(text, end.size));
}
} // namespace

TPackageSplitMachine::TPackageSplitMachine(uint32_t StartPos)
    : GUID(NewMessageGuid()), iStartPos(StartPos) {}

void TPackageSplitMachine::LoadFromString(const std::string& text) {
    // Has to be set before LoadFromStream, which copies it into the header.
    RequestType = TRequestType::rtText;
    LoadFromStream(std::make_unique<TMemoryStream>(Utf8ToUtf16LeBytes(text)), false);
}

// Fills the header that all packages share, so PackType, TargetAddr, TaskID and RequestType must
// be final before the call.
void TPackageSplitMachine::LoadFromStream(std::unique_ptr<TStream> dataStream,
                                          bool freeOnFinished_) {
    freeOnFinished = freeOnFinished_;
    TPackageType& t = pDataHeader.packType;
    if (PackType == CMD_RELAY) {
        t.CMD = CMD_RELAY;
        t.RealPackType = CMD_DATA;
        t.TargetAddrin = TargetAddr;
    } else {
        t.CMD = CMD_DATA;
    }
    t.Version = 1;
    // A file goes out under its task id, so sending it again gives the receiver the same GUID;
    // other messages use their random one.
    pDataHeader.GUID = RequestType == TRequestType::rtFile ? TaskID : GUID;
    dpStream = std::move(dataStream);
    FDirect = dynamic_cast<TMemoryStream*>(dpStream.get()) != nullptr;
    dpStream->SetPosition(0);
    pDataHeader.requestType = RequestType;
    pDataHeader.CountDataSize = uint32_t(dpStream->Size());
}

size_t TPackageSplitMachine::readPackage(uint32_t Position, uint8_t* Wire) {
    uint32_t total = pDataHeader.CountDataSize;
    uint16_t dataSize = PackageDataSizeOf(total, Position);
    pDataHeader.Encode(Wire);
    // Byte 24 counts transmissions and is raised by doSendPack. Wire records are reused, so it has
    // to restart at zero.
    Wire[24] = Wire[25] = Wire[26] = 0;
    PutLe32(Wire + 27, Position);
    PutLe16(Wire + 31, dataSize);
    // Positions start at 1: position 1 reads from offset 0, position 3 from twice PackDataSize.
    // The 64-bit product avoids overflow in large messages.
    const int64_t offset = int64_t(Position - 1) * int64_t(PackDataSize);
    int64_t got = 0;
    if (FDirect) {
        got = dpStream->ReadAt(offset, Wire + DataPackHeadSize, dataSize);
    } else {
        if (!FBlock) FBlock = std::make_unique<uint8_t[]>(size_t(ReadAheadBlock));
        // The block is refilled from this package's offset unless it holds the package completely.
        // FillWindow reads in rising order, so the following packages are then served from memory.
        if (offset < FBlockStart || offset + dataSize > FBlockStart + FBlockLen) {
            const int64_t want = std::min<int64_t>(ReadAheadBlock, int64_t(total) - offset);
            FBlockStart = offset;
            // A failed read that returns a negative count leaves an empty block.
            FBlockLen = std::max<int64_t>(0, dpStream->ReadAt(offset, FBlock.get(), want));
        }
        got = std::clamp<int64_t>(FBlockStart + FBlockLen - offset, 0, dataSize);
        if (got > 0)
            std::memcpy(Wire + DataPackHeadSize, FBlock.get() + (offset - FBlockStart),
                        size_t(got));
    }
    // A stream that yields less than announced is padded with zeros, so the package keeps the size
    // the receiver checks for and no old bytes of the record go out.
    if (got < dataSize)
        std::memset(Wire + DataPackHeadSize + (got > 0 ? got : 0), 0,
                    dataSize - size_t(got > 0 ? got : 0));
    return DataPackHeadSize + dataSize;
}

TSlideWindow::TSlideWindow(TP2PCore* SuperP2P_, const TIpKey& destSockAddr_,
                           std::unique_ptr<TPackageSplitMachine> sendPacks)
    : GUID(sendPacks->GUID), TaskID(sendPacks->TaskID), destSockAddr(destSockAddr_),
      SuperP2P(SuperP2P_), FTiming(SuperP2P_->SendTiming()), FCc(SuperP2P_->MaxWindow()),
      pWaitSendPacks(std::move(sendPacks)) {
    if (RoundTripTiming()) FReportedSize = pSize = FCc.Window();
    PackageCount = PackageCountOf(pWaitSendPacks->Header().CountDataSize);
    sendPackStatus.resize(size_t(PackageCount) + 1);
    uint32_t s = pWaitSendPacks->iStartPos / PackDataSize;
    if (s <= PackageCount) {
        for (uint32_t p = 1; p <= s; ++p) {
            sendPackStatus[p].Recv = sendPackStatus[p].AutoRecv = true;
            sendPackStatus[p].SeqNo = p;
        }
        pLastSendPackPosition = pValidPackCount = pLastSeqNo = ValidPackSumCount = s;
    }
    LastBackTime = SendBeginTime = FLastSendTime = SuperP2P->Now();
}

TSlideWindow::~TSlideWindow() {
    // FPacks owns the records that pSendList and FSpare point at; what is left goes back to the
    // shared pool.
    SuperP2P->PackRecords().Give(FPacks);
}

void TSlideWindow::SetHandle(uint32_t h) {
    swHandle = h;
    pWaitSendPacks->pDataHeader.swHandle = h;
}

TSlideWindowPack* TSlideWindow::NewPack() {
    TSlideWindowPack* p;
    if (!FSpare.empty()) {
        p = FSpare.back();
        FSpare.pop_back();
    } else {
        // A shared record may come from another window, with its links.
        FPacks.push_back(SuperP2P->PackRecords().Take());
        p = FPacks.back().get();
        p->sendCount = 0;
        p->startTime = 0;
        p->xmitSeq = 0;
    }
    p->XmitPrev = p->XmitNext = nullptr;
    p->Linked = p->Queued = false;
    return p;
}

void TSlideWindow::ReleasePack(TSlideWindowPack* p) {
    p->sendCount = 0;
    FSpare.push_back(p);
}

void TSlideWindow::StartNewCycle() {
    winStatus = TSlideWindowStatus::swsWait;
    pBeginTime = SuperP2P->Now();
    pValidPackCount = 0;
    // Read before pLastSeqNo moves on: from a last number of 4 and a size of 5, the new cycle
    // covers 5 to 9.
    pFirstSeqNo = pLastSeqNo + 1;
    pLastSeqNo = pLastSeqNo + pSize;
}

void TSlideWindow::ResizeWindow(TSendNotices& Notices) {
    int64_t d = int64_t(pSize) - int64_t(pValidPackCount);
    if (d == 0)
        ++pSize;
    else if (d >= 5 && double(d) / double(pSize) > 0.15)
        --pSize;
    pSize = std::clamp<uint32_t>(pSize, 4, 128);
    if (SuperP2P->OnResizeSlideWindow) {
        TSendNotice n;
        n.Kind = TSendNotice::TKind::Resize;
        n.Value = pSize;
        Notices.Add(n);
    }
}

void TSlideWindow::EndCycle(TSendNotices& Notices) {
    winStatus = TSlideWindowStatus::swsCycleEnd;
    CountSendSpeed(GUID, TaskID, false, Notices);
    if (RoundTripTiming())
        ReportSize(Notices);
    else
        ResizeWindow(Notices);
    StartNewCycle();
}

void TSlideWindow::RemoveAcknowledged() {
    auto it = std::remove_if(pSendList.begin(), pSendList.end(), [this](TSlideWindowPack* p) {
        TSendPackageIndex& e = sendPackStatus[p->Position];
        if (!e.Recv) return false;
        // Cleared before the record is reused; otherwise writeBackPack could resend it for this
        // position while it holds another package.
        e.Pack = nullptr;
        ReleasePack(p);
        return true;
    });
    pSendList.erase(it, pSendList.end());
}

TSlideWindowStatus TSlideWindow::ProcessBack(uint32_t P, TSendNotices& Notices) {
    std::lock_guard g(pSendListLock);
    if (winStatus == TSlideWindowStatus::swsFirstCycle) {
        FillWindow();
        StartNewCycle();
        return winStatus;
    }
    if (IsEndState(winStatus)) return winStatus;
    if (P >= pFirstSeqNo && P <= pLastSeqNo) {
        ++pValidPackCount;
        if (P == pLastSeqNo) EndCycle(Notices);
    } else if (P > pLastSeqNo) {
        EndCycle(Notices);
    }
    RemoveAcknowledged();
    if (RoundTripTiming()) {
        const uint32_t now = SuperP2P->Now();
        DetectLosses(now);
        // The estimate may just have shrunk: the timer is wanted no later than a probe from
        // now (the pass itself finds out what is really due).
        if (FOutstanding != 0)
            SuperP2P->ArmRecovery(now + std::min(FRtt.Probe(), FRtt.Rto(FBackoff)));
    }
    FillWindow();
    return winStatus;
}

int TSlideWindow::FillWindow() {
    if (RoundTripTiming()) return FillPaced();
    int64_t room = int64_t(pSize) - int64_t(pSendList.size());
    if (room < 1) return 0;
    int sent = 0;
    while (room > 0 && pLastSendPackPosition < PackageCount) {
        ++pLastSendPackPosition;
        TSlideWindowPack* pack = NewPack();
        pack->Position = pLastSendPackPosition;
        pack->WireLen = uint16_t(pWaitSendPacks->readPackage(pLastSendPackPosition, pack->Wire));
        sendPackStatus[pLastSendPackPosition].Pack = pack;
        doSendPack(pack);
        pSendList.push_back(pack);
        --room;
        ++sent;
    }
    return sent;
}

bool TSlideWindow::doSendPack(TSlideWindowPack* Pack) {
    const uint32_t now = SuperP2P->Now();
    Pack->startTime = FLastSendTime = now;
    Pack->xmitSeq = ++FXmitCount;
    if (RoundTripTiming()) {
        Unlink(Pack);
        FCc.OnSend(Pack->Stamp, SuperP2P->NowMicros(), FOutstanding - (Pack->sendCount > 0));
        LinkLast(Pack);
        FPacer.Sent(1);
        // The timer wakes at the earliest moment this transmission could need it.
        SuperP2P->ArmRecovery(now + std::min(FRtt.Probe(), FRtt.Rto(FBackoff)));
    }
    ++Pack->Wire[24]; // SeqNo: transmissions of this package, wrapping after 255
    ++Pack->sendCount;
    Pack->Wire[3] = 1;
    PutLe16(Pack->Wire + 1, Pack->WireLen);
    if (Pack->sendCount == 1)
        ++SuperP2P->Counters.DataSent;
    else
        ++SuperP2P->Counters.DataResent;
    SuperP2P->Output(destSockAddr, Pack->Wire, Pack->WireLen);
    return true;
}

bool TSlideWindow::IfPackTimeout(TSlideWindowPack* Pack, uint32_t now) {
    if (sendPackStatus[Pack->Position].Recv) return false;
    int64_t elapsed = int64_t(uint32_t(now - Pack->startTime));
    if (!(int64_t(int32_t(LocalTimeOut)) < elapsed)) return false;
    TraceResend(Pack);
    return true;
}

void TSlideWindow::TraceResend(const TSlideWindowPack* Pack) {
    TPackageType t = TPackageType::Decode(Pack->Wire);
    uint8_t seq = Pack->Wire[24];
    std::string dest = IpToStr(destSockAddr.Ip);
    if (t.CMD == CMD_RELAY) {
        WriteLog("", fmt::sprintf(
                         "中转超时补发数据,TansIP=%s, TransPort=%d, TargetIP=%s, TargetPort=%d, "
                         "Pos=%d,SeqNo=%d,startTime=%d",
                         dest, destSockAddr.Port, IpToStr(t.TargetAddrin.Ip), t.TargetAddrin.Port,
                         Pack->Position, seq, Pack->startTime));
    } else {
        const char* what = t.CMD == CMD_DATA       ? "数据"
                           : t.CMD == CMD_BACK     ? "收到"
                           : t.CMD == CMD_FINISHED ? "完成"
                           : t.CMD == CMD_LOST     ? "丢失"
                                                   : "其它";
        WriteLog("",
                 fmt::sprintf(
                     "点对点超时补发%s,TargetIP=%s, TargetPort=%d, Pos=%d,SeqNo=%d,startTime=%d",
                     what, dest, destSockAddr.Port, Pack->Position, seq, Pack->startTime));
    }
}

void TSlideWindow::CheckSendList(TSendNotices& Notices) {
    TSendManager* mgr = SuperP2P->SendManager();
    if (IsEndState(winStatus)) {
        IsFree = true;
        mgr->SendFinishedOrTimeout(this, Notices);
        return;
    }
    if (sendPackStatus[0].Recv) {
        winStatus = TSlideWindowStatus::swsFinished;
        return;
    }
    uint32_t now = SuperP2P->Now();
    uint32_t quiet = now - LastBackTime;
    if (int32_t(quiet) > 0 && quiet > SuperP2P->timeout()) {
        WriteLog("", fmt::sprintf("发送超时,IP=%s, Port=%d, LastBackTime=%d,CurrTime=%d",
                                  IpToStr(destSockAddr.Ip), destSockAddr.Port, LastBackTime, now));
        winStatus = TSlideWindowStatus::swsTimeout;
        return;
    }
    if (RoundTripTiming()) {
        // The recovery timer does this in time; the sweep is a safety net behind it.
        RecoveryTimer(Notices);
        return;
    }
    std::lock_guard g(pSendListLock);
    for (TSlideWindowPack* pack : pSendList)
        if (IfPackTimeout(pack, now)) doSendPack(pack);
}

void TSlideWindow::CountSendSpeed(uint32_t AGUID, uint32_t ATaskID, bool Finished,
                                  TSendNotices& Notices) {
    if (!SuperP2P->OnSendProgress) return;
    TSendNotice n;
    n.Kind = TSendNotice::TKind::Progress;
    n.GUID = AGUID;
    n.TaskID = ATaskID;
    uint32_t now = SuperP2P->Now();
    pEndTime = now;
    int64_t ByteCount = int64_t(ValidPackSumCount) * int64_t(PackDataSize);
    auto rate = [](int64_t bytes, uint32_t ms) {
        double seconds = ms == 0 ? 1.0 : ms / 1000.0;
        return uint32_t(std::llround(double(bytes) / seconds));
    };
    uint32_t average = rate(ByteCount, now - SendBeginTime);
    n.Value = average;
    n.Bytes = ByteCount;
    if (Finished && winStatus == TSlideWindowStatus::swsFinished) {
        n.Progress = 1.0f;
        n.Cycle = average;
    } else {
        n.Cycle = rate(int64_t(pValidPackCount) * int64_t(PackDataSize), pEndTime - pBeginTime);
        n.Progress = PackageCount ? float(ValidPackSumCount) / float(PackageCount) : 1.0f;
    }
    Notices.Add(n);
}

void TSlideWindow::SendBreak() {
    TPackageSplitMachine* m = pWaitSendPacks.get();
    SuperP2P->SendBreakCMD(destSockAddr, m->TargetAddr, m->PackType, CMD_SENDBREAK, GUID);
}

void TSlideWindow::Break() {
    if (IsEndState(winStatus)) return;
    // The peer is told later, by SweepOne or by writeBackPack at the next acknowledgement.
    winStatus = TSlideWindowStatus::swsBreak;
}

void TPackageSplitMachine::DropReadAhead() {
    FBlock.reset();
    FBlockLen = 0;
}

void TSlideWindow::DropInFlight() {
    std::lock_guard g(pSendListLock);
    pWaitSendPacks->DropReadAhead();
    std::vector<TSlideWindowPack*>().swap(pSendList);
    std::vector<TSlideWindowPack*>().swap(FSpare);
    SuperP2P->PackRecords().Give(FPacks);
    std::vector<std::unique_ptr<TSlideWindowPack>>().swap(FPacks);
    std::vector<TSendPackageIndex>().swap(sendPackStatus);
    FXmitFirst = FXmitLast = nullptr;
    FOutstanding = 0;
    std::vector<uint32_t>().swap(FResendQueue);
    FResendNext = 0;
}

size_t TSlideWindow::InFlight() const {
    return RoundTripTiming() ? FOutstanding : pSendList.size();
}

void TSlideWindow::SetRecv(uint32_t p) {
    sendPackStatus[p].Recv = true;
}

void TSlideWindow::writeBackPack(const TBackPackage& back, TSendNotices& Notices) {
    TSendManager* mgr = SuperP2P->SendManager();
    if (IsFree) return;
    if (winStatus == TSlideWindowStatus::swsBreak) SendBreak();
    if (IsEndState(winStatus)) {
        IsFree = true;
        mgr->SendFinishedOrTimeout(this, Notices);
        return;
    }
    LastBackTime = SuperP2P->Now();
    uint8_t cmd = back.packType.CMD == CMD_RELAY ? back.packType.RealPackType : back.packType.CMD;
    if (cmd == CMD_BACK) {
        uint32_t P = back.Position;
        if (P < 1 || P > PackageCount) return;
        {
            std::lock_guard g(pSendListLock);
            if (!sendPackStatus[P].Recv) {
                SetRecv(P);
                const bool roundTrip = RoundTripTiming();
                const uint32_t now = roundTrip ? SuperP2P->Now() : 0;
                if (roundTrip && sendPackStatus[P].Pack)
                    Delivered(sendPackStatus[P].Pack, true, now);
                if (P >= 5) {
                    for (uint32_t k = 1; k <= 4; ++k) {
                        if (back.NearPacks[k - 1] == 1 && !sendPackStatus[P - k].Recv) {
                            SetRecv(P - k);
                            ++ValidPackSumCount;
                            if (roundTrip && sendPackStatus[P - k].Pack)
                                Delivered(sendPackStatus[P - k].Pack, false, now);
                        }
                    }
                    // The round-trip timing leaves the packages reported missing to its loss
                    // detection, which waits out the reordering allowance first: two sending
                    // threads, or a switch, may reorder a few packages, and resending them at
                    // once would only give the receiver copies it has.
                    for (uint32_t k = 1; k <= 4 && !roundTrip; ++k) {
                        TSendPackageIndex& e = sendPackStatus[P - k];
                        if (back.NearPacks[k - 1] == 0 && !e.Recv && !e.AutoRecv && e.Pack) {
                            e.AutoRecv = true;
                            doSendPack(e.Pack);
                        }
                    }
                }
                ++ValidPackSumCount;
                if (ValidPackSumCount >= PackageCount) {
                    winStatus = TSlideWindowStatus::swsFinished;
                    sendPackStatus[0].Recv = true;
                }
            }
        }
        ProcessBack(P, Notices);
        if (IsEndState(winStatus)) {
            IsFree = true;
            mgr->SendFinishedOrTimeout(this, Notices);
        }
    } else if (cmd == CMD_FINISHED) {
        winStatus = TSlideWindowStatus::swsFinished;
        sendPackStatus[0].Recv = true;
        IsFree = true;
        mgr->SendFinishedOrTimeout(this, Notices);
    }
}

} // namespace ovx
