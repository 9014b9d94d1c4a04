// The UDP endpoint, listen threads and worker pool on real loopback sockets.
#include "transport/UDPServer.h"
#include "transport/IOCPThreadPool.h"
#include "transport/UDPSendBatch.h"

#include "platform/MainLoop.h"

#include "common/LoopbackUdp.h"
#include "common/WaitUntil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ovx;
using ovx::test::WaitUntil;
using namespace std::chrono_literals;

namespace {

TEST(UDPServer, BindRulesAndPorts) {
    TUDPServer a;
    a.SetBindIP("127.0.0.1");
    a.SetActive(true);
    ASSERT_TRUE(a.Active());
    int port = a.Port();
    EXPECT_GT(port, 0); // port 0: the system chose one

    TUDPServer b;
    b.SetBindIP("127.0.0.1");
    b.SetDefaultPort(port);
    try {
        b.SetActive(true);
        FAIL() << "bind should fail";
    } catch (const ESocketError& e) {
        EXPECT_STREQ(e.what(), "Socket Bind Error!");
    }
    EXPECT_FALSE(b.Active());
    EXPECT_EQ(b.Port(), 0);

    // Both on all addresses with the reuse option: the second bind succeeds.
    TUDPServer c, d;
    c.SetActive(true);
    d.SetDefaultPort(c.Port());
    EXPECT_NO_THROW(d.SetActive(true));
    EXPECT_EQ(d.Port(), c.Port());

    // Changing the port closes the endpoint.
    a.SetDefaultPort(0);
    EXPECT_FALSE(a.Active());
}

TEST(UDPServer, DeliversWholeDatagramsOneAtATime) {
    TUDPServer rx, tx;
    rx.SetBindIP("127.0.0.1");
    std::atomic<int> inside{0}, overlap{0}, count{0};
    std::atomic<int> lastLen{0};
    std::string peerIp;
    rx.OnUDPRead2 = [&](TUDPServer*, const std::string& ip, int, const void* buf, int len) {
        if (inside.fetch_add(1) != 0) ++overlap;
        std::this_thread::sleep_for(200us);
        if (len == 8192 && static_cast<const uint8_t*>(buf)[8191] != 0x5A)
            lastLen = -1;
        else
            lastLen = len;
        peerIp = ip;
        --inside;
        ++count;
    };
    rx.SetActive(true);
    tx.SetActive(true);
    std::vector<uint8_t> big(8192, 0x5A);
    tx.SendBuffer("127.0.0.1", rx.Port(), big.data(), 8192);
    ASSERT_TRUE(WaitUntil([&] { return count == 1; }));
    EXPECT_EQ(lastLen.load(), 8192);
    EXPECT_EQ(peerIp, "127.0.0.1");
    for (int i = 0; i < 200; ++i)
        tx.SendBuffer(MakeIpKey(0x7F000001, uint16_t(rx.Port())), big.data(), 100);
    ASSERT_TRUE(WaitUntil([&] { return count == 201; }));
    EXPECT_EQ(overlap.load(), 0);
    tx.SendBuffer("not an address", rx.Port(), big.data(), 10); // sends nothing
}

// A plain socket on 127.0.0.1 for watching what an endpoint sends.
struct TPlainSocket : test::TLoopbackUdp {
    TPlainSocket() {
        timeval tv{3, 0};
        setsockopt(Fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    // The next datagram (empty on time-out); with dontWait, empty at once if none is there.
    std::string Next(bool dontWait = false) {
        char buf[9000];
        ssize_t n = recv(Fd(), buf, sizeof buf, dontWait ? MSG_DONTWAIT : 0);
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    }
};

// A reply numbered (message, part), padded to len bytes.
std::string Reply(uint32_t message, uint32_t part, size_t len) {
    std::string r(len, char('a' + part));
    std::memcpy(r.data(), &message, 4);
    std::memcpy(r.data() + 4, &part, 4);
    return r;
}

TEST(UDPServer, RepliesFromReadEventsLeaveInOrder) {
    // Every datagram is answered with three, the middle one too big to be queued with the
    // others; whatever the batching does, the peer must see them all, in order.
    TUDPServer echo;
    echo.SetBindIP("127.0.0.1");
    const size_t sizes[3] = {100, 3000, 27};
    echo.OnUDPRead = [&](TUDPServer* s, const sockaddr_in& peer, const void* buf, int) {
        uint32_t message;
        std::memcpy(&message, buf, 4);
        for (uint32_t part = 0; part < 3; ++part) {
            std::string r = Reply(message, part, sizes[part]);
            s->SendBuffer(peer, r.data(), int(r.size()));
        }
    };
    echo.SetActive(true);
    TPlainSocket peer;
    // Groups of 20 keep the replies within the peer's receive buffer.
    for (uint32_t group = 0; group < 300; group += 20) {
        for (uint32_t m = group; m < group + 20; ++m)
            peer.SendTo(echo.Port(), &m, 4);
        for (uint32_t m = group; m < group + 20; ++m)
            for (uint32_t part = 0; part < 3; ++part)
                ASSERT_EQ(peer.Next(), Reply(m, part, sizes[part])) << m << "/" << part;
    }
}

TEST(UDPServer, AReplyQueuedByAClosingReadEventStillLeaves) {
    TUDPServer echo;
    echo.SetBindIP("127.0.0.1");
    echo.OnUDPRead = [&](TUDPServer* s, const sockaddr_in& peer, const void*, int) {
        s->SendBuffer(peer, "bye", 3);
        s->SetActive(false);
    };
    echo.SetActive(true);
    TPlainSocket peer;
    peer.SendTo(echo.Port(), "x", 1);
    EXPECT_EQ(peer.Next(), "bye");
    ASSERT_TRUE(WaitUntil([&] { return !echo.Active(); }));
}

TEST(UDPServer, ABatchOnTheCallingThreadLeavesWhenItCloses) {
    TUDPServer tx;
    tx.SetBindIP("127.0.0.1");
    tx.SetActive(true);
    TPlainSocket peer;
    {
        udp::TSendBatchScope batch;
        for (uint32_t m = 0; m < 10; ++m) {
            std::string r = Reply(m, 0, 50);
            tx.SendBuffer("127.0.0.1", peer.Port(), r.data(), int(r.size()));
        }
        EXPECT_EQ(peer.Next(true), ""); // still queued
        {
            udp::TSendBatchScope inner; // an inner scope sends what is queued when it ends
            std::string big = Reply(10, 1, 2000);
            tx.SendBuffer("127.0.0.1", peer.Port(), big.data(), int(big.size()));
        }
        for (uint32_t m = 0; m < 10; ++m)
            EXPECT_EQ(peer.Next(), Reply(m, 0, 50));
        EXPECT_EQ(peer.Next(), Reply(10, 1, 2000));
        // More than a batch holds: the full batch leaves on its own, in order.
        for (uint32_t m = 0; m < udp::BatchCapacity + 5; ++m) {
            std::string r = Reply(m, 2, 30);
            tx.SendBuffer("127.0.0.1", peer.Port(), r.data(), int(r.size()));
        }
        for (uint32_t m = 0; m < udp::BatchCapacity; ++m)
            EXPECT_EQ(peer.Next(), Reply(m, 2, 30));
        EXPECT_EQ(peer.Next(true), "");
    }
    for (uint32_t m = udp::BatchCapacity; m < udp::BatchCapacity + 5; ++m)
        EXPECT_EQ(peer.Next(), Reply(m, 2, 30));
    // Without a batch every send leaves at once.
    tx.SendBuffer("127.0.0.1", peer.Port(), "now", 3);
    EXPECT_EQ(peer.Next(), "now");
}

TEST(UDPServer, ABatchArrivesDatagramByDatagramWhateverItsSizesAndAddresses) {
    // Runs of one size to one address leave as segmented sends; the peers must still see
    // exactly the datagrams queued, in order: runs cut at the segment limit, a shorter last
    // one, a longer one after a run, an empty one, and addresses taking turns.
    TPlainSocket a, b, from;
    struct TItem {
        TPlainSocket* To;
        std::string Data;
    };
    std::vector<TItem> items;
    uint32_t n = 0;
    auto add = [&](TPlainSocket& to, size_t len) {
        std::string d = len >= 8 ? Reply(n, 7, len) : std::string(len, char('A' + n % 26));
        ++n;
        items.push_back({&to, d});
    };
    for (int i = 0; i < 10; ++i)
        add(a, 968);
    add(a, 500);
    add(a, 968);
    add(a, 1000);
    add(a, 0);
    add(a, 27);
    for (int i = 0; i < 9; ++i)
        add(i % 2 ? a : b, 27);
    for (int i = 0; i < 5; ++i)
        add(b, 27);
    add(b, 1);
    ASSERT_LE(items.size(), size_t(udp::BatchCapacity));
    udp::TDatagramBatch batch;
    for (const TItem& it : items) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(it.To->Port());
        ASSERT_TRUE(batch.Add(to, it.Data.data(), int(it.Data.size())));
    }
    batch.Send(from.Fd());
    EXPECT_EQ(batch.Count(), 0);
    for (const TItem& it : items) {
        char buf[2048];
        ssize_t got = recv(it.To->Fd(), buf, sizeof buf, 0);
        ASSERT_EQ(got, ssize_t(it.Data.size()));
        EXPECT_EQ(std::string(buf, size_t(got)), it.Data);
    }
    EXPECT_EQ(a.Next(true), "");
    EXPECT_EQ(b.Next(true), "");
}

TEST(UDPServer, CoalescedReadsAreDeliveredDatagramByDatagram) {
    // Segmented sends reach an endpoint that takes coalesced reads as one read each; its
    // read events must still see the datagrams one by one, whole and in order.
    TUDPServer rx;
    rx.SetBindIP("127.0.0.1");
    std::mutex m;
    std::vector<std::string> got;
    rx.OnUDPRead = [&](TUDPServer*, const sockaddr_in&, const void* buf, int len) {
        std::lock_guard g(m);
        got.emplace_back(static_cast<const char*>(buf), size_t(len));
    };
    rx.SetActive(true);
    EXPECT_TRUE(rx.Coalesced()); // every kernel this is built for takes UDP_GRO
    TPlainSocket from;
    std::vector<std::string> sent;
    udp::TDatagramBatch batch;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(rx.Port()));
    for (size_t len : {968, 968, 968, 968, 968, 968, 968, 500, 27, 27, 27, 8, 968})
        sent.push_back(Reply(uint32_t(sent.size()), 1, len));
    for (int round = 0; round < 51; ++round) {
        for (const std::string& d : sent)
            ASSERT_TRUE(batch.Add(to, d.data(), int(d.size())));
        batch.Send(from.Fd());
    }
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard g(m);
        return got.size() == 51 * sent.size();
    }));
    std::lock_guard g(m);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], sent[i % sent.size()]) << i;
    rx.SetActive(false);
}

