#pragma once
// Spreads transmissions over time at a given rate: a bucket that fills at the rate and holds
// a small burst, so packages leave a few at a time (one batch of system calls) instead of a
// window at once. Driven by `now` in microseconds.
#include <cstdint>

namespace ovx {

class TPacer {
public:
    // Most packages that leave together: enough to fill a segmented send or two, few enough
    // that a switch's queue takes them.
    static constexpr uint32_t MaxBurst = 64;
    static constexpr uint32_t MinBurst = 4;

    // Packages per second; the burst follows the rate (about a millisecond's worth).
    void SetRate(double PackagesPerSecond);
    // Packages that may leave now.
    uint32_t Allowance(uint64_t Now);
    // Count packages that left (after Allowance for the same Now).
    void Sent(uint32_t Count);
    // When the next package may leave (Now when one may leave at once).
    uint64_t NextSendTime(uint64_t Now);
    double Rate() const { return FRate; }
    uint32_t Burst() const { return FBurst; }

private:
    void Refill(uint64_t Now);
    double FRate = 0;
    uint32_t FBurst = MinBurst;
    double FTokens = MinBurst;
    uint64_t FLast = 0;
    bool FStarted = false;
};

} // namespace ovx
