#pragma once
// Messages delivered a short while ago, by source address and GUID. A sender whose last
// acknowledgements were lost keeps retransmitting; a copy of a package of a delivered message
// must be acknowledged again, not taken for the first package of a new message (which would
// deliver it twice). Bounded in time and in count; the oldest entries go first.
#include "transport/Un_PackProtocol.h"

#include <cstdint>
#include <deque>
#include <unordered_map>

namespace ovx {

class TFinishedMessages {
public:
    void Configure(uint32_t KeepMs, uint32_t MaxCount);
    void Add(const TIpKey& Source, const TDataPackageHeader& Header, uint32_t Now);
    // Whether a package with this header from Source belongs to a message delivered within
    // the keeping time. A package under a remembered GUID that differs in handle, size or
    // kind is a new message: the entry is forgotten.
    bool IsLateCopy(const TIpKey& Source, const TDataPackageHeader& Header, uint32_t Now);
    size_t Count() const { return FEntries.size(); }

private:
    struct TKey {
        uint64_t Addr;
        uint32_t GUID;
        bool operator==(const TKey&) const = default;
    };
    struct THash {
        size_t operator()(const TKey& k) const {
            return std::hash<uint64_t>()(k.Addr * 0x9E3779B97F4A7C15ull ^ k.GUID);
        }
    };
    struct TEntry {
        uint32_t swHandle;
        uint32_t CountDataSize;
        TRequestType Type;
        uint32_t Added;
        uint64_t Serial; // tells a current entry from a replaced one in FOrder
    };
    static TKey KeyOf(const TIpKey& Source, uint32_t GUID) {
        return {(uint64_t(Source.Ip) << 16) | Source.Port, GUID};
    }
    void Expire(uint32_t Now);

    uint32_t FKeepMs = 30000;
    uint32_t FMax = 65536;
    uint64_t FSerial = 0;
    std::unordered_map<TKey, TEntry, THash> FEntries;
    std::deque<std::pair<TKey, uint64_t>> FOrder; // oldest first
};

} // namespace ovx
