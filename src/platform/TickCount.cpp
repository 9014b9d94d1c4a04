/*
 * Reads the monotonic clock in 64-bit milliseconds, dropping fractions, before the cut to 32.
 */
#include "platform/TickCount.h"

#include <time.h>

namespace ovx {

uint32_t GetTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

} // namespace ovx
