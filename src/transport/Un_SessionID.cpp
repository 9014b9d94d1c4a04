/*
 * Draws identifiers from one atomic shared by all threads.
 */
#include "transport/Un_SessionID.h"

#include "platform/TickCount.h"

#include <atomic>

namespace ovx {

namespace {
std::atomic<uint32_t> LastSessionID{0};
}

void InitSessionID() {
    LastSessionID.store(GetTickCount());
}

uint32_t NewSessionID() {
    uint32_t last = LastSessionID.load();
    uint32_t next;
    do {
        uint32_t now = GetTickCount();
        // With last at 500 and the clock at 500 or 480, next is 501.
        next = last >= now ? last + 1 : now;
    } while (!LastSessionID.compare_exchange_weak(last, next));
    return next;
}

} // namespace ovx