TEST(UDPServer, EventsOnTheLoopThreadWhenNotThreaded) {
    TThreadMainLoop loop;
    TUDPServer rx, tx;
    rx.SetBindIP("127.0.0.1");
    rx.SetThreadedEvent(false);
    rx.SetMainLoop(&loop);
    std::atomic<bool> onLoop{false};
    std::atomic<int> count{0};
    rx.OnUDPRead = [&](TUDPServer*, const sockaddr_in&, const void*, int) {
        onLoop = loop.IsLoopThread();
        ++count;
    };
    rx.SetActive(true);
    tx.SetActive(true);
    uint8_t b[4] = {1, 2, 3, 4};
    tx.SendBuffer("127.0.0.1", rx.Port(), b, 4);
    ASSERT_TRUE(WaitUntil([&] { return count == 1; }));
    EXPECT_TRUE(onLoop.load());
}

TEST(UDPServer, ListenThreadAssignment) {
    ASSERT_EQ(UDPListenThreadCount(), 0);
    std::vector<std::unique_ptr<TUDPServer>> eps;
    auto open = [&] {
        eps.push_back(std::make_unique<TUDPServer>());
        eps.back()->SetBindIP("127.0.0.1");
        eps.back()->SetActive(true);
    };
    for (int i = 0; i < 3; ++i)
        open();
    EXPECT_EQ(UDPListenThreadLoads(), (std::vector<int>{1, 1, 1}));
    eps[1]->SetActive(false);
    EXPECT_EQ(UDPListenThreadLoads(), (std::vector<int>{1, 0, 1})); // three threads stay
    open(); // the 4th joins the least loaded
    EXPECT_EQ(UDPListenThreadLoads(), (std::vector<int>{1, 1, 1}));
    while (eps.size() < 62)
        open(); // 61 open endpoints (one entry is closed)
    EXPECT_EQ(UDPListenThreadLoads(), (std::vector<int>{20, 20, 20, 1}));
    eps.back()->SetActive(false); // a fourth thread left empty is freed
    EXPECT_EQ(UDPListenThreadLoads(), (std::vector<int>{20, 20, 20}));
    eps.clear();
    EXPECT_EQ(UDPListenThreadCount(), 0);
}

