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
    while (requestList.EnumValue(key, value))
        delete static_cast<TRequest*>(value);
    requestList.Clear();
}

int TSessionManager::Count() {
    std::lock_guard g(pReqLock);
    return requestList.Count();
}

void TSessionManager::Release(TRequest* r) {
    delete r;
}

void TSessionManager::Drop(TRequest* r, bool freeStream) {
    if (freeStream) r->autoStream = true;
    if (requestList.ValueOf(r->pClientId) == r) requestList.Remove(r->pClientId);
    Release(r);
}

// Builds the request for the first package of a message; nullptr when it gets no stream.
TRequest* TSessionManager::NewRequest(const TIpKey& src, const TDataPackage& Pack,
                                      const uint8_t* data) {
    auto owned = std::make_unique<TRequest>(SuperP2P, src, Pack.Header);
    TRequest* r = owned.get();
    r->pClientId = Pack.Header.GUID;
    r->packType = Pack.Header.packType.RealPackType;
    r->FTargetAddIn = Pack.Header.packType.TargetAddrin;
    if (SuperP2P->OnRecvBegin) {
        SuperP2P->BeforeEvent();
        SuperP2P->OnRecvBegin(r);
    }
    r->mergerPack->TaskID = r->iFileID;
    TRequestType type = Pack.Header.requestType;
    if (!r->pRecvStream) {
        if (type != TRequestType::rtFile && Pack.Header.CountDataSize <= FMaxMemoryMessage) {
            r->setStream(new TMemoryStream(), 0);
            r->autoStream = true;
        }
    } else {
        r->autoStream = type != TRequestType::rtFile;
    }
    if (!r->pRecvStream) return nullptr;
    r->reqStatus = TRequestStatus::reqRecvHead;
    // A first package that cannot be stored takes its request with it.
    r->writePackage(Pack, data);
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
            if (r->Header().swHandle != Pack.Header.swHandle) {
                // A new message under an old GUID replaces the old one. The old one never
                // completed (delivered ones leave the table), so it ends as a timed-out one
                // does: an application's file stream is released with it, not left open.
                r->autoStream = true;
                Release(r);
                r = nullptr;
                TRequest* fresh = nullptr;
                try {
                    fresh = NewRequest(srcSockAddr, Pack, data);
                } catch (...) {
                    requestList.Remove(K); // the released request must not stay listed
                    throw;
                }
                if (!fresh) {
                    requestList.Remove(K);
                    return;
                }
                requestList.Modify(K, fresh);
                r = fresh;
            } else if (r->Header().CountDataSize != Pack.Header.CountDataSize ||
                       r->Header().requestType != Pack.Header.requestType) {
                return; // not a package of this message
            } else {
                switch (r->reqStatus) {
                case TRequestStatus::reqRecing:
                    r->writePackage(Pack, data);
                    if (r->mergerPack->Finished()) {
                        r->reqStatus = TRequestStatus::reqRecvFin;
                        DoRepFinished(r);
                    }
                    return;
                case TRequestStatus::reqBreak:
                    r->writePackage(Pack, TRequestStatus::reqBreak);
                    return;
                default:
                    r->writePackage(Pack, data);
                    return;
                }
            }
        } else {
            r = NewRequest(srcSockAddr, Pack, data);
            if (!r) return;
            requestList.Add(K, r);
        }
        // r has just handled its first package.
        if (r->mergerPack->Finished())
            DoRepFinished(r);
        else
            r->reqStatus = TRequestStatus::reqRecing;
    } catch (const std::exception& e) {
        WriteLog("writeDataPackage Error", e.what());
        if (r && requestList.ValueOf(K) == r) Drop(r, false);
    }
}

void TSessionManager::DoRepFinished(TRequest* request) {
    std::lock_guard g(pReqLock);
    request->reqStatus = TRequestStatus::reqResping;
    TResponse response(SuperP2P, request->ip(), request->port(), request->packType,
                       request->FTargetAddIn);
    if (SuperP2P->OnRecvFinished) {
        try {
            SuperP2P->BeforeEvent();
            SuperP2P->OnRecvFinished(request, &response);
        } catch (...) {
        }
    }
    request->reqStatus = TRequestStatus::reqRespFin;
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
        r->reqStatus = TRequestStatus::reqBreak;
    }
}

void TSessionManager::CleanTimeoutRequests() {
    std::lock_guard g(pReqLock);
    const bool updater = SuperP2P->UpdaterFlavour();
    uint32_t now = SuperP2P->Now();
    std::vector<TRequest*> noted;
    uint32_t key;
    void* value;
    requestList.StartEnum();
    while (requestList.EnumValue(key, value)) {
        auto* r = static_cast<TRequest*>(value);
        if ((r->reqStatus == TRequestStatus::reqRecing &&
             now - r->lastActiveTime > SuperP2P->timeout()) ||
            r->reqStatus == TRequestStatus::reqBreak)
            noted.push_back(r);
    }
    for (TRequest* r : noted) {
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
                    continue;
                }
            }
        } catch (const std::exception& e) {
            WriteLog("TSessionManager.CleanTimeoutRequests", updater ? e.what() : " Error ...");
            Drop(r, true);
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
