#pragma once
// The sending window of the round-trip timing, from a model of the path in the manner of BBR:
// the bottleneck's rate (the most packages delivered per second over the last rounds) and the
// least round trip (the path without queues). The window is about two of their products and
// packages are paced at the rate; random loss does not change the model, so it does not slow
// the sender, while a queue shows in the round trips and a fuller link in the delivery rate.
// Driven by transmissions, deliveries and `now` (microseconds); knows nothing of sockets.
#include <array>
#include <cstdint>

namespace ovx {

// What the model notes about a transmission, handed back when the package is delivered.
struct TDeliveryStamp {
    uint64_t SentAt = 0;      // us
    uint64_t Delivered = 0;   // packages delivered before it left
    uint64_t DeliveredAt = 0; // us of the latest of those deliveries
    uint64_t FirstSentAt = 0; // us the package of that delivery left
};

class TCongestionControl {
public:
    static constexpr uint32_t DefaultMaxWindow = 16384; // packages (about 16 MB of records)
    static constexpr uint32_t MinWindow = 4;
    static constexpr uint32_t InitialWindow = 16;

    enum class TMode { Startup, Drain, ProbeBandwidth, ProbeRtt };

    explicit TCongestionControl(uint32_t MaxWindow = DefaultMaxWindow);

    // A package leaves (first transmission or again); InFlight counts those sent and not yet
    // delivered before it.
    void OnSend(TDeliveryStamp& Stamp, uint64_t Now, uint32_t InFlight);
    // A package is known to have arrived; InFlight counts what is still out afterwards.
    void OnDelivered(const TDeliveryStamp& Stamp, uint64_t Now, uint32_t InFlight);
    // A round trip measured by a package acknowledged after its only transmission.
    void OnRttSample(uint64_t RttUs, uint64_t Now);
    // A package was found lost (on the link or at a full queue).
    void OnLost();
    // Nothing was heard for a whole retransmission time-out: the path may have changed.
    void OnTimeout(uint64_t Now);
    // The sender ran out of packages to send: rate samples until then say nothing of the
    // path's limit, only of the sender's.
    void OnAppLimited(uint32_t InFlight);

    uint32_t Window() const { return FWindow; }
    // Packages per second; the pacer spreads transmissions at this rate.
    double PacingRate() const { return FPacingRate; }
    // Packages per second, the bottleneck estimate (0 = none yet).
    double Bandwidth() const;
    uint64_t MinRtt() const { return FMinRtt; } // us, 0 before the first sample
    TMode Mode() const { return FMode; }
    uint32_t MaxWindow() const { return FMaxWindow; }

private:
    double Bdp() const; // packages
    void UpdateBandwidth(double Rate);
    void CheckFullPipe();
    // The round trips of this round so far sit well above the least: a queue is building
    // (the link is full), the more so with losses.
    bool QueueBuilt() const;
    // This round lost packages at a full queue or link, not at random.
    bool Overflowed() const;
    uint64_t RoundRise() const; // how far this round's least round trip sits above the least
    void UpdateMode(uint64_t Now, uint32_t InFlight);
    void UpdatePacing();
    void UpdateWindow(uint32_t InFlight);
    double PacingGain() const;
    double WindowGain() const;

    const uint32_t FMaxWindow;
    TMode FMode = TMode::Startup;
    uint32_t FWindow = InitialWindow;
    double FPacingRate = 0;

    // Delivery accounting for the rate samples.
    uint64_t FDelivered = 0;
    uint64_t FDeliveredAt = 0;
    uint64_t FFirstSentAt = 0;
    uint64_t FAppLimitedUntil = 0; // deliveries up to this one were sent with nothing left to send

    // Rounds: one ends when a package sent after the round began is delivered.
    uint64_t FRound = 0;
    uint64_t FNextRoundDelivered = 0;
    bool FRoundStart = false;

    // The bottleneck rate: the largest sample of each of the last rounds.
    static constexpr int BandwidthRounds = 10;
    std::array<double, BandwidthRounds> FRoundMax{};
    std::array<uint64_t, BandwidthRounds> FRoundOf{};

    uint64_t FMinRtt = 0, FMinRttAt = 0;
    // This round's least round trip and losses, and its deliveries so far.
    uint64_t FRoundMinRtt = 0;
    uint64_t FRoundLost = 0, FRoundDelivered = 0, FRoundSamples = 0;
    bool FMinRttExpired = false;

    // Startup ends when three rounds in a row raised the rate by less than a quarter.
    double FFullBandwidth = 0;
    int FFullRounds = 0;
    bool FFullPipe = false;

    // Probing: gains in turn, one least round trip each.
    int FCycleIndex = 0;
    uint64_t FCycleStart = 0;

    // The least round trip is measured again with a small window when it is old.
    uint64_t FProbeRttDone = 0;
    bool FProbeRttRoundDone = false;
    // A bound on the rate, set when a round lost packages with a queue standing (a full
    // queue overflows; random loss comes without one), raised a little each clean round.
    double FBandwidthLow = 0;
    void EndRound();
    double MaxBandwidth() const; // the largest sample of the last rounds
    // The window before a probe of the round trip or a time-out, given back after it.
    uint32_t FPriorWindow = 0;
    uint64_t FRestoreRound = 0;
};

} // namespace ovx
