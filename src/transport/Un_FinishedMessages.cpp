/*
 * Remembers finished messages in a map, with a queue of key and serial pairs giving their age.
 * Replacing or erasing a map entry leaves its old pair behind, whose serial then matches nothing.
 * Add and IsLateCopy both run Expire, which drops such pairs as they reach the front.
 */
#include "transport/Un_FinishedMessages.h"

namespace ovx {

void TFinishedMessages::Configure(uint32_t KeepMs, uint32_t MaxCount) {
    FKeepMs = KeepMs;
    FMax = MaxCount;
}

void TFinishedMessages::Expire(uint32_t Now) {
    while (!FOrder.empty()) {
        auto [key, serial] = FOrder.front();
        auto it = FEntries.find(key);
        const bool current = it != FEntries.end() && it->second.Serial == serial;
        // Unsigned subtraction survives a clock wraparound: Added 0xFFFFFFFB and Now 5 give an age
        // of 10.
        if (current && FEntries.size() <= FMax && Now - it->second.Added <= FKeepMs) break;
        if (current) FEntries.erase(it);
        FOrder.pop_front();
    }
}

void TFinishedMessages::Add(const TIpKey& Source, const TDataPackageHeader& Header, uint32_t Now) {
    // A zero limit turns remembering off.
    if (FMax == 0 || FKeepMs == 0) return;
    const TKey key = KeyOf(Source, Header.GUID);
    FEntries[key] = {Header.swHandle, Header.CountDataSize, Header.requestType, Now, ++FSerial};
    FOrder.emplace_back(key, FSerial);
    Expire(Now);
}

bool TFinishedMessages::IsLateCopy(const TIpKey& Source, const TDataPackageHeader& Header,
                                   uint32_t Now) {
    Expire(Now);
    auto it = FEntries.find(KeyOf(Source, Header.GUID));
    if (it == FEntries.end()) return false;
    const TEntry& e = it->second;
    if (e.swHandle == Header.swHandle && e.CountDataSize == Header.CountDataSize &&
        e.Type == Header.requestType)
        return true;
    FEntries.erase(it);
    return false;
}

} // namespace ovx
