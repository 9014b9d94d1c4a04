#pragma once
// Spare records of packages in flight, shared by the sending windows of one component. A
// window is made on the thread that sends and released on the thread that delivers its last
// acknowledgement; handing its records back here, rather than to the allocator, spares a
// kilobyte allocation per package of every short message (the allocator serves such
// cross-thread frees slowly).
#include "transport/Un_Congestion.h"
#include "transport/Un_PackProtocol.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ovx {

// One package in flight, kept in its wire form.
struct TSlideWindowPack {
    uint32_t startTime = 0;
    uint32_t sendCount = 0;
    uint32_t xmitSeq = 0; // the window's transmission count at its last transmission
    uint32_t Position = 0;
    // Round-trip timing: the rate model's note of the last transmission, and the place in
    // the window's list of transmissions in the order they left (off it while queued to be
    // sent again).
    TDeliveryStamp Stamp;
    TSlideWindowPack* XmitPrev = nullptr;
    TSlideWindowPack* XmitNext = nullptr;
    bool Linked = false;
    bool Queued = false;
    uint16_t WireLen = 0;
    uint8_t Wire[MaxDataPackSize];
};

class TPackRecordPool {
public:
    explicit TPackRecordPool(size_t MaxSpare = 256) : FMaxSpare(MaxSpare) {}
    TPackRecordPool(const TPackRecordPool&) = delete;
    TPackRecordPool& operator=(const TPackRecordPool&) = delete;

    // A spare record, or a new one when none is spare.
    std::unique_ptr<TSlideWindowPack> Take();
    // Keeps the records up to the limit of spares and releases the rest; Records is emptied.
    void Give(std::vector<std::unique_ptr<TSlideWindowPack>>& Records);
    size_t SpareCount();

private:
    const size_t FMaxSpare;
    std::mutex FLock;
    std::vector<std::unique_ptr<TSlideWindowPack>> FSpare;
};

} // namespace ovx
