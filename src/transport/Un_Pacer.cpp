/*
 * Credit in packages grows with elapsed time whenever a caller asks, and Sent deducts it, below
 * zero if need be, so overshoot delays later packages.
 */
#include "transport/Un_Pacer.h"

#include <algorithm>
#include <cmath>

namespace ovx {

void TPacer::SetRate(double PackagesPerSecond) {
    FRate = std::max(PackagesPerSecond, 1.0);
    // 20000 per second gives a burst of 20; 1000 gives 1, raised to 4.
    FBurst = uint32_t(std::clamp(FRate / 1000.0, double(MinBurst), double(MaxBurst)));
    FTokens = std::min(FTokens, double(FBurst));
}

void TPacer::Refill(uint64_t Now) {
    if (!FStarted) {
        FStarted = true;
        FLast = Now;
        FTokens = FBurst;
        return;
    }
    // A clock that stepped back would wrap the unsigned difference into a huge credit.
    if (Now <= FLast) return;
    FTokens = std::min(double(FBurst), FTokens + double(Now - FLast) * FRate / 1e6);
    FLast = Now;
}

uint32_t TPacer::Allowance(uint64_t Now) {
    Refill(Now);
    return FTokens >= 1 ? uint32_t(FTokens) : 0;
}

void TPacer::Sent(uint32_t Count) {
    // A package sent beyond the allowance (a probe, a time-out) is owed by the next ones.
    FTokens = std::max(FTokens - double(Count), -double(FBurst));
}

uint64_t TPacer::NextSendTime(uint64_t Now) {
    Refill(Now);
    if (FTokens >= 1) return Now;
    // At 1000 per second with -1 tokens, two are missing: 2000 microseconds.
    return Now + uint64_t(std::ceil((1 - FTokens) * 1e6 / FRate));
}

} // namespace ovx
