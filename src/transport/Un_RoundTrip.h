#pragma once
// The round-trip estimate of a sending window (smoothed time and its variation, in the manner
// of RFC 6298, in milliseconds) and the waits derived from it: the retransmission time-out,
// the tail probe and the reordering allowance of loss detection.
#include <cstdint>

namespace ovx {

class TRoundTrip {
public:
    // A floor that loopback and LAN round trips (well under a millisecond) do not reach, but
    // that a busy receiver's scheduling delays rarely pass.
    static constexpr uint32_t MinRto = 50;
    // The longest wait between two transmissions of a package, whatever the back-off.
    static constexpr uint32_t MaxRto = 3000;
    // Before the first measurement.
    static constexpr uint32_t InitialRto = 500;
    static constexpr uint32_t MinProbe = 10;

    void Sample(uint32_t Rtt);
    bool Measured() const { return FMeasured; }
    uint32_t Smoothed() const { return FSrtt; }
    uint32_t Variation() const { return FRttVar; }
    // Least round trip seen (the path without queues).
    uint32_t Least() const { return FMin; }
    // The time-out after Backoff doublings, within MinRto..MaxRto.
    uint32_t Rto(uint32_t Backoff) const;
    // How long the tail of a message may go unacknowledged before one package is sent again
    // to draw an acknowledgement: about two round trips, less than the time-out.
    uint32_t Probe() const;
    // How much later than its round trip a package may be acknowledged before a package sent
    // after it being acknowledged first counts as its loss.
    uint32_t ReorderAllowance() const;
    // True when the last samples sit well above the least one: a queue is building somewhere,
    // so a loss now is taken as congestion rather than as random loss on the link.
    bool Queueing() const;

private:
    bool FMeasured = false;
    uint32_t FSrtt = 0, FRttVar = 0, FMin = 0;
};

} // namespace ovx
