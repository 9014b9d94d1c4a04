#include "transport/Un_RoundTrip.h"

#include <algorithm>

namespace ovx {

void TRoundTrip::Sample(uint32_t Rtt) {
    if (!FMeasured) {
        FMeasured = true;
        FSrtt = Rtt;
        FRttVar = Rtt / 2;
        FMin = Rtt;
        return;
    }
    // Gains 1/4 and 1/8 in fixed point (times 8 and 4 kept in the low bits would be finer;
    // whole milliseconds are what the clock gives).
    const uint32_t diff = FSrtt > Rtt ? FSrtt - Rtt : Rtt - FSrtt;
    FRttVar = (3 * FRttVar + diff + 2) / 4;
    FSrtt = (7 * FSrtt + Rtt + 4) / 8;
    FMin = std::min(FMin, Rtt);
}

uint32_t TRoundTrip::Rto(uint32_t Backoff) const {
    // Well beyond a round trip, so that losses the acknowledgements reveal (after about one
    // round trip and the reordering allowance) and the tail probe (two) come first.
    uint64_t rto =
        FMeasured ? 3 * uint64_t(FSrtt) + std::max<uint32_t>(1, 4 * FRttVar) : InitialRto;
    rto = std::max<uint64_t>(rto, MinRto);
    rto <<= std::min<uint32_t>(Backoff, 16);
    return uint32_t(std::min<uint64_t>(rto, MaxRto));
}

uint32_t TRoundTrip::Probe() const {
    if (!FMeasured) return InitialRto / 2;
    // The variation counts: on a busy machine answers come late by far more than a round
    // trip, and a probe sent then is only a spurious retransmission.
    return std::max<uint32_t>(MinProbe, 2 * FSrtt + 4 * FRttVar + 1);
}

uint32_t TRoundTrip::ReorderAllowance() const {
    // Whole milliseconds: one tick may pass between a send and the check right after it, so
    // the allowance is at least two.
    return std::max<uint32_t>(2, FMin / 4);
}

bool TRoundTrip::Queueing() const {
    return FMeasured && FSrtt > 2 * FMin + 4;
}

} // namespace ovx
