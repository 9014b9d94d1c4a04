#include "transport/UDPServer.h"

#include "platform/MainLoop.h"
#include "transport/UDPListenThread.h"
#include "transport/UDPSendBatch.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <future>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ovx {

namespace {
// The endpoint whose datagram this thread is delivering, so closing it from its own read
// event does not wait for itself.
thread_local TUDPServer* DeliveringServer = nullptr;
} // namespace

int UDPListenThreadCount() {
    return udp::ListenThreadCount();
}
std::vector<int> UDPListenThreadLoads() {
    return udp::ListenThreadLoads();
}

TUDPServer::TUDPServer() {
    udp::AddRef();
}

TUDPServer::~TUDPServer() {
    SetActive(false);
    udp::Release();
}

void TUDPServer::SetActive(bool Value) {
    if (Value == Active()) return;
    if (Value) {
        int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        if (s < 0) throw ESocketError("Create Socket Error!");
        if (FBindIP.empty()) FBindIP = "0.0.0.0";
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(FDefaultPort));
        // An address that does not parse is refused rather than bound as 255.255.255.255.
        if (inet_pton(AF_INET, FBindIP.c_str(), &a.sin_addr) != 1) {
            close(s);
            throw ESocketError("Socket Bind Error!");
        }
        if (FBindIP == "0.0.0.0") {
            int one = 1;
            setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        }
        if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(s);
            throw ESocketError("Socket Bind Error!");
        }
        // Ask for the largest buffers; the kernel caps them at its limit (the forced form
        // works when the process may raise it).
        int big = 0x7FFFFFFF;
        if (setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big) != 0)
            setsockopt(s, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        if (setsockopt(s, SOL_SOCKET, SO_SNDBUFFORCE, &big, sizeof big) != 0)
            setsockopt(s, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
        int one = 1;
        FCoalesced = setsockopt(s, SOL_UDP, UDP_GRO, &one, sizeof one) == 0;
        FServerAddrIn = a;
        FServerSocket = s;
        FUDPListenThread = udp::Attach(this);
    } else {
        udp::Detach(this, FUDPListenThread);
        FUDPListenThread = nullptr;
        // Jobs already queued still run; they must not find the endpoint gone. Datagrams
        // queued in send batches leave before the socket closes.
        udp::FlushSends();
        if (DeliveringServer != this)
            while (!DeliveryIdle())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        while (FBatchHolders.load() > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        SendOutbox();
        int s = FServerSocket.exchange(-1);
        close(s);
    }
}

void TUDPServer::SetDefaultPort(int v) {
    SetActive(false);
    FDefaultPort = v;
}

int TUDPServer::Port() const {
    int s = FServerSocket.load();
    if (s < 0) return 0;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

void TUDPServer::SendBuffer(const sockaddr_in& ClientAddrIn, const void* Buffer, int Len) {
    int s = FServerSocket.load();
    if (s < 0 || Len < 0) return;
    if (DeliveringServer == this) {
        // Only the delivering thread touches the outbox.
        if (!FOutbox) FOutbox = std::make_unique<udp::TDatagramBatch>();
        if (FOutbox->Add(ClientAddrIn, Buffer, Len)) {
            if (FOutbox->Full()) SendOutbox();
            return;
        }
        SendOutbox();
    } else if (udp::QueueSend(this, s, ClientAddrIn, Buffer, Len)) {
        return;
    }
    sendto(s, Buffer, size_t(Len), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&ClientAddrIn),
           sizeof ClientAddrIn);
}

void TUDPServer::SendBuffer(const std::string& IP, int Port, const void* Buffer, int Len) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(Port));
    if (inet_pton(AF_INET, IP.c_str(), &a.sin_addr) != 1) return;
    SendBuffer(a, Buffer, Len);
}

void TUDPServer::SendBuffer(const TIpKey& IpKey, const void* Buffer, int Len) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(IpKey.Port);
    a.sin_addr.s_addr = htonl(IpKey.Ip);
    SendBuffer(a, Buffer, Len);
}

bool TUDPServer::DeliveryIdle() {
    std::lock_guard g(FOrderLock);
    return FPendingJobs.load() == 0 && !FDelivering;
}

void TUDPServer::SendOutbox() {
    int s = FServerSocket.load();
    if (FOutbox && FOutbox->Count() > 0 && s >= 0) FOutbox->Send(s);
}

void TUDPServer::FlushQueuedSends() {
    // With further datagrams of this endpoint already read, the outbox waits for their
    // answers and leaves with them (when full, or when nothing is left to deliver): an event
    // that runs long holds it back no longer than it holds back those datagrams themselves.
    if (DeliveringServer == this && FPendingJobs.load() <= 1) SendOutbox();
    udp::FlushSends();
}

void TUDPServer::Arrive(uint64_t Seq, const TRecvBatch& Batch, bool Dropped) {
    {
        std::lock_guard g(FOrderLock);
        size_t idx = size_t(Seq - FBase);
        if (FOrdered.size() <= idx) FOrdered.resize(idx + 1);
        TArrived& a = FOrdered[idx];
        a.Present = true;
        a.Dropped = Dropped;
        a.Batch.Count = Batch.Count;
        std::copy_n(Batch.Buffers, Batch.Count, a.Batch.Buffers);
        std::copy_n(Batch.Lens, Batch.Count, a.Batch.Lens);
        if (FDelivering) return;
        FDelivering = true;
    }
    while (true) {
        TArrived a;
        {
            std::unique_lock g(FOrderLock);
            if (FOrdered.empty() || !FOrdered.front().Present) {
                // Nothing due. When no datagram is on its way either, what the deliveries
                // queued leaves now (then look again); otherwise the next delivery sends it.
                if (FPendingJobs.load() == 0 && FOutbox && FOutbox->Count() > 0) {
                    g.unlock();
                    SendOutbox();
                    continue;
                }
                FDelivering = false;
                return;
            }
            a = FOrdered.front();
            FOrdered.pop_front();
            ++FBase;
        }
        if (a.Dropped)
            FPendingJobs -= a.Batch.Count;
        else
            Deliver(a.Batch);
        udp::ReturnBuffers(a.Batch.Buffers, a.Batch.Count);
    }
}

void TUDPServer::Deliver(const TRecvBatch& Batch) {
    std::lock_guard g(FRecvLock);
    for (int i = 0; i < Batch.Count; ++i) {
        sockaddr_in peer;
        std::memcpy(&peer, Batch.Buffers[i], sizeof peer);
        const uint8_t* data = Batch.Buffers[i] + 16;
        const int len = Batch.Lens[i];
        auto run = [&] {
            TUDPServer* previous = DeliveringServer;
            DeliveringServer = this;
            try {
                if (OnUDPRead) OnUDPRead(this, peer, data, len);
                if (OnUDPRead2) {
                    uint32_t ip = ntohl(peer.sin_addr.s_addr);
                    OnUDPRead2(this, IpToStr(ip), ntohs(peer.sin_port), data, len);
                }
            } catch (...) {
            }
            DeliveringServer = previous;
        };
        if (FThreadedEvent || !FMainLoop || FMainLoop->IsLoopThread()) {
            run();
        } else {
            std::promise<void> done;
            FMainLoop->Post([&] {
                run();
                done.set_value();
            });
            done.get_future().wait();
        }
        // Counted down one by one: a read event that flushes its replies sees whether further
        // datagrams of this endpoint are still waiting for delivery.
        --FPendingJobs;
    }
}

} // namespace ovx