struct TBlockJob : TIOCPWorker {
    std::mutex& m;
    std::atomic<int>& done;
    TBlockJob(std::mutex& m, std::atomic<int>& d) : m(m), done(d) {}
    void Run() override {
        std::lock_guard g(m);
        ++done;
    }
};

TEST(WorkerPool, GrowAndShrinkDecisions) {
    EXPECT_EQ(TIOCPThreadPool::ResizeDecision(9, 10, 5, 30), 2);
    EXPECT_EQ(TIOCPThreadPool::ResizeDecision(9, 10, 5, 11), 1);
    EXPECT_EQ(TIOCPThreadPool::ResizeDecision(9, 30, 5, 30), 0);
    EXPECT_EQ(TIOCPThreadPool::ResizeDecision(1, 10, 8, 30), -2);
    EXPECT_EQ(TIOCPThreadPool::ResizeDecision(1, 10, 9, 30), -1);
    EXPECT_EQ(TIOCPThreadPool::ResizeDecision(5, 10, 3, 30), 0);

    TIOCPThreadPool pool(1, 30);
    EXPECT_EQ(pool.StaticThreadCount(), 3);
    pool.Start();
    ASSERT_EQ(pool.ThreadCount(), 3);
    // Three busy of three: the check adds two.
    std::mutex gate;
    std::atomic<int> done{0};
    gate.lock();
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<TIOCPWorker> j = std::make_unique<TBlockJob>(gate, done);
        ASSERT_TRUE(pool.ProcessJob(j));
    }
    ASSERT_TRUE(WaitUntil([&] { return pool.BusyCount() == 3; }));
    pool.ManagerCheck();
    EXPECT_EQ(pool.ThreadCount(), 5);
    gate.unlock();
    ASSERT_TRUE(WaitUntil([&] { return done == 3 && pool.BusyCount() == 0; }));
    // None busy of five: shrink back towards the static count.
    pool.ManagerCheck();
    ASSERT_TRUE(WaitUntil([&] { return pool.ThreadCount() == 3; }));
    pool.Stop();
    std::unique_ptr<TIOCPWorker> j = std::make_unique<TBlockJob>(gate, done);
    EXPECT_FALSE(pool.ProcessJob(j));
    EXPECT_NE(j, nullptr); // the refused job comes back (its buffer with it)
}

