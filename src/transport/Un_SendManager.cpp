/*
 * Starts outgoing messages, matches acknowledgements to them, reports how they ended and frees
 * them. A window is owned by SlideWindowList or, when its key is taken, by ShadowWindows; swhTable
 * merely points at it, under the handle that acknowledgements carry back. CreateSlideWindowProc
 * lists a window and sends its first packages, Received passes acknowledgements to it, and Sweep
 * drives resends and time-outs until it can go. SlideWindowLock is taken before swhLock and stays
 * held while the application's callbacks run.
 */
#include "platform/Trace.h"
#include "transport/Un_P2PCore.h"
#include "transport/Un_SlideWindow.h"

#include <memory>
#include <vector>

namespace ovx {

uint32_t TSendManager::CreateSlideWindowProc(const TIpKey& IpKey,
                                             std::unique_ptr<TPackageSplitMachine> packSplit) {
    auto* w = new TSlideWindow(SuperP2P, IpKey, std::move(packSplit));
    // Held until the return, so Sweep cannot free the listed window before ProcessBack has run and
    // GUID has been read.
    std::lock_guard g(SuperP2P->SlideWindowLock);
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
        // The search starts behind the last slot given out, then wraps. With max 4 and swhPointer
        // 1 it tries slots 2 and 3, then 0 onwards; slot 2 gives handle 3, since 0 means no
        // handle.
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
    if (handle) {
        // Packages carry the handle in their header, so it must be set before ProcessBack builds
        // the first ones.
        w->SetHandle(handle);
        w->ProcessBack(0);
    }
    return w->GUID;
}

void TSendManager::Received(const TIpKey& IpKey, const TBackPackage& Pack) {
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
    w->writeBackPack(Pack);
}

void TSendManager::FreeHandle(TSlideWindow* w) {
    std::lock_guard l(SuperP2P->swhLock);
    // The slot is cleared only while it still points at w: this runs again from Sweep, when
    // another window may already have the handle.
    if (w->swHandle && w->swHandle <= SuperP2P->swhTable.size() &&
        SuperP2P->swhTable[w->swHandle - 1] == w)
        SuperP2P->swhTable[w->swHandle - 1] = nullptr;
}

void TSendManager::SendFinishedOrTimeout(TSlideWindow* w) {
    FreeHandle(w);
    struct TDropAfter {
        TSlideWindow* w;
        // Runs on every way out, after the callbacks, which still read the stream and the
        // counters.
        ~TDropAfter() { w->DropInFlight(); }
    } drop{w};
    if (w->Reported || !SuperP2P->Active()) return;
    w->Reported = true;
    std::string ip = IpToStr(w->destSockAddr.Ip);
    uint16_t port = w->destSockAddr.Port;
    TStream* data = w->Machine()->Stream();
    switch (w->winStatus) {
    case TSlideWindowStatus::swsTimeout:
        if (SuperP2P->OnSendTimeout) {
            SuperP2P->BeforeEvent();
            SuperP2P->OnSendTimeout(w->GUID, w->TaskID, ip, port, data);
        }
        break;
    case TSlideWindowStatus::swsFinished: {
        w->CountSendSpeed(w->GUID, w->TaskID, true);
        uint32_t lost = SuperP2P->Now() - w->SendBeginTime;
        if (w->TaskID != 0) {
            if (SuperP2P->OnSendFinished) {
                SuperP2P->BeforeEvent();
                SuperP2P->OnSendFinished(w->GUID, w->TaskID, ip, port, lost);
            }
        } else if (SuperP2P->OnSendStreamFinished) {
            SuperP2P->BeforeEvent();
            SuperP2P->OnSendStreamFinished(w->GUID, ip, port, lost, data);
        }
        break;
    }
    case TSlideWindowStatus::swsBreak:
        WriteLog("", "用户中断，发送方释放资源...");
        if (SuperP2P->OnSendBreak) {
            SuperP2P->BeforeEvent();
            SuperP2P->OnSendBreak(w->GUID, w->TaskID, ip, port);
        }
        break;
    default:
        break;
    }
}

// True means the caller must take w out and free it. A window that CheckSendList has just ended
// still gives false; the next sweep reports it. One already reported on an acknowledgement has
// IsFree set and is merely freed.
bool TSendManager::SweepOne(TSlideWindow* w) {
    if (IsEndState(w->winStatus)) {
        if (w->winStatus == TSlideWindowStatus::swsBreak) w->SendBreak();
        if (!w->IsFree) {
            w->IsFree = true;
            SendFinishedOrTimeout(w);
        }
        return true;
    }
    w->CheckSendList();
    return false;
}

void TSendManager::Sweep() {
    // Ended windows leave the tables under the lock but are freed after it, so a burst of
    // finished messages does not hold up acknowledgements.
    std::vector<std::unique_ptr<TSlideWindow>> released;
    // Declared after released, so it is unlocked first when the scope ends and the windows are
    // destroyed without it.
    std::lock_guard g(SuperP2P->SlideWindowLock);
    TIntHashList& list = *SuperP2P->SlideWindowList;
    std::vector<uint32_t> drop;
    uint32_t key;
    void* value;
    list.StartEnum();
    while (list.EnumValue(key, value))
        if (SweepOne(static_cast<TSlideWindow*>(value))) drop.push_back(key);
    for (uint32_t k : drop) {
        auto* w = static_cast<TSlideWindow*>(list.ValueOf(k));
        list.Remove(k);
        FreeHandle(w);
        released.emplace_back(w);
    }
    auto& shadows = SuperP2P->ShadowWindows;
    for (size_t i = 0; i < shadows.size();) {
        TSlideWindow* w = shadows[i];
        if (SweepOne(w)) {
            shadows.erase(shadows.begin() + long(i));
            FreeHandle(w);
            released.emplace_back(w);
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
