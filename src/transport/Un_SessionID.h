#pragma once
#include <cstdint>

namespace ovx {

// Starts the sequence at the current tick count.
void InitSessionID();
// Strictly increasing identifiers: the tick count, or the last value + 1 when the clock has
// not moved past it. Safe to call from several threads.
uint32_t NewSessionID();

} // namespace ovx
