#pragma once
// The receiving half: one TRequest per incoming message, keyed by the message GUID.
#include "transport/Un_FinishedMessages.h"
#include "transport/Un_Hash.h"
#include "transport/Un_ReceiveLimits.h"
#include "transport/Un_Request.h"

#include <atomic>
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
    // make the process reserve gigabytes with one package. Read by the delivering worker,
    // changed from any thread.
    void SetMaxMemoryMessage(uint32_t bytes) { FMaxMemoryMessage.store(bytes); }
    uint32_t MaxMemoryMessage() const { return FMaxMemoryMessage.load(); }
    void SetLimits(const TReceiveLimits& Limits);
    // Current use: incomplete messages and the bytes their in-memory streams may grow to.
    uint32_t CountedRequests();
    uint64_t HeldMemory();
    size_t FinishedCount();

    std::recursive_mutex pReqLock;

private:
    // A first package that must be refused before anything is made for it: its place or size
    // does not fit the message it announces.
    bool IsMalformedFirst(const TDataPackage& Pack);
    TRequest* NewRequest(const TIpKey& src, const TDataPackage& Pack, const uint8_t* data);
    // Gives r a stream of its own when the application gave it none, within the memory budget;
    // false when r is not to be taken.
    bool EquipStream(TRequest* r, const TIpKey& src, const TDataPackage& Pack);
    // One trace line for refused first packages, at most once a second under a flood.
    void TraceRefusal(const char* why, const TIpKey& src, const TDataPackageHeader& h);
    void Release(TRequest* r);
    // Takes r out of the table (when listed under its key) and releases it; freeStream makes
    // it release its stream too.
    void Drop(TRequest* r, bool freeStream);

    TIntHashList requestList{256};
    TP2PCore* SuperP2P;
    std::atomic<uint32_t> FMaxMemoryMessage{1u << 30};
    TReceiveAccounts FAccounts;
    TFinishedMessages FFinished;
    uint32_t FLastRefusalTrace = 0;
    uint32_t FRefusedSinceTrace = 0;
};

} // namespace ovx
