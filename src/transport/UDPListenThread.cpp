#include "transport/UDPListenThread.h"

#include "transport/IOCPThreadPool.h"
#include "transport/UDPServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netinet/udp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovx {

namespace {

// Where locks nest, the order is GlobalLock, ThreadListLock, a listen thread's FLock, BufferLock.
struct TShared {
    std::mutex GlobalLock;
    int EndpointCount = 0;
    std::unique_ptr<TIOCPThreadPool> Pool;
    std::mutex ThreadListLock;
    std::vector<std::unique_ptr<TUDPListenThread>> Threads;
    std::mutex BufferLock;
    std::vector<uint8_t*> SpareBuffers;
};

TShared& Shared() {
    static TShared* s = new TShared; // lives to process end, after every endpoint
    return *s;
}

// Delivers the datagrams of one read on a worker thread.
class TRecvWorker final : public TIOCPWorker {
public:
    TRecvWorker(TUDPServer* server, uint64_t seq, const TRecvBatch& batch)
        : FServer(server), FSeq(seq), FBatch(batch) {}
    ~TRecvWorker() override {
        // Never run (refused or dropped with the queue): the buffers come back and the
        // endpoint skips the sequence number.
        if (FRan) return;
        FServer->Arrive(FSeq, FBatch, true);
    }
    void Run() override {
        FRan = true;
        FServer->Arrive(FSeq, FBatch, false);
    }

private:
    TUDPServer* FServer;
    uint64_t FSeq;
    TRecvBatch FBatch;
    bool FRan = false;
};

constexpr int MaxBatch = TRecvBatch::Capacity;
constexpr int MaxServersPerThread = 20;

} // namespace

namespace udp {

void AddRef() {
    TShared& s = Shared();
    std::lock_guard g(s.GlobalLock);
    if (s.EndpointCount++ == 0) {
        int cpus = int(std::max(1u, std::thread::hardware_concurrency()));
        // Four processors give 9 static workers. With 16 the 33 static workers exceed 30, and the
        // pool raises its maximum to match.
        s.Pool = std::make_unique<TIOCPThreadPool>(2 * cpus + 1, 30);
        s.Pool->Start();
    }
}

void Release() {
    TShared& s = Shared();
    std::lock_guard g(s.GlobalLock);
    if (s.EndpointCount == 0) return;
    if (--s.EndpointCount > 0) return;
    {
        std::lock_guard t(s.ThreadListLock);
        // Joins the listen threads, so nothing feeds the pool when it goes next. Their destructors
        // put stashed buffers back on the spare list.
        s.Threads.clear();
    }
    s.Pool.reset();
    // Locked only now because the steps above call ReturnBuffer, which takes the same lock.
    std::lock_guard b(s.BufferLock);
    for (uint8_t* p : s.SpareBuffers)
        delete[] p;
    s.SpareBuffers.clear();
}

// Null before the first AddRef and after the last Release.
TIOCPThreadPool* Pool() {
    return Shared().Pool.get();
}

// Reuses the buffer returned last and allocates when none is spare. Old contents are not cleared.
uint8_t* TakeBuffer() {
    TShared& s = Shared();
    {
        std::lock_guard b(s.BufferLock);
        if (!s.SpareBuffers.empty()) {
            uint8_t* p = s.SpareBuffers.back();
            s.SpareBuffers.pop_back();
            return p;
        }
    }
    return new uint8_t[RecvBufferSize];
}

void ReturnBuffer(uint8_t* buffer) {
    ReturnBuffers(&buffer, 1);
}

void ReturnBuffers(uint8_t* const* buffers, int count) {
    TShared& s = Shared();
    std::lock_guard b(s.BufferLock);
    s.SpareBuffers.insert(s.SpareBuffers.end(), buffers, buffers + count);
}

TUDPListenThread* Attach(TUDPServer* server) {
    TShared& s = Shared();
    std::lock_guard t(s.ThreadListLock);
    TUDPListenThread* chosen = nullptr;
    // The first three endpoints each get a new thread. After that the least loaded one is chosen,
    // the earliest on a tie: loads 5, 2, 2 pick the second. If all hold 20, none is below the
    // starting value and a thread is added.
    if (s.Threads.size() >= 3) {
        int best = MaxServersPerThread;
        for (auto& th : s.Threads) {
            int n = th->UDPServerCount();
            if (n < best) {
                best = n;
                chosen = th.get();
            }
        }
    }
    if (!chosen) {
        s.Threads.push_back(std::make_unique<TUDPListenThread>());
        chosen = s.Threads.back().get();
    }
    chosen->AddUDPServer(server);
    return chosen;
}

void Detach(TUDPServer* server, TUDPListenThread* thread) {
    TShared& s = Shared();
    // Declared outside the locked block so that the destructor, which joins the thread, runs after
    // ThreadListLock is released. The caller must not use the thread pointer after Detach.
    std::unique_ptr<TUDPListenThread> freed;
    {
        std::lock_guard t(s.ThreadListLock);
        thread->RemoveUDPServer(server);
        if (s.Threads.size() > 3 && thread->UDPServerCount() == 0) {
            auto it = std::find_if(s.Threads.begin(), s.Threads.end(),
                                   [&](auto& p) { return p.get() == thread; });
            if (it != s.Threads.end()) {
                freed = std::move(*it);
                s.Threads.erase(it);
            }
        }
    }
}

int ListenThreadCount() {
    TShared& s = Shared();
    std::lock_guard t(s.ThreadListLock);
    return int(s.Threads.size());
}

std::vector<int> ListenThreadLoads() {
    TShared& s = Shared();
    std::lock_guard t(s.ThreadListLock);
    std::vector<int> loads;
    for (auto& th : s.Threads)
        loads.push_back(th->UDPServerCount());
    return loads;
}

} // namespace udp

