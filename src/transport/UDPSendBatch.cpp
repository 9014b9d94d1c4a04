#include "transport/UDPSendBatch.h"

#include "transport/UDPServer.h"

#include <cstring>
#include <memory>

namespace ovx::udp {

bool TDatagramBatch::Add(const sockaddr_in& To, const void* Data, int Len) {
    if (Len > BatchedDatagramMax || Full()) return false;
    int i = FCount++;
    std::memcpy(FData[i], Data, size_t(Len));
    FTo[i] = To;
    FIov[i] = {FData[i], size_t(Len)};
    FMsgs[i] = {};
    FMsgs[i].msg_hdr.msg_name = &FTo[i];
    FMsgs[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
    FMsgs[i].msg_hdr.msg_iov = &FIov[i];
    FMsgs[i].msg_hdr.msg_iovlen = 1;
    return true;
}

void TDatagramBatch::Send(int Socket) {
    int sent = 0;
    while (sent < FCount) {
        int n = sendmmsg(Socket, FMsgs + sent, unsigned(FCount - sent), MSG_DONTWAIT);
        // A datagram the kernel refuses is lost, as a failed single send would be.
        sent += n > 0 ? n : 1;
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
