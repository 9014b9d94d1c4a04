#include "transport/Un_SessionManager.h"

#include "platform/Trace.h"
#include "transport/Un_P2PCore.h"

#include <exception>
#include <fmt/printf.h>
#include <memory>
#include <vector>

namespace ovx {

TSessionManager::TSessionManager(TP2PCore* SuperP2P_) : SuperP2P(SuperP2P_) {}

TSessionManager::~TSessionManager() {
    std::lock_guard g(pReqLock);
    uint32_t key;
    void* value;
    requestList.StartEnum();
    // Deleted directly and not through Release, since the accounts end together with this object.
    while (requestList.EnumValue(key, value))
        delete static_cast<TRequest*>(value);
    requestList.Clear();
}

int TSessionManager::Count() {
    std::lock_guard g(pReqLock);
    return requestList.Count();
}

void TSessionManager::SetLimits(const TReceiveLimits& Limits) {
    std::lock_guard g(pReqLock);
    FAccounts.SetLimits(Limits);
    FFinished.Configure(Limits.FinishedKeepMs, Limits.FinishedMax);
}

uint32_t TSessionManager::CountedRequests() {
    std::lock_guard g(pReqLock);
    return FAccounts.Requests();
}

uint64_t TSessionManager::HeldMemory() {
    std::lock_guard g(pReqLock);
    return FAccounts.HeldBytes();
}

size_t TSessionManager::FinishedCount() {
    std::lock_guard g(pReqLock);
    return FFinished.Count();
}

void TSessionManager::Release(TRequest* r) {
    // src refers into r itself, so the delete has to stay last.
    const TIpKey& src = r->mergerPack->srcSockAddr;
    // Both marks are tested because a request can fail halfway through NewRequest; it gives back
    // just what it had taken, for example its count but no memory.
    if (r->FCounted) FAccounts.Ended(src);
    if (r->FHeldBytes) FAccounts.Freed(src, r->FHeldBytes);
    delete r;
}

void TSessionManager::Drop(TRequest* r, bool freeStream) {
    // False does not clear autoStream, it leaves the choice EquipStream made.
    if (freeStream) r->autoStream = true;
    // Compared by pointer, so another request listed under the same GUID is left in place.
    if (requestList.ValueOf(r->pClientId) == r) requestList.Remove(r->pClientId);
    Release(r);
}

bool TSessionManager::IsMalformedFirst(const TDataPackage& Pack) {
    const uint32_t size = Pack.Header.CountDataSize;
    const uint32_t P = Pack.Position;
    if (size == 0) return true;
    // Positions count from 1, so a message of three packages accepts 1 to 3.
    if (P == 0 || P > PackageCountOf(size)) {
        WriteLog("TPackageMergerMachine.writePackage",
                 fmt::sprintf("数据包位置溢出 DataSize=%d, Position=%d", size,
                              (int64_t(P) - 1) * int64_t(PackDataSize)));
        return true;
    }
    // The sender sizes its packages with this same function in readPackage, so any other size
    // cannot belong to the announced message.
    return Pack.DataSize != PackageDataSizeOf(size, P);
}

void TSessionManager::TraceRefusal(const char* why, const TIpKey& src,
                                   const TDataPackageHeader& h) {
    ++FRefusedSinceTrace;
    const uint32_t now = SuperP2P->Now();
    // Refusals at 5000, 5400 and 6000 ms give two lines: the first reports 1, the second is just
    // counted, the third reports 2. The unsigned difference stays right when the clock wraps.
    if (FLastRefusalTrace != 0 && now - FLastRefusalTrace < 1000) return;
    WriteLog("TSessionManager.writePackage",
             fmt::sprintf("%s, 拒收消息 GUID=%u, CountDataSize=%u, IP=%s, Port=%d, 拒收数=%u", why,
                          h.GUID, h.CountDataSize, IpToStr(src.Ip), src.Port, FRefusedSinceTrace));
    // Zero is kept for "nothing traced yet", so a clock reading of 0 is stored as 1.
    FLastRefusalTrace = now ? now : 1;
    FRefusedSinceTrace = 0;
}

bool TSessionManager::EquipStream(TRequest* r, const TIpKey& src, const TDataPackage& Pack) {
    const TRequestType type = Pack.Header.requestType;
    const uint32_t size = Pack.Header.CountDataSize;
    if (!r->pRecvStream) {
        if (type == TRequestType::rtFile) return false;
        if (size > FMaxMemoryMessage.load()) return false;
        if (!FAccounts.MayHold(src, size)) {
            TraceRefusal("内存预算不足", src, Pack.Header);
            return false;
        }
        // The stream grows with what arrives; the budget holds the size it may reach.
        r->setStream(new TMemoryStream(), 0);
        r->autoStream = true;
    } else {
        r->autoStream = type != TRequestType::rtFile;
        if (dynamic_cast<TMemoryStream*>(r->pRecvStream)) {
            if (!FAccounts.MayHold(src, size)) {
                TraceRefusal("内存预算不足", src, Pack.Header);
                r->autoStream = true; // the refused request takes its stream with it
                return false;
            }
        } else {
            return true;
        }
    }
    FAccounts.Held(src, size);
    r->FHeldBytes = size;
    return true;
}

// Builds the request for the first package of a message; nullptr when it is not taken.
TRequest* TSessionManager::NewRequest(const TIpKey& src, const TDataPackage& Pack,
                                      const uint8_t* data) {
    if (!FAccounts.MayStart(src)) {
        TraceRefusal("未完成的消息过多", src, Pack.Header);
        return nullptr;
    }
    auto owned = std::make_unique<TRequest>(SuperP2P, src, Pack.Header);
    TRequest* r = owned.get();
    r->pClientId = Pack.Header.GUID;
    r->packType = Pack.Header.packType.RealPackType;
    r->FTargetAddIn = Pack.Header.packType.TargetAddrin;
    // Counted before the callback runs, and marked at once so that each later exit undoes it.
    FAccounts.Started(src);
    r->FCounted = true;
    // Covers the early returns and exceptions from the callback or the first write. A plain delete
    // by the unique_ptr would leave the message counted; this object is declared after owned, so
    // it is destroyed first and can still call Release.
    struct TReleaseUnlessTaken {
        TSessionManager* m;
        std::unique_ptr<TRequest>& r;
        ~TReleaseUnlessTaken() {
            if (!r) return;
            r->autoStream = true; // a request not taken releases whatever stream it was given
            m->Release(r.release());
        }
    } releaseUnlessTaken{this, owned};
    if (SuperP2P->OnRecvBegin) {
        SuperP2P->BeforeEvent();
        SuperP2P->OnRecvBegin(r);
    }
    // Copied after OnRecvBegin so that an iFileID set there is carried over.
    r->mergerPack->TaskID = r->iFileID;
    if (r->FRefused) {
        r->autoStream = true;
        return nullptr;
    }
    if (!EquipStream(r, src, Pack)) return nullptr;
    r->reqStatus = TRequestStatus::reqRecvHead;
    // A first package that cannot be stored takes its request with it.
    r->writePackage(Pack, data);
    // Empties owned, which tells the guard above that the request was taken.
    return owned.release();
}

void TSessionManager::writePackage(const TIpKey& srcSockAddr, const TDataPackage& Pack,
                                   const uint8_t* data) {
    std::lock_guard g(pReqLock);
    uint32_t K = Pack.Header.GUID;
    TRequest* r = static_cast<TRequest*>(requestList.ValueOf(K));
    try {
        if (r) {
            // Packages of a message come from the address its first package came from.
            if (!(r->mergerPack->srcSockAddr == srcSockAddr)) return;
            // A different handle marks a new sending under the same GUID. Files make this common,
            // since their GUID is the task id and a file sent again has the same one.
            if (r->Header().swHandle != Pack.Header.swHandle) {
                // A malformed package does not end the message it claims to replace.
                if (IsMalformedFirst(Pack)) return;
                // A new message under an old GUID replaces the old one. The old one never
                // completed (delivered ones leave the table), so it ends as a timed-out one
                // does: an application's file stream is released with it, not left open.
                requestList.Remove(K);
                r->autoStream = true;
                Release(r);
                // Cleared before NewRequest, so that if it throws, the handler below does not work
                // with the freed request.
                r = nullptr;
                r = NewRequest(srcSockAddr, Pack, data);
                if (!r) return;
                requestList.Add(K, r);
            } else if (r->Header().CountDataSize != Pack.Header.CountDataSize ||
                       r->Header().requestType != Pack.Header.requestType) {
                return; // not a package of this message
            } else {
                switch (r->reqStatus) {
                case TRequestStatus::reqRecing:
                    r->writePackage(Pack, data);
                    if (r->mergerPack->Finished()) {
                        r->reqStatus = TRequestStatus::reqRecvFin;
                        // The request is deleted in this call, so r must not be used after it.
                        DoRepFinished(r);
                    }
                    return;
                case TRequestStatus::reqBreak:
                    // A broken request stays listed until CleanTimeoutRequests drops it; until
                    // then its packages go to the overload that takes a status and no payload.
                    r->writePackage(Pack, TRequestStatus::reqBreak);
                    return;
                default:
                    // No completion check here, so a request that is already being reported is not
                    // reported a second time.
                    r->writePackage(Pack, data);
                    return;
                }
            }
        } else {
            // Refused before anything is made: nothing is acknowledged, nothing is created.
            if (IsMalformedFirst(Pack)) return;
            // A late copy of a package of a message already delivered (its sender has not
            // heard the end yet): acknowledged again, delivered once.
            if (FFinished.IsLateCopy(srcSockAddr, Pack.Header, SuperP2P->Now())) {
                // The first answer acknowledges this package; the second ends the sender's window
                // whatever it still waits for, so the copies stop.
                AcknowledgeDelivered(SuperP2P, srcSockAddr, Pack, CMD_BACK);
                AcknowledgeDelivered(SuperP2P, srcSockAddr, Pack, CMD_FINISHED);
                return;
            }
            r = NewRequest(srcSockAddr, Pack, data);
            if (!r) return;
            // Listed only now, so a DoBreakSend made from inside OnRecvBegin does not find the
            // request; refusing there goes through FRefused.
            requestList.Add(K, r);
        }
        // r has just handled its first package.
        if (r->mergerPack->Finished())
            DoRepFinished(r);
        else
            r->reqStatus = TRequestStatus::reqRecing;
    } catch (const std::exception& e) {
        WriteLog("writeDataPackage Error", e.what());
        // The failed message ends as a timed-out one does: its stream goes with it.
        if (r && requestList.ValueOf(K) == r) Drop(r, true);
    }
}

void TSessionManager::DoRepFinished(TRequest* request) {
    std::lock_guard g(pReqLock);
    request->reqStatus = TRequestStatus::reqResping;
    TResponse response(SuperP2P, request->ip(), request->port(), request->packType,
                       request->FTargetAddIn);
    if (SuperP2P->OnRecvFinished) {
        // An exception from the application is swallowed so that the message is still remembered
        // and dropped below.
        try {
            SuperP2P->BeforeEvent();
            SuperP2P->OnRecvFinished(request, &response);
        } catch (...) {
        }
    }
    request->reqStatus = TRequestStatus::reqRespFin;
    // Must come before Drop, which deletes the request whose address and header are read here.
    // Without this entry a late copy would start the message anew.
    FFinished.Add(request->mergerPack->srcSockAddr, request->Header(), SuperP2P->Now());
    Drop(request, false);
}

void TSessionManager::DoBreakSend(uint32_t AGUID, uint8_t AType, const TIpKey* From) {
    std::lock_guard g(pReqLock);
    auto* r = static_cast<TRequest*>(requestList.ValueOf(AGUID));
    if (!r) return;
    if (AType == CMD_SENDBREAK) {
        // Only the message's own sender may break it off.
        if (From && !(r->mergerPack->srcSockAddr == *From)) return;
        WriteLog("TSessionManager.DoBreakSend",
                 fmt::sprintf("发送方主动中断了, AGUID=%d, ClientID=%d, FileID=%d", AGUID,
                              r->pClientId, r->iFileID));
        if (SuperP2P->OnRecvBreak) {
            SuperP2P->BeforeEvent();
            SuperP2P->OnRecvBreak(r->pClientId, r->iFileID, r->ip(), r->port());
        }
        Drop(r, true);
    } else if (AType == CMD_RECVBREAK) {
        // Only marked here. CleanTimeoutRequests later calls OnRecvBreak and releases it, and
        // meanwhile the sender's packages still find a request to answer them.
        r->reqStatus = TRequestStatus::reqBreak;
    }
}

void TSessionManager::CleanTimeoutRequests() {
    std::lock_guard g(pReqLock);
    const bool updater = SuperP2P->UpdaterFlavour();
    uint32_t now = SuperP2P->Now();
    // Collected first because Drop and DoRepFinished remove entries, which must not happen during
    // the enumeration.
    std::vector<TRequest*> noted;
    uint32_t key;
    void* value;
    requestList.StartEnum();
    while (requestList.EnumValue(key, value)) {
        auto* r = static_cast<TRequest*>(value);
        // Only requests in reqRecing can time out, measured from their last activity. The
        // difference is unsigned: activity 5 ms before the clock wraps and a reading of 5 after it
        // give 10.
        if ((r->reqStatus == TRequestStatus::reqRecing &&
             now - r->lastActiveTime > SuperP2P->timeout()) ||
            r->reqStatus == TRequestStatus::reqBreak)
            noted.push_back(r);
    }
    for (TRequest* r : noted) {
        // Copied because DoRepFinished deletes r before the last trace line uses the key.
        uint32_t k = r->pClientId;
        try {
            if (r->reqStatus == TRequestStatus::reqBreak) {
                WriteLog("", "用户中断发送，释放资源...");
                if (SuperP2P->OnRecvBreak) {
                    SuperP2P->BeforeEvent();
                    SuperP2P->OnRecvBreak(r->pClientId, r->iFileID, r->ip(), r->port());
                }
                if (updater) WriteLog("CleanTimeout RecvBreak", fmt::sprintf("ClientKey=%d", k));
            } else {
                uint32_t missing = r->mergerPack->FirstMissing();
                // FirstMissing below packageCount means a gap. Otherwise all packages are there
                // and the message is delivered late instead of being timed out.
                if (missing < r->mergerPack->packageCount) {
                    WriteLog("CleanTimeoutRequests",
                             fmt::sprintf("Index=%d 没有收到, packageCount=%d", missing,
                                          int64_t(r->mergerPack->packageCount) - 1));
                    if (SuperP2P->OnRecvTimeout) {
                        SuperP2P->BeforeEvent();
                        SuperP2P->OnRecvTimeout(r->pClientId, r->iFileID, r->ip(), r->port());
                    }
                    if (!updater)
                        WriteLog("CleanTimeoutRequests  接收超时", fmt::sprintf("ClientKey=%d", k));
                } else {
                    WriteLog("CleanTimeoutRequests  已经接收完所有的包",
                             fmt::sprintf("ClientKey=%d", k));
                    DoRepFinished(r);
                    if (updater)
                        WriteLog("CleanTimeout RecvFinished", fmt::sprintf("ClientKey=%d", k));
                    // DoRepFinished has already dropped r, so the Drop at the end of the loop must
                    // be skipped.
                    continue;
                }
            }
        } catch (const std::exception& e) {
            WriteLog("TSessionManager.CleanTimeoutRequests", updater ? e.what() : " Error ...");
            Drop(r, true);
            // The remaining noted requests stay in the table and are picked up by the next call.
            break;
        } catch (...) {
            WriteLog("TSessionManager.CleanTimeoutRequests", updater ? "" : " Error ...");
            Drop(r, true);
            break;
        }
        Drop(r, true);
    }
}

} // namespace ovx