TUDPListenThread::TUDPListenThread() {
    FEpoll = epoll_create1(EPOLL_CLOEXEC);
    FWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    // A null pointer marks the wake descriptor; endpoints register their own address.
    ev.data.ptr = nullptr;
    epoll_ctl(FEpoll, EPOLL_CTL_ADD, FWakeFd, &ev);
    // Started last, since Execute uses the epoll descriptor at once.
    FThread = std::thread([this] {
        pthread_setname_np(pthread_self(), "ovx-listen");
        Execute();
    });
}

TUDPListenThread::~TUDPListenThread() {
    // Set before the write, so the woken loop sees it. The event count is not read back and stays
    // ready, so a wake-up sent before the thread reaches epoll_wait still ends that wait instead
    // of leaving it to the 1000 ms time-out.
    FTerminated = true;
    uint64_t one = 1;
    (void)!write(FWakeFd, &one, sizeof one);
    if (FThread.joinable()) FThread.join();
    for (uint8_t* b : FStash)
        udp::ReturnBuffer(b);
    close(FEpoll);
    close(FWakeFd);
}

void TUDPListenThread::AddUDPServer(TUDPServer* server) {
    std::lock_guard g(FLock);
    FUDPServerList.push_back(server);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = server;
    epoll_ctl(FEpoll, EPOLL_CTL_ADD, server->Socket(), &ev);
}

// Execute holds FLock while it reads, so once this returns the listen thread no longer touches the
// endpoint. The socket must still be open for the epoll call.
void TUDPListenThread::RemoveUDPServer(TUDPServer* server) {
    std::lock_guard g(FLock);
    auto it = std::find(FUDPServerList.begin(), FUDPServerList.end(), server);
    if (it == FUDPServerList.end()) return;
    epoll_ctl(FEpoll, EPOLL_CTL_DEL, server->Socket(), nullptr);
    FUDPServerList.erase(it);
}

int TUDPListenThread::UDPServerCount() {
    std::lock_guard g(FLock);
    return int(FUDPServerList.size());
}

