#include "transport/UDPSendBatch.h"

#include "transport/UDPServer.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netinet/udp.h>

namespace ovx::udp {

bool TDatagramBatch::Add(const sockaddr_in& To, const void* Data, int Len) {
    if (Len > BatchedDatagramMax || Full()) return false;
    int i = FCount++;
    std::memcpy(FData[i], Data, size_t(Len));
    FTo[i] = To;
    FLen[i] = uint16_t(Len);
    return true;
}

namespace {

// Cleared for good when the kernel refuses a segmented send (old kernel, or a path whose MTU
// is smaller than a datagram); every batch is then sent datagram by datagram.
std::atomic<bool> SegmentedSends{true};

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

} // namespace

int TDatagramBatch::Group(int First, bool Segmented) const {
    const int size = FLen[First];
    if (!Segmented || size == 0) return 1;
    // Datagrams of one size to one address, the last of them possibly shorter (but not
    // empty), leave as one segmented send: the kernel cuts it into exactly these datagrams.
    int end = First + 1;
    int bytes = size;
    while (end < FCount && end - First < MaxSegments && SameAddress(FTo[end], FTo[First]) &&
           FLen[end] > 0 && FLen[end] <= size && bytes + FLen[end] <= MaxSegmentedBytes) {
        bytes += FLen[end];
        if (FLen[end++] < size) break;
    }
    return end - First;
}

void TDatagramBatch::Send(int Socket) {
    int next = 0; // first datagram not yet handed to the kernel
    while (next < FCount) {
        const bool segmented = SegmentedSends.load(std::memory_order_relaxed);
        // One message per group, as many as the batch holds.
        int messages = 0;
        for (int i = next; i < FCount; ++messages) {
            const int n = Group(i, segmented);
            msghdr& h = FMsgs[messages].msg_hdr;
            h = {};
            h.msg_name = &FTo[i];
            h.msg_namelen = sizeof(sockaddr_in);
            for (int k = 0; k < n; ++k)
                FIov[i + k] = {FData[i + k], FLen[i + k]};
            h.msg_iov = &FIov[i];
            h.msg_iovlen = size_t(n);
            if (n > 1) {
                h.msg_control = FControl[messages];
                h.msg_controllen = CMSG_SPACE(sizeof(uint16_t));
                cmsghdr* c = CMSG_FIRSTHDR(&h);
                c->cmsg_level = SOL_UDP;
                c->cmsg_type = UDP_SEGMENT;
                c->cmsg_len = CMSG_LEN(sizeof(uint16_t));
                const uint16_t segment = FLen[i];
                std::memcpy(CMSG_DATA(c), &segment, sizeof segment);
            }
            FGroupSize[messages] = n;
            i += n;
        }
        int done = 0;
        while (done < messages) {
            const int sent =
                sendmmsg(Socket, FMsgs + done, unsigned(messages - done), MSG_DONTWAIT);
            if (sent > 0) {
                for (int k = 0; k < sent; ++k)
                    next += FGroupSize[done + k];
                done += sent;
                continue;
            }
            if (FGroupSize[done] > 1 &&
                (errno == EINVAL || errno == EIO || errno == ENOPROTOOPT || errno == EOPNOTSUPP)) {
                // Segmented sends do not work here: the rest goes datagram by datagram.
                SegmentedSends.store(false, std::memory_order_relaxed);
                break;
            }
            // A message the kernel refuses is lost, as a failed single send would be.
            next += FGroupSize[done];
            ++done;
        }
    }
    FCount = 0;
}

namespace {

struct TThreadBatch {
    int Depth = 0;
    int Socket = -1;
    TUDPServer* Server = nullptr;
    TDatagramBatch Batch;
};

thread_local std::unique_ptr<TThreadBatch> ThreadBatch;

void Flush(TThreadBatch& b) {
    if (b.Batch.Count() == 0) return;
    b.Batch.Send(b.Socket);
    b.Server->BatchReleased();
    b.Socket = -1;
    b.Server = nullptr;
}

} // namespace

bool QueueSend(TUDPServer* Server, int Socket, const sockaddr_in& To, const void* Data, int Len) {
    TThreadBatch* b = ThreadBatch.get();
    if (!b || b->Depth == 0) return false;
    if (b->Batch.Count() > 0 && b->Socket != Socket) Flush(*b);
    if (Len > BatchedDatagramMax) {
        Flush(*b);
        return false;
    }
    if (b->Batch.Count() == 0) {
        b->Socket = Socket;
        b->Server = Server;
        Server->BatchTaken();
    }
    b->Batch.Add(To, Data, Len);
    if (b->Batch.Full()) Flush(*b);
    return true;
}

void FlushSends() {
    if (TThreadBatch* b = ThreadBatch.get()) Flush(*b);
}

void OpenBatch() {
    if (!ThreadBatch) ThreadBatch = std::make_unique<TThreadBatch>();
    ++ThreadBatch->Depth;
}

void CloseBatch() {
    Flush(*ThreadBatch);
    --ThreadBatch->Depth;
}

} // namespace ovx::udp
