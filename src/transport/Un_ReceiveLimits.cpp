/*
 * Counts incomplete messages and held bytes per source and in total, and tells whether more would
 * fit. MayStart and MayHold only test; the caller books with Started and Held and takes the
 * booking back with Ended and Freed. A source whose two counts return to zero is erased, so past
 * sources do not fill the map.
 */
#include "transport/Un_ReceiveLimits.h"

#include <algorithm>

namespace ovx {

const TReceiveAccounts::TUse* TReceiveAccounts::Find(const TIpKey& Source) const {
    auto it = FBySource.find(KeyOf(Source));
    return it == FBySource.end() ? nullptr : &it->second;
}

bool TReceiveAccounts::MayStart(const TIpKey& Source) const {
    if (FRequests >= FLimits.Requests) return false;
    const TUse* u = Find(Source);
    return !u || u->Requests < FLimits.RequestsPerSource;
}

bool TReceiveAccounts::MayHold(const TIpKey& Source, uint64_t Bytes) const {
    // Clamping the use keeps the unsigned subtraction from wrapping when SetLimits has lowered a
    // limit below it. With 200 of 256 MiB held, 56 MiB more still fits.
    if (Bytes > FLimits.Memory - std::min(FBytes, FLimits.Memory)) return false;
    const TUse* u = Find(Source);
    const uint64_t used = u ? u->Bytes : 0;
    return Bytes <= FLimits.MemoryPerSource - std::min(used, FLimits.MemoryPerSource);
}

void TReceiveAccounts::Started(const TIpKey& Source) {
    ++FBySource[KeyOf(Source)].Requests;
    ++FRequests;
}

void TReceiveAccounts::Ended(const TIpKey& Source) {
    auto it = FBySource.find(KeyOf(Source));
    if (it == FBySource.end() || it->second.Requests == 0) return;
    --it->second.Requests;
    --FRequests;
    Tidy(Source);
}

void TReceiveAccounts::Held(const TIpKey& Source, uint64_t Bytes) {
    FBySource[KeyOf(Source)].Bytes += Bytes;
    FBytes += Bytes;
}

void TReceiveAccounts::Freed(const TIpKey& Source, uint64_t Bytes) {
    auto it = FBySource.find(KeyOf(Source));
    if (it == FBySource.end()) return;
    // Takes off no more than the source holds, so neither byte count wraps below zero.
    Bytes = std::min(Bytes, it->second.Bytes);
    it->second.Bytes -= Bytes;
    FBytes -= Bytes;
    Tidy(Source);
}

void TReceiveAccounts::Tidy(const TIpKey& Source) {
    auto it = FBySource.find(KeyOf(Source));
    if (it != FBySource.end() && it->second.Requests == 0 && it->second.Bytes == 0)
        FBySource.erase(it);
}

} // namespace ovx
