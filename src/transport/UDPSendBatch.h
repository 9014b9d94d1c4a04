#pragma once
// Coalescing of outgoing datagrams into one sendmmsg. Two users: an endpoint's outbox, filled
// by the thread delivering its datagrams (acknowledgements, the next packages of a window)
// and sent when no datagram of the endpoint is left to deliver; and a batch a thread opens
// around a burst of its own (the first window of a message, a sweep's retransmissions).
// Order on the wire is unchanged; only the system calls are coalesced. Consecutive datagrams
// of one size to one address go as one segmented send (UDP_SEGMENT), which the kernel cuts
// into the same datagrams: one trip through the stack instead of one per datagram.
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>

namespace ovx {

class TUDPServer;

namespace udp {

// Largest datagram that is queued; bigger ones leave at once (after what is queued).
constexpr int BatchedDatagramMax = 1024;
constexpr int BatchCapacity = 64;

class TDatagramBatch {
public:
    int Count() const { return FCount; }
    bool Full() const { return FCount == BatchCapacity; }
    // Queues a copy of the datagram; false when it is too big to queue.
    bool Add(const sockaddr_in& To, const void* Data, int Len);
    // Sends everything queued from Socket and empties the batch.
    void Send(int Socket);

private:
    // Datagrams in one segmented send at most, and their bytes at most (an IPv4 datagram).
    // A queue or filter before the point where the kernel cuts a segmented send drops it
    // whole; four is what an acknowledgement's NearPacks reports back, so a run lost together
    // is still resent at once rather than after the retransmission time-out.
    static constexpr int MaxSegments = 4;
    static constexpr int MaxSegmentedBytes = 65507;
    // Datagrams from First on that can leave as one message.
    int Group(int First, bool Segmented) const;

    int FCount = 0;
    mmsghdr FMsgs[BatchCapacity];
    int FGroupSize[BatchCapacity];
    alignas(cmsghdr) uint8_t FControl[BatchCapacity][CMSG_SPACE(sizeof(uint16_t))];
    iovec FIov[BatchCapacity];
    sockaddr_in FTo[BatchCapacity];
    uint16_t FLen[BatchCapacity];
    uint8_t FData[BatchCapacity][BatchedDatagramMax];
};

// Queues one datagram for Server's socket when this thread has a batch open; false when it
// has none (the caller sends directly).
bool QueueSend(TUDPServer* Server, int Socket, const sockaddr_in& To, const void* Data, int Len);
// Sends what this thread's batch holds.
void FlushSends();
// Opens a batch on this thread (nestable); every close sends what is queued, the outermost
// also ends batching on the thread.
void OpenBatch();
void CloseBatch();

class TSendBatchScope {
public:
    TSendBatchScope() { OpenBatch(); }
    ~TSendBatchScope() { CloseBatch(); }
    TSendBatchScope(const TSendBatchScope&) = delete;
    TSendBatchScope& operator=(const TSendBatchScope&) = delete;
};

} // namespace udp
} // namespace ovx
