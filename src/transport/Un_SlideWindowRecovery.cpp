// The round-trip timing of a sending window: loss found from the order in which packages are
// acknowledged (in the manner of RACK, RFC 8985), a retransmission time-out from measured
// round trips with back-off, a probe of the tail of a message, and a window and a pace from
// the model of the path (TCongestionControl, TPacer). Transmissions are kept in the order
// they left, so each acknowledgement looks only at the front of the list.
#include "transport/Un_P2PCore.h"
#include "transport/Un_SlideWindow.h"

#include <algorithm>

namespace ovx {

namespace {
// a comes before b on the wrapping millisecond clock.
bool Before(uint32_t a, uint32_t b) {
    return int32_t(a - b) < 0;
}
} // namespace

bool TSlideWindow::RoundTripTiming() const {
    return FTiming == TSendTiming::stRoundTrip;
}

void TSlideWindow::LinkLast(TSlideWindowPack* p) {
    p->XmitPrev = FXmitLast;
    p->XmitNext = nullptr;
    (FXmitLast ? FXmitLast->XmitNext : FXmitFirst) = p;
    FXmitLast = p;
    p->Linked = true;
}

void TSlideWindow::Unlink(TSlideWindowPack* p) {
    if (!p->Linked) return;
    (p->XmitPrev ? p->XmitPrev->XmitNext : FXmitFirst) = p->XmitNext;
    (p->XmitNext ? p->XmitNext->XmitPrev : FXmitLast) = p->XmitPrev;
    p->XmitPrev = p->XmitNext = nullptr;
    p->Linked = false;
}

void TSlideWindow::QueueResend(TSlideWindowPack* p) {
    if (p->Queued) return;
    FCc.OnLost();
    Unlink(p);
    p->Queued = true;
    FResendQueue.push_back(p->Position);
}

void TSlideWindow::Delivered(TSlideWindowPack* p, bool Sample, uint32_t now) {
    const uint32_t rtt = now - p->startTime;
    // An acknowledgement of a resent package may answer an earlier transmission; one that
    // comes well sooner than the round trips seen does, and neither measures nor orders
    // anything. Nor does a resent package another acknowledgement reports held: it may be
    // the first copy that arrived. Taking such an answer for the last transmission would
    // make every package sent before it look lost.
    const bool plain = p->sendCount == 1;
    const bool answersLast =
        plain ||
        (Sample && (!FRtt.Measured() || rtt >= std::max(FRtt.Least(), FRtt.Smoothed() / 2)));
    if (Sample && plain) FRtt.Sample(rtt);
    if (answersLast && int32_t(p->xmitSeq - FRackXmit) > 0) {
        FRackXmit = p->xmitSeq;
        FRackRtt = rtt;
    }
    // A package got through on its first transmission: the back-off starts over (one that
    // needed resending may answer an earlier transmission and proves nothing about the path).
    if (plain) FBackoff = 0;
    FProbeOut = false;

    const uint64_t us = SuperP2P->NowMicros();
    if (Sample && plain) FCc.OnRttSample(us - p->Stamp.SentAt, us);
    Unlink(p);
    p->Queued = false;
    if (FOutstanding > 0) --FOutstanding;
    FCc.OnDelivered(p->Stamp, us, FOutstanding);
    pSize = FCc.Window();
    // The record serves the next package at once.
    sendPackStatus[p->Position].Pack = nullptr;
    ReleasePack(p);
}

void TSlideWindow::DetectLosses(uint32_t now) {
    const uint32_t wait = FRackRtt + FRtt.ReorderAllowance();
    for (TSlideWindowPack* p = FXmitFirst; p;) {
        TSlideWindowPack* next = p->XmitNext;
        // Everything from here on left after the latest transmission known to have arrived.
        if (int32_t(p->xmitSeq - FRackXmit) >= 0) break;
        const uint32_t due = p->startTime + wait;
        if (Before(now, due)) {
            // Later transmissions are due later still.
            SuperP2P->ArmRecovery(due);
            break;
        }
        QueueResend(p);
        p = next;
    }
}

bool TSlideWindow::WaitsForPacer() const {
    return ResendWaiting() || (FOutstanding < pSize && pLastSendPackPosition < PackageCount);
}

int TSlideWindow::FillPaced() {
    if (sendPackStatus.empty()) return 0;
    const uint64_t us = SuperP2P->NowMicros();
    FPacer.SetRate(FCc.PacingRate());
    uint32_t allow = FPacer.Allowance(us);
    int sent = 0;
    while (allow > 0 && ResendWaiting()) {
        const uint32_t pos = FResendQueue[FResendNext++];
        TSendPackageIndex& e = sendPackStatus[pos];
        if (e.Recv || !e.Pack || !e.Pack->Queued) continue;
        e.Pack->Queued = false;
        doSendPack(e.Pack);
        --allow;
        ++sent;
    }
    while (allow > 0 && FOutstanding < pSize && pLastSendPackPosition < PackageCount) {
        ++pLastSendPackPosition;
        TSlideWindowPack* pack = NewPack();
        pack->Position = pLastSendPackPosition;
        pack->Queued = false;
        pack->WireLen = uint16_t(pWaitSendPacks->readPackage(pLastSendPackPosition, pack->Wire));
        sendPackStatus[pLastSendPackPosition].Pack = pack;
        doSendPack(pack);
        ++FOutstanding;
        --allow;
        ++sent;
    }
    if (!ResendWaiting()) {
        FResendQueue.clear();
        FResendNext = 0;
    }
    if (pLastSendPackPosition >= PackageCount && !ResendWaiting()) FCc.OnAppLimited(FOutstanding);
    if (WaitsForPacer()) {
        const uint64_t at = FPacer.NextSendTime(us);
        SuperP2P->ArmPacing(at);
        SuperP2P->ArmRecovery(SuperP2P->Now() +
                              uint32_t(std::max<uint64_t>(1, (at - us + 999) / 1000)));
    }
    return sent;
}

void TSlideWindow::ArmNext(uint32_t now) {
    bool any = FXmitFirst != nullptr;
    uint32_t at = any ? FXmitFirst->startTime + FRtt.Rto(FBackoff) : 0;
    if (any && !FProbeOut && FOutstanding > 1) {
        const uint32_t last = Before(LastBackTime, FLastSendTime) ? FLastSendTime : LastBackTime;
        const uint32_t probe = last + FRtt.Probe();
        if (Before(probe, at)) at = probe;
    }
    if (WaitsForPacer()) {
        const uint64_t us = SuperP2P->NowMicros();
        const uint32_t paced =
            now + uint32_t(std::max<uint64_t>(1, (FPacer.NextSendTime(us) - us + 999) / 1000));
        if (!any || Before(paced, at)) at = paced;
        any = true;
    }
    if (!any) return;
    if (!Before(now, at)) at = now + 1;
    SuperP2P->ArmRecovery(at);
}

void TSlideWindow::RecoveryTimer(TSendNotices& Notices) {
    if (IsEndState(winStatus) || IsFree || winStatus == TSlideWindowStatus::swsFirstCycle) return;
    std::lock_guard g(pSendListLock);
    if (sendPackStatus.empty()) return;
    const uint32_t now = SuperP2P->Now();
    DetectLosses(now);
    const uint32_t rto = FRtt.Rto(FBackoff);
    bool timedOut = false;
    for (TSlideWindowPack* p = FXmitFirst; p;) {
        TSlideWindowPack* next = p->XmitNext;
        if (Before(now, p->startTime + rto)) break; // the rest left later
        TraceResend(p);
        QueueResend(p);
        timedOut = true;
        p = next;
    }
    if (timedOut) {
        // Nothing heard for a whole time-out: wait twice as long next time (up to the longest
        // wait), and start the window over, as a path that went quiet may be congested.
        if (FRtt.Rto(FBackoff) < TRoundTrip::MaxRto) ++FBackoff;
        FCc.OnTimeout(SuperP2P->NowMicros());
        pSize = FCc.Window();
        // No probe until something is heard again: the time-out has just resent the tail.
        FProbeOut = true;
    }
    FillPaced();
    if (!timedOut && !FProbeOut && FOutstanding > 1 && FXmitLast) {
        // With one package in flight a probe would only be an early time-out: it is left to
        // the time-out.
        const uint32_t last = Before(LastBackTime, FLastSendTime) ? FLastSendTime : LastBackTime;
        if (!Before(now, last + FRtt.Probe())) {
            // The tail of the message went unanswered: the latest transmission goes again, so
            // its acknowledgement shows which earlier ones are missing.
            doSendPack(FXmitLast);
            FProbeOut = true;
        }
    }
    ArmNext(now);
    ReportSize(Notices);
}

void TSlideWindow::ReportSize(TSendNotices& Notices) {
    if (pSize == FReportedSize || !SuperP2P->OnResizeSlideWindow) return;
    FReportedSize = pSize;
    TSendNotice n;
    n.Kind = TSendNotice::TKind::Resize;
    n.Value = pSize;
    Notices.Add(n);
}

void TSendManager::RememberPath(const TSlideWindow* w) {
    if (!w->RoundTrip().Measured()) return;
    // A bound on peers remembered; forgetting them all costs only one first estimate each.
    if (FPaths.size() >= 4096) FPaths.clear();
    FPaths[(uint64_t(w->destSockAddr.Ip) << 16) | w->destSockAddr.Port] = w->RoundTrip();
}

void TSendManager::RecoveryTick() {
    TSendNotices notices;
    {
        std::lock_guard g(SuperP2P->SlideWindowLock);
        if (!SuperP2P->SlideWindowList) return;
        TIntHashList& list = *SuperP2P->SlideWindowList;
        uint32_t key;
        void* value;
        list.StartEnum();
        while (list.EnumValue(key, value))
            static_cast<TSlideWindow*>(value)->RecoveryTimer(notices);
        for (TSlideWindow* w : SuperP2P->ShadowWindows)
            w->RecoveryTimer(notices);
    }
    notices.Raise(SuperP2P);
}

} // namespace ovx
