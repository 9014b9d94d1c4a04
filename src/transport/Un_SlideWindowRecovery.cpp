// The round-trip timing of a sending window: loss found from the order in which packages are
// acknowledged (in the manner of RACK, RFC 8985), a retransmission time-out from measured
// round trips with back-off, a probe of the tail of a message, and a window that shrinks
// only when a loss comes with a queue.
#include "transport/Un_P2PCore.h"
#include "transport/Un_SlideWindow.h"

#include <algorithm>

namespace ovx {

namespace {
// a comes before b on the wrapping millisecond clock.
bool Before(uint32_t a, uint32_t b) {
    return int32_t(a - b) < 0;
}
constexpr uint32_t MaxWindow = 128, MinWindow = 4;
} // namespace

bool TSlideWindow::RoundTripTiming() const {
    return FTiming == TSendTiming::stRoundTrip;
}

void TSlideWindow::Delivered(TSlideWindowPack* p, bool Sample, uint32_t now) {
    const uint32_t rtt = now - p->startTime;
    // An acknowledgement of a resent package may answer the first transmission; one that
    // comes sooner than any round trip seen does, and neither measures nor orders anything.
    const bool plain = p->sendCount == 1;
    const bool answersLast = plain || !FRtt.Measured() || rtt >= FRtt.Least();
    if (Sample && plain) FRtt.Sample(rtt);
    if (answersLast && int32_t(p->xmitSeq - FRackXmit) > 0) {
        FRackXmit = p->xmitSeq;
        FRackRtt = rtt;
    }
    // A package got through on its first transmission: the back-off starts over (one that
    // needed resending may answer an earlier transmission and proves nothing about the path).
    if (plain) FBackoff = 0;
    FProbeOut = false;
    if (pSize < FSsthresh) {
        ++pSize;
    } else if (++FAckCredit >= pSize) {
        FAckCredit = 0;
        ++pSize;
    }
    pSize = std::min(pSize, MaxWindow);
}

void TSlideWindow::Lost(const TSlideWindowPack* p) {
    // One shrink per round of losses, and only when the round trips show a queue: random loss
    // on the link is repaired without slowing down.
    if (int32_t(p->xmitSeq - FRecoveryEnd) <= 0 || !FRtt.Queueing()) return;
    FRecoveryEnd = FXmitCount;
    FSsthresh = std::max(MinWindow, pSize * 7 / 10);
    pSize = FSsthresh;
    FAckCredit = 0;
}

void TSlideWindow::DetectLosses(uint32_t now) {
    const uint32_t wait = FRackRtt + FRtt.ReorderAllowance();
    bool pending = false;
    uint32_t pendingAt = 0;
    for (TSlideWindowPack* p : pSendList) {
        if (sendPackStatus[p->Position].Recv) continue;
        if (int32_t(p->xmitSeq - FRackXmit) >= 0) {
            // In position order a first transmission sent after the latest one known to have
            // arrived is followed only by later ones.
            if (p->sendCount == 1) break;
            continue;
        }
        const uint32_t due = p->startTime + wait;
        if (!Before(now, due)) {
            Lost(p);
            doSendPack(p);
        } else if (!pending || Before(due, pendingAt)) {
            pending = true;
            pendingAt = due;
        }
    }
    if (pending) SuperP2P->ArmRecovery(pendingAt);
}

void TSlideWindow::ArmNext(uint32_t now) {
    const uint32_t rto = FRtt.Rto(FBackoff);
    bool any = false;
    uint32_t at = 0;
    for (TSlideWindowPack* p : pSendList) {
        if (sendPackStatus[p->Position].Recv) continue;
        const uint32_t due = p->startTime + rto;
        if (!any || Before(due, at)) at = due;
        any = true;
    }
    if (!any) return;
    if (!FProbeOut && Unacknowledged() > 1) {
        const uint32_t last = Before(LastBackTime, FLastSendTime) ? FLastSendTime : LastBackTime;
        const uint32_t probe = last + FRtt.Probe();
        if (Before(probe, at)) at = probe;
    }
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
    for (TSlideWindowPack* p : pSendList) {
        if (sendPackStatus[p->Position].Recv || Before(now, p->startTime + rto)) continue;
        TraceResend(p);
        doSendPack(p);
        timedOut = true;
    }
    if (timedOut) {
        // Nothing heard for a whole time-out: wait twice as long next time (up to the longest
        // wait), and halve the window, as a path that went quiet may be congested.
        if (FRtt.Rto(FBackoff) < TRoundTrip::MaxRto) ++FBackoff;
        FSsthresh = std::max(MinWindow, pSize / 2);
        pSize = FSsthresh;
        FAckCredit = 0;
        FRecoveryEnd = FXmitCount;
        // No probe until something is heard again: the time-out has just resent the tail.
        FProbeOut = true;
    } else if (!FProbeOut && Unacknowledged() > 1) {
        // With one package in flight a probe would only be an early time-out: it is left to
        // the time-out.
        const uint32_t last = Before(LastBackTime, FLastSendTime) ? FLastSendTime : LastBackTime;
        if (!Before(now, last + FRtt.Probe())) {
            // The tail of the message went unanswered: the newest package in flight goes
            // again, so its acknowledgement shows which earlier ones are missing.
            for (auto it = pSendList.rbegin(); it != pSendList.rend(); ++it) {
                if (sendPackStatus[(*it)->Position].Recv) continue;
                doSendPack(*it);
                FProbeOut = true;
                break;
            }
        }
    }
    ArmNext(now);
    ReportSize(Notices);
}

size_t TSlideWindow::Unacknowledged() const {
    size_t n = 0;
    for (const TSlideWindowPack* p : pSendList)
        n += !sendPackStatus[p->Position].Recv;
    return n;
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
