#pragma once
// What an endpoint lets its peers make it hold for incomplete incoming messages: how many
// messages per source address and in total, and how many bytes of messages kept in memory.
// Beyond that a first package is refused before anything is made for it, so a flood of first
// packages or of huge announced sizes costs neither memory nor the service of other peers.
#include "transport/Un_PackProtocol.h"

#include <cstdint>
#include <unordered_map>

namespace ovx {

struct TReceiveLimits {
    // Incomplete messages at once, from one source address and from all.
    uint32_t RequestsPerSource = 64;
    uint32_t Requests = 4096;
    // Announced sizes of incomplete messages held in memory, from one source and from all.
    uint64_t MemoryPerSource = 128ull << 20;
    uint64_t Memory = 256ull << 20;
    // Delivered messages are remembered this long (and at most this many), so late copies of
    // their packages are acknowledged again instead of starting them anew. Longer than a
    // sender keeps retransmitting after its last acknowledgement (its time-out, 20 s).
    uint32_t FinishedKeepMs = 30000;
    uint32_t FinishedMax = 65536;
};

// The current use against the limits; not locked (the session manager's lock guards it).
class TReceiveAccounts {
public:
    void SetLimits(const TReceiveLimits& Limits) { FLimits = Limits; }
    const TReceiveLimits& Limits() const { return FLimits; }

    bool MayStart(const TIpKey& Source) const;
    bool MayHold(const TIpKey& Source, uint64_t Bytes) const;
    void Started(const TIpKey& Source);
    void Ended(const TIpKey& Source);
    void Held(const TIpKey& Source, uint64_t Bytes);
    void Freed(const TIpKey& Source, uint64_t Bytes);

    uint32_t Requests() const { return FRequests; }
    uint64_t HeldBytes() const { return FBytes; }

private:
    struct TUse {
        uint32_t Requests = 0;
        uint64_t Bytes = 0;
    };
    static uint64_t KeyOf(const TIpKey& k) { return (uint64_t(k.Ip) << 16) | k.Port; }
    const TUse* Find(const TIpKey& Source) const;
    void Tidy(const TIpKey& Source);

    TReceiveLimits FLimits;
    std::unordered_map<uint64_t, TUse> FBySource;
    uint32_t FRequests = 0;
    uint64_t FBytes = 0;
};

} // namespace ovx