// Reads what the socket holds (a batch at a time) and hands every datagram to the pool.
void TUDPListenThread::ReadServer(TUDPServer* server) {
    if (server->Coalesced()) {
        ReadCoalesced(server);
        return;
    }
    for (int round = 0; round < 4; ++round) {
        // Buffers not filled stay with the thread for the next read.
        while (FStash.size() < size_t(MaxBatch))
            FStash.push_back(udp::TakeBuffer());
        uint8_t** bufs = FStash.data();
        mmsghdr msgs[MaxBatch];
        iovec iov[MaxBatch];
        for (int i = 0; i < MaxBatch; ++i) {
            iov[i] = {bufs[i] + 16, 8192};
            msgs[i] = {};
            msgs[i].msg_hdr.msg_name = bufs[i];
            msgs[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        int n = recvmmsg(server->Socket(), msgs, MaxBatch, MSG_DONTWAIT, nullptr);
        int count = n < 0 ? 0 : n;
        if (server->PendingJobs() > TUDPServer::MaxPendingJobs) {
            // The buffers stay in the stash for the next read.
            server->DroppedBacklog += uint64_t(count);
            if (count < MaxBatch) return;
            continue;
        }
        TRecvBatch batch;
        for (int i = 0; i < count; ++i) {
            // Truncated datagrams (over 8192 bytes) count as failed receives.
            bool ok = msgs[i].msg_len > 0 && !(msgs[i].msg_hdr.msg_flags & MSG_TRUNC);
            if (!ok) continue;
            batch.Buffers[batch.Count] = bufs[i];
            batch.Lens[batch.Count++] = int(msgs[i].msg_len);
            bufs[i] = nullptr;
        }
        Queue(server, batch);
        FStash.erase(std::remove(FStash.begin(), FStash.end(), nullptr), FStash.end());
        if (count < MaxBatch) return;
    }
}

void TUDPListenThread::Queue(TUDPServer* server, TRecvBatch& batch) {
    // One job for what one read brought: the hand-over, the ordering and the delivery lock
    // are paid once per read rather than once per datagram. A refused job returns its
    // buffers.
    if (batch.Count == 0) return;
    std::unique_ptr<TIOCPWorker> job =
        std::make_unique<TRecvWorker>(server, server->JobQueued(batch.Count), batch);
    batch.Count = 0;
    if (TIOCPThreadPool* pool = udp::Pool()) pool->ProcessJob(job);
}

namespace {
// A coalesced read holds at most 64 datagrams of one size in at most 64 KiB.
constexpr size_t CoalescedSpace = 65536;
constexpr int CoalescedReads = 8;
} // namespace

void TUDPListenThread::ReadCoalesced(TUDPServer* server) {
    if (!FCoalesced) FCoalesced = std::make_unique<uint8_t[]>(CoalescedSpace * CoalescedReads);
    for (int round = 0; round < 4; ++round) {
        mmsghdr msgs[CoalescedReads];
        iovec iov[CoalescedReads];
        sockaddr_in peers[CoalescedReads];
        alignas(cmsghdr) uint8_t control[CoalescedReads][CMSG_SPACE(sizeof(int))];
        for (int i = 0; i < CoalescedReads; ++i) {
            iov[i] = {FCoalesced.get() + size_t(i) * CoalescedSpace, CoalescedSpace};
            msgs[i] = {};
            msgs[i].msg_hdr.msg_name = &peers[i];
            msgs[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
            msgs[i].msg_hdr.msg_control = control[i];
            msgs[i].msg_hdr.msg_controllen = sizeof control[i];
        }
        const int n = recvmmsg(server->Socket(), msgs, CoalescedReads, MSG_DONTWAIT, nullptr);
        const int count = n < 0 ? 0 : n;
        const bool backlog = server->PendingJobs() > TUDPServer::MaxPendingJobs;
        TRecvBatch batch;
        for (int i = 0; i < count && !backlog; ++i) {
            const msghdr& h = msgs[i].msg_hdr;
            const size_t len = msgs[i].msg_len;
            if (len == 0 || (h.msg_flags & MSG_TRUNC)) continue;
            size_t segment = len;
            for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&h), c))
                if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_GRO) {
                    int size = 0;
                    std::memcpy(&size, CMSG_DATA(c), sizeof size);
                    if (size > 0) segment = size_t(size);
                }
            const uint8_t* from = static_cast<const uint8_t*>(iov[i].iov_base);
            for (size_t at = 0; at < len; at += segment) {
                const size_t part = std::min(segment, len - at);
                // Datagrams over 8192 bytes count as failed receives, as in plain reads.
                if (part > RecvBufferSize - 16) continue;
                uint8_t* b = udp::TakeBuffer();
                std::memcpy(b, &peers[i], sizeof(sockaddr_in));
                std::memcpy(b + 16, from + at, part);
                batch.Buffers[batch.Count] = b;
                batch.Lens[batch.Count++] = int(part);
                if (batch.Count == TRecvBatch::Capacity) Queue(server, batch);
            }
        }
        if (backlog) server->DroppedBacklog += uint64_t(count);
        Queue(server, batch);
        if (count < CoalescedReads) return;
    }
}

void TUDPListenThread::Execute() {
    // Room for a full thread's 20 endpoints and the wake descriptor.
    epoll_event events[MaxServersPerThread + 1];
    while (!FTerminated) {
        int n = epoll_wait(FEpoll, events, MaxServersPerThread + 1, 1000);
        if (n <= 0) continue;
        std::lock_guard g(FLock);
        for (int i = 0; i < n; ++i) {
            auto* server = static_cast<TUDPServer*>(events[i].data.ptr);
            if (!server) continue;
            // The endpoint may have been removed between epoll_wait and the lock, so the pointer
            // is only compared until it is found in the list.
            if (std::find(FUDPServerList.begin(), FUDPServerList.end(), server) ==
                FUDPServerList.end())
                continue;
            ReadServer(server);
        }
    }
}

} // namespace ovx