TEST(WorkerPool, StopRightAfterAShrinkJoinsEveryWorker) {
    // Shrink markers still queued when Stop runs: a worker taking one must not detach a
    // thread Stop is about to join (join would throw), nor may a grow add one it never joins.
    for (int round = 0; round < 100; ++round) {
        TIOCPThreadPool pool(3, 30);
        pool.Start();
        std::mutex gate;
        std::atomic<int> done{0};
        gate.lock();
        for (int i = 0; i < 3; ++i) {
            std::unique_ptr<TIOCPWorker> j = std::make_unique<TBlockJob>(gate, done);
            ASSERT_TRUE(pool.ProcessJob(j));
        }
        ASSERT_TRUE(WaitUntil([&] { return pool.BusyCount() == 3; }));
        pool.ManagerCheck(); // grows to five
        gate.unlock();
        ASSERT_TRUE(WaitUntil([&] { return done == 3 && pool.BusyCount() == 0; }));
        pool.ManagerCheck(); // two shrink markers
        EXPECT_NO_THROW(pool.Stop()) << round;
        EXPECT_EQ(pool.ThreadCount(), 0);
    }
}

TEST(WorkerPool, JobsRunFirstInFirstOut) {
    TIOCPThreadPool pool(3, 3);
    pool.Start();
    std::mutex m;
    std::vector<int> order;
    std::atomic<int> done{0};
    struct TOrdered : TIOCPWorker {
        int n;
        std::mutex& m;
        std::vector<int>& order;
        std::atomic<int>& done;
        TOrdered(int n, std::mutex& m, std::vector<int>& o, std::atomic<int>& d)
            : n(n), m(m), order(o), done(d) {}
        void Run() override {
            {
                std::lock_guard g(m);
                order.push_back(n);
            }
            ++done;
        }
    };
    // One worker at a time can take jobs while the other two are parked on a gate.
    std::mutex gate;
    std::atomic<int> parked{0};
    gate.lock();
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<TIOCPWorker> j = std::make_unique<TBlockJob>(gate, parked);
        pool.ProcessJob(j);
    }
    ASSERT_TRUE(WaitUntil([&] { return pool.BusyCount() == 2; }));
    for (int i = 0; i < 50; ++i) {
        std::unique_ptr<TIOCPWorker> j = std::make_unique<TOrdered>(i, m, order, done);
        pool.ProcessJob(j);
    }
    ASSERT_TRUE(WaitUntil([&] { return done == 50; }));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    gate.unlock();
}

TEST(WorkerPool, AJobStuckBehindARunningOneIsTakenAfterAMoment) {
    // One job at a time may run; a job that blocks must not hold the next one up for good.
    TJobQueue queue(1);
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; ++i)
        workers.emplace_back([&] {
            bool finished = false;
            while (true) {
                std::unique_ptr<TIOCPWorker> job;
                TQueueMarker marker;
                if (!queue.Wait(-1, job, marker, finished) || marker == TQueueMarker::Stop) return;
                if (job) job->Run();
                finished = job != nullptr;
            }
        });
    std::mutex gate;
    std::atomic<int> done{0};
    gate.lock();
    queue.Post(std::make_unique<TBlockJob>(gate, done), TQueueMarker::None);
    std::mutex free;
    queue.Post(std::make_unique<TBlockJob>(free, done), TQueueMarker::None);
    EXPECT_TRUE(WaitUntil([&] { return done == 1; }, 2000ms));
    gate.unlock();
    EXPECT_TRUE(WaitUntil([&] { return done == 2; }));
    for (size_t i = 0; i < workers.size(); ++i)
        queue.Post(nullptr, TQueueMarker::Stop);
    for (auto& w : workers)
        w.join();
}

} // namespace
