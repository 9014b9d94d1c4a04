#pragma once
// What the sending side has to tell the application (progress, window size, the end of a
// message), noted while the window locks are held and raised once they are released: a
// handler may then send, or take a lock of its own that it also holds while sending, without
// a lock-order inversion against the transport's tables.
#include "transport/Un_PackProtocol.h"
#include "transport/Un_Stream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ovx {

class TP2PCore;
class TSlideWindow;

struct TSendNotice {
    enum class TKind : uint8_t { Progress, Resize, Finished, StreamFinished, Timeout, Break };
    TKind Kind = TKind::Progress;
    uint32_t GUID = 0;
    uint32_t TaskID = 0;
    TIpKey Dest;
    TStream* Data = nullptr; // owned by a window the notices keep until they are raised
    uint32_t Value = 0;      // elapsed ms at the end, new window size, or average rate
    uint32_t Cycle = 0;      // progress: the rate of the last cycle
    float Progress = 0;
    int64_t Bytes = 0;
};

class TSendNotices {
public:
    TSendNotices() = default;
    TSendNotices(const TSendNotices&) = delete;
    TSendNotices& operator=(const TSendNotices&) = delete;
    ~TSendNotices();

    void Add(const TSendNotice& n) { FNotices.push_back(n); }
    // An ended window whose stream an end notice refers to: released after the notices.
    void Keep(std::unique_ptr<TSlideWindow> Window);
    bool Empty() const { return FNotices.empty() && FKept.empty(); }
    // Raises the notices in the order they were noted, then releases the kept windows. Call
    // with no transport lock held.
    void Raise(TP2PCore* Core);

private:
    std::vector<TSendNotice> FNotices;
    std::vector<std::unique_ptr<TSlideWindow>> FKept;
};

} // namespace ovx
