#include "platform/Trace.h"
#include "transport/Un_P2PCore.h"
#include "transport/Un_SlideWindow.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace ovx {

uint32_t TSendManager::CreateSlideWindowProc(const TIpKey& IpKey,
                                             std::unique_ptr<TPackageSplitMachine> packSplit) {
    auto* w = new TSlideWindow(SuperP2P, IpKey, std::move(packSplit));
    TSendNotices notices;
    std::unique_lock g(SuperP2P->SlideWindowLock);
    uint32_t key = w->WindowKey();
    // A second message under a key already in the table stays out of it (acknowledgements
    // still reach it by handle); it is swept from the side list so it still ends and is freed.
    if (!SuperP2P->SlideWindowList->FindKey(key))
        SuperP2P->SlideWindowList->Add(key, w);
    else
        SuperP2P->ShadowWindows.push_back(w);
    uint32_t handle = 0;
    {
        std::lock_guard h(SuperP2P->swhLock);
        auto& table = SuperP2P->swhTable;
        uint32_t max = SuperP2P->MAX_SWH_COUNT;
        for (uint32_t i = SuperP2P->swhPointer + 1; i < max && !handle; ++i)
            if (!table[i]) handle = i + 1;
        for (uint32_t i = 0; i < max && !handle; ++i)
            if (!table[i]) handle = i + 1;
        if (handle) {
            table[handle - 1] = w;
            SuperP2P->swhPointer = handle - 1;
        }
    }
    // Without a handle nothing is sent; the window ends by time-out.
    const uint32_t guid = w->GUID;
    auto known = FPaths.find((uint64_t(IpKey.Ip) << 16) | IpKey.Port);
    if (known != FPaths.end()) w->SeedRoundTrip(known->second);
    if (handle) {
        w->SetHandle(handle);
        w->ProcessBack(0, notices);
    }
    g.unlock();
    notices.Raise(SuperP2P);
    return guid;
}

void TSendManager::Received(const TIpKey& IpKey, const TBackPackage& Pack) {
    TSendNotices notices;
    {
        std::lock_guard g(SuperP2P->SlideWindowLock);
        uint32_t h = Pack.swHandle;
        TSlideWindow* w = nullptr;
        {
            std::lock_guard l(SuperP2P->swhLock);
            if (h == 0 || h > SuperP2P->swhTable.size()) return;
            w = SuperP2P->swhTable[h - 1];
        }
        if (!w) return;
        // Only the peer (or relay) the message went to may acknowledge it.
        if (!(w->destSockAddr == IpKey) || w->Machine()->Header().GUID != Pack.GUID) return;
        w->writeBackPack(Pack, notices);
        // A window that has just ended leaves the tables here, so its stream outlives the
        // events raised below rather than depending on when the sweep runs.
        if (w->IsFree) notices.Keep(Detach(w));
    }
    notices.Raise(SuperP2P);
}

std::unique_ptr<TSlideWindow> TSendManager::Detach(TSlideWindow* w) {
    FreeHandle(w);
    TIntHashList& list = *SuperP2P->SlideWindowList;
    if (list.ValueOf(w->WindowKey()) == w) {
        list.Remove(w->WindowKey());
    } else {
        auto& shadows = SuperP2P->ShadowWindows;
        auto it = std::find(shadows.begin(), shadows.end(), w);
        if (it == shadows.end()) return nullptr; // not listed: someone else owns it
        shadows.erase(it);
    }
    return std::unique_ptr<TSlideWindow>(w);
}

void TSendManager::FreeHandle(TSlideWindow* w) {
    std::lock_guard l(SuperP2P->swhLock);
    // The slot is cleared only while it still points at w: this runs again from Sweep, when
    // another window may already have the handle.
    if (w->swHandle && w->swHandle <= SuperP2P->swhTable.size() &&
        SuperP2P->swhTable[w->swHandle - 1] == w)
        SuperP2P->swhTable[w->swHandle - 1] = nullptr;
}

