#include "transport/Un_Congestion.h"

#include <algorithm>

namespace ovx {

namespace {
// Startup's pace: twice the rate delivered, so the rate doubles each round while the link has
// room (the 2 / ln 2 of the textbook overshoots a virtual switch's buffers by more).
constexpr double HighGain = 2.0;
constexpr double SteadyWindowGain = 2.0;
// Probing for more: a quarter more for one round trip, then a quarter less to drain what
// that queued, then six at the estimate.
constexpr double CycleGains[] = {1.25, 0.75, 1, 1, 1, 1, 1, 1};
constexpr int CycleLength = int(sizeof CycleGains / sizeof CycleGains[0]);
constexpr uint64_t MinRttLifetime = 10'000'000; // us
constexpr uint64_t ProbeRttTime = 200'000;      // us
// Before the first round trip is measured.
constexpr uint64_t AssumedRtt = 1000; // us
} // namespace

TCongestionControl::TCongestionControl(uint32_t MaxWindow)
    : FMaxWindow(std::max(MaxWindow, MinWindow)) {
    FWindow = std::min(InitialWindow, FMaxWindow);
    FPacingRate = HighGain * double(FWindow) * 1e6 / double(AssumedRtt);
}

double TCongestionControl::Bandwidth() const {
    const double best = MaxBandwidth();
    return FBandwidthLow > 0 ? std::min(best, FBandwidthLow) : best;
}

double TCongestionControl::MaxBandwidth() const {
    double best = 0;
    for (int i = 0; i < BandwidthRounds; ++i)
        if (FRound - FRoundOf[size_t(i)] < uint64_t(BandwidthRounds))
            best = std::max(best, FRoundMax[size_t(i)]);
    return best;
}

double TCongestionControl::Bdp() const {
    return Bandwidth() * double(FMinRtt ? FMinRtt : AssumedRtt) / 1e6;
}

double TCongestionControl::PacingGain() const {
    switch (FMode) {
    case TMode::Startup:
        return HighGain;
    case TMode::Drain:
        return 1 / HighGain;
    case TMode::ProbeBandwidth:
        return CycleGains[FCycleIndex];
    case TMode::ProbeRtt:
        return 1;
    }
    return 1;
}

double TCongestionControl::WindowGain() const {
    switch (FMode) {
    // Twice the product while starting too: the pace finds the rate, and a larger window
    // would only stand in a queue that a shallow switch drops from.
    case TMode::Startup:
    case TMode::Drain:
    case TMode::ProbeBandwidth:
        return SteadyWindowGain;
    case TMode::ProbeRtt:
        return 1;
    }
    return SteadyWindowGain;
}

void TCongestionControl::OnSend(TDeliveryStamp& Stamp, uint64_t Now, uint32_t InFlight) {
    // After a pause the next rate sample starts from now, not from the last delivery.
    if (InFlight == 0) FDeliveredAt = FFirstSentAt = Now;
    Stamp.SentAt = Now;
    Stamp.Delivered = FDelivered;
    Stamp.DeliveredAt = FDeliveredAt;
    Stamp.FirstSentAt = FFirstSentAt;
}

void TCongestionControl::OnAppLimited(uint32_t InFlight) {
    FAppLimitedUntil = std::max<uint64_t>(FDelivered + InFlight, 1);
}

void TCongestionControl::OnLost() {
    ++FRoundLost;
}

void TCongestionControl::OnRttSample(uint64_t RttUs, uint64_t Now) {
    RttUs = std::max<uint64_t>(RttUs, 1);
    if (FRoundMinRtt == 0 || RttUs < FRoundMinRtt) FRoundMinRtt = RttUs;
    // Startup ends as soon as the round's first samples show a queue: the rate estimate is
    // the link's by then, and a round more of doubling would only overflow the queue.
    if (FMode == TMode::Startup && !FFullPipe && ++FRoundSamples >= 8 && QueueBuilt())
        FFullPipe = true;
    const bool expired = FMinRtt != 0 && Now - FMinRttAt > MinRttLifetime;
    if (FMinRtt == 0 || RttUs <= FMinRtt || expired) {
        FMinRtt = RttUs;
        FMinRttAt = Now;
    }
    if (expired) FMinRttExpired = true;
}

void TCongestionControl::UpdateBandwidth(double Rate) {
    const size_t slot = size_t(FRound % BandwidthRounds);
    if (FRoundOf[slot] != FRound || FRoundMax[slot] == 0) {
        FRoundOf[slot] = FRound;
        FRoundMax[slot] = Rate;
    } else {
        FRoundMax[slot] = std::max(FRoundMax[slot], Rate);
    }
}

void TCongestionControl::OnDelivered(const TDeliveryStamp& Stamp, uint64_t Now, uint32_t InFlight) {
    ++FDelivered;
    FDeliveredAt = Now;
    FFirstSentAt = Stamp.SentAt;
    FRoundStart = false;
    ++FRoundDelivered;
    if (Stamp.Delivered >= FNextRoundDelivered) {
        EndRound();
        FNextRoundDelivered = FDelivered;
        ++FRound;
        FRoundStart = true;
        FRoundMinRtt = 0;
        FRoundLost = FRoundDelivered = FRoundSamples = 0;
    }
    const bool appLimited = FAppLimitedUntil != 0 && FDelivered <= FAppLimitedUntil;
    if (FAppLimitedUntil != 0 && FDelivered > FAppLimitedUntil) FAppLimitedUntil = 0;

    // The rate over the span this package's flight covers; the longer of the sending and the
    // acknowledging span, so acknowledgements that bunch up do not pass for a faster link.
    // A span shorter than a round trip is too short to tell.
    const uint64_t sendSpan = Stamp.SentAt - Stamp.FirstSentAt;
    const uint64_t ackSpan = Now - Stamp.DeliveredAt;
    const uint64_t span = std::max(sendSpan, ackSpan);
    if (span > 0 && (FMinRtt == 0 || span >= FMinRtt) && FDelivered > Stamp.Delivered) {
        const double rate = double(FDelivered - Stamp.Delivered) * 1e6 / double(span);
        if (!appLimited || rate >= MaxBandwidth()) UpdateBandwidth(rate);
    }
    if (!appLimited) CheckFullPipe();
    UpdateMode(Now, InFlight);
    UpdatePacing();
    UpdateWindow(InFlight);
}

void TCongestionControl::EndRound() {
    if (Overflowed()) {
        // The path is full at this pace: slow down by as much as TCP does on a loss, so a
        // TCP flow that filled the queue keeps its share, and come back by a twentieth each
        // clean round. Random loss comes without a queue and changes nothing.
        FBandwidthLow = std::max(0.7 * Bandwidth(), 1.0);
        FFullPipe = true;
        return;
    }
    if (FBandwidthLow == 0) return;
    FBandwidthLow *= 1.05;
    if (FBandwidthLow >= MaxBandwidth()) FBandwidthLow = 0;
}

uint64_t TCongestionControl::RoundRise() const {
    return FMinRtt != 0 && FRoundMinRtt > FMinRtt ? FRoundMinRtt - FMinRtt : 0;
}

bool TCongestionControl::Overflowed() const {
    if (FRoundLost < 8) return false;
    // A tenth lost is no random loss of a usable link: something on the path is full (a
    // delay line overflows without any queueing delay).
    if (FRoundLost * 10 > FRoundDelivered) return true;
    // Fewer losses with a queue standing: it overflowed. Random loss comes without one.
    return FRoundLost * 100 > FRoundDelivered &&
           RoundRise() >= std::max<uint64_t>(FMinRtt / 16, 500);
}

bool TCongestionControl::QueueBuilt() const {
    if (FMinRtt == 0 || FRoundMinRtt == 0 || FRound < 2) return false;
    // Whole milliseconds of scheduling noise on a busy machine are not a queue.
    return RoundRise() >= std::max<uint64_t>(FMinRtt / 4, 2000) || Overflowed();
}

void TCongestionControl::CheckFullPipe() {
    if (FFullPipe || !FRoundStart) return;
    const double bw = MaxBandwidth();
    if (bw >= FFullBandwidth * 1.25) {
        FFullBandwidth = bw;
        FFullRounds = 0;
        return;
    }
    if (++FFullRounds >= 3) FFullPipe = true;
}

void TCongestionControl::UpdateMode(uint64_t Now, uint32_t InFlight) {
    auto enterProbeBandwidth = [&] {
        FMode = TMode::ProbeBandwidth;
        // Any phase but the draining one, so flows that start together do not probe together.
        FCycleIndex = int(FDelivered % (CycleLength - 1));
        if (FCycleIndex >= 1) ++FCycleIndex;
        FCycleStart = Now;
    };
    if (FMode == TMode::Startup && FFullPipe) FMode = TMode::Drain;
    if (FMode == TMode::Drain && double(InFlight) <= Bdp()) enterProbeBandwidth();
    if (FMode == TMode::ProbeBandwidth) {
        const uint64_t phase = FMinRtt ? FMinRtt : AssumedRtt;
        const bool elapsed = Now - FCycleStart > phase;
        const bool drained = CycleGains[FCycleIndex] < 1 && double(InFlight) <= Bdp();
        if (elapsed || drained) {
            FCycleIndex = (FCycleIndex + 1) % CycleLength;
            FCycleStart = Now;
        }
    }
    if (FMinRttExpired) {
        FMinRttExpired = false;
        if (FMode != TMode::ProbeRtt) {
            FPriorWindow = std::max(FPriorWindow, FWindow);
            FMode = TMode::ProbeRtt;
            FProbeRttDone = 0;
        }
    }
    if (FMode == TMode::ProbeRtt) {
        if (FProbeRttDone == 0 && InFlight <= MinWindow) {
            FProbeRttDone = Now + ProbeRttTime;
            FProbeRttRoundDone = false;
            FNextRoundDelivered = FDelivered;
        } else if (FProbeRttDone != 0) {
            if (FRoundStart) FProbeRttRoundDone = true;
            if (FProbeRttRoundDone && Now >= FProbeRttDone) {
                FMinRttAt = Now;
                FWindow = std::max(FWindow, FPriorWindow);
                FPriorWindow = 0;
                if (FFullPipe)
                    enterProbeBandwidth();
                else
                    FMode = TMode::Startup;
            }
        }
    }
}

void TCongestionControl::UpdatePacing() {
    const double bw = Bandwidth();
    double rate = bw > 0
                      ? PacingGain() * bw
                      : HighGain * double(FWindow) * 1e6 / double(FMinRtt ? FMinRtt : AssumedRtt);
    // Until the link is full the rate only rises: early samples undercount it.
    if (!FFullPipe) rate = std::max(rate, FPacingRate);
    // Never slower than the least window per round trip: a rate sample spoilt by a silence
    // must not leave the sender crawling.
    const double floor =
        double(MinWindow) * 1e6 / double(std::max<uint64_t>(FMinRtt ? FMinRtt : AssumedRtt, 1));
    FPacingRate = std::max(rate, floor);
}

void TCongestionControl::UpdateWindow(uint32_t InFlight) {
    (void)InFlight;
    const double bw = Bandwidth();
    // A few bursts of the pacer on top, so the window never starves the pacer when the round
    // trip is tiny (loopback) or acknowledgements come in bunches.
    const double quantum = std::clamp(FPacingRate / 1000.0, 2.0, 32.0);
    const double target = WindowGain() * Bdp() + 3 * quantum;
    if (bw == 0) {
        ++FWindow; // no model yet: double every round trip
    } else if (FFullPipe) {
        FWindow = uint32_t(std::min<double>(FWindow + 1.0, target));
    } else if (double(FWindow) < target || FDelivered < InitialWindow) {
        ++FWindow;
    }
    if (FPriorWindow != 0 && FMode != TMode::ProbeRtt && FRound >= FRestoreRound) {
        FWindow = std::max(FWindow, FPriorWindow);
        FPriorWindow = 0;
    }
    if (FMode == TMode::ProbeRtt) FWindow = std::min(FWindow, MinWindow);
    FWindow = std::clamp(FWindow, MinWindow, FMaxWindow);
}

void TCongestionControl::OnTimeout(uint64_t Now) {
    // What is sent from now on measures the path from now: a rate over the silence before
    // would pass for a path of a few packages a second.
    FDeliveredAt = FFirstSentAt = Now;
    // Start over small, but the path's model is kept: once a round trip has gone through
    // again the window comes back (a time-out on a busy machine is often only late answers).
    if (FMode != TMode::ProbeRtt) FPriorWindow = std::max(FPriorWindow, FWindow);
    FRestoreRound = FRound + 1;
    FWindow = MinWindow;
}

} // namespace ovx
