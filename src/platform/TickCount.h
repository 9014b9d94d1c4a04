#pragma once
#include <cstdint>

namespace ovx {

// Milliseconds of a monotonic clock, cut to 32 bits: elapsed times are unsigned differences,
// so they survive the wrap.
uint32_t GetTickCount();

inline uint32_t TickElapsed(uint32_t since, uint32_t now) {
    return now - since;
}

} // namespace ovx