void TSendManager::SendFinishedOrTimeout(TSlideWindow* w, TSendNotices& Notices) {
    FreeHandle(w);
    struct TDropAfter {
        TSlideWindow* w;
        ~TDropAfter() { w->DropInFlight(); }
    } drop{w};
    if (w->Reported || !SuperP2P->Active()) return;
    w->Reported = true;
    using K = TSendNotice::TKind;
    TSendNotice n;
    n.GUID = w->GUID;
    n.TaskID = w->TaskID;
    n.Dest = w->destSockAddr;
    n.Data = w->Machine()->Stream();
    switch (w->winStatus) {
    case TSlideWindowStatus::swsTimeout:
        n.Kind = K::Timeout;
        break;
    case TSlideWindowStatus::swsFinished:
        RememberPath(w);
        w->CountSendSpeed(w->GUID, w->TaskID, true, Notices);
        n.Kind = w->TaskID != 0 ? K::Finished : K::StreamFinished;
        n.Value = SuperP2P->Now() - w->SendBeginTime;
        break;
    case TSlideWindowStatus::swsBreak:
        n.Kind = K::Break;
        break;
    default:
        return;
    }
    Notices.Add(n);
}

bool TSendManager::SweepOne(TSlideWindow* w, TSendNotices& Notices) {
    if (IsEndState(w->winStatus)) {
        if (w->winStatus == TSlideWindowStatus::swsBreak) w->SendBreak();
        if (!w->IsFree) {
            w->IsFree = true;
            SendFinishedOrTimeout(w, Notices);
        }
        return true;
    }
    w->CheckSendList(Notices);
    return false;
}

void TSendManager::Sweep() {
    // Ended windows leave the tables under the lock but are reported and freed after it, so
    // a burst of finished messages does not hold up acknowledgements.
    TSendNotices notices;
    {
        std::lock_guard g(SuperP2P->SlideWindowLock);
        SweepLocked(notices);
    }
    notices.Raise(SuperP2P);
}

void TSendManager::SweepLocked(TSendNotices& notices) {
    TIntHashList& list = *SuperP2P->SlideWindowList;
    std::vector<uint32_t> drop;
    uint32_t key;
    void* value;
    list.StartEnum();
    while (list.EnumValue(key, value))
        if (SweepOne(static_cast<TSlideWindow*>(value), notices)) drop.push_back(key);
    for (uint32_t k : drop) {
        auto* w = static_cast<TSlideWindow*>(list.ValueOf(k));
        list.Remove(k);
        FreeHandle(w);
        notices.Keep(std::unique_ptr<TSlideWindow>(w));
    }
    auto& shadows = SuperP2P->ShadowWindows;
    for (size_t i = 0; i < shadows.size();) {
        TSlideWindow* w = shadows[i];
        if (SweepOne(w, notices)) {
            shadows.erase(shadows.begin() + long(i));
            FreeHandle(w);
            notices.Keep(std::unique_ptr<TSlideWindow>(w));
        } else {
            ++i;
        }
    }
}

void TSendManager::ReleaseAll() {
    std::lock_guard g(SuperP2P->SlideWindowLock);
    TIntHashList& list = *SuperP2P->SlideWindowList;
    uint32_t key;
    void* value;
    list.StartEnum();
    while (list.EnumValue(key, value))
        delete static_cast<TSlideWindow*>(value);
    list.Clear();
    for (TSlideWindow* w : SuperP2P->ShadowWindows)
        delete w;
    SuperP2P->ShadowWindows.clear();
    std::lock_guard l(SuperP2P->swhLock);
    // The table still points at deleted windows up to here; SlideWindowLock, which Received takes
    // first, keeps acknowledgements out meanwhile.
    SuperP2P->swhTable.Reset(SuperP2P->swhTable.size());
}

} // namespace ovx
