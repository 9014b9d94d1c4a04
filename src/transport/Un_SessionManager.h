#pragma once
// The receiving half: one TRequest per incoming message, keyed by the message GUID.
#include "transport/Un_Hash.h"
#include "transport/Un_Request.h"

#include <mutex>

namespace ovx {

class TP2PCore;

class TSessionManager {
public:
    explicit TSessionManager(TP2PCore* SuperP2P);
    ~TSessionManager();

    // One data package (wire bytes of its payload in data) from srcSockAddr.
    void writePackage(const TIpKey& srcSockAddr, const TDataPackage& Pack, const uint8_t* data);
    // 245: the sender dropped the message; 246: the application refuses it.
    void DoBreakSend(uint32_t AGUID, uint8_t AType, const TIpKey* From = nullptr);
    void DoRepFinished(TRequest* request);
    void CleanTimeoutRequests();
    int Count();
    // Messages kept in memory (text, stream) larger than this are refused, so a peer cannot
    // make the process reserve gigabytes with one package.
    void SetMaxMemoryMessage(uint32_t bytes) { FMaxMemoryMessage = bytes; }

    std::recursive_mutex pReqLock;

private:
    TRequest* NewRequest(const TIpKey& src, const TDataPackage& Pack, const uint8_t* data);
    void Release(TRequest* r);
    // Takes r out of the table (when listed under its key) and releases it; freeStream makes
    // it release its stream too.
    void Drop(TRequest* r, bool freeStream);

    TIntHashList requestList{256};
    TP2PCore* SuperP2P;
    uint32_t FMaxMemoryMessage = 1u << 30;
};

} // namespace ovx
