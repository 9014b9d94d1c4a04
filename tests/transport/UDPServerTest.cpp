// The UDP endpoint, listen threads and worker pool on real loopback sockets.
#include "transport/UDPServer.h"
#include "transport/IOCPThreadPool.h"

#include "platform/MainLoop.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

using namespace ovx;
using namespace std::chrono_literals;

namespace {

template <class F> bool WaitFor(F done, std::chrono::milliseconds limit = 3000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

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
    ASSERT_TRUE(WaitFor([&] { return count == 1; }));
    EXPECT_EQ(lastLen.load(), 8192);
    EXPECT_EQ(peerIp, "127.0.0.1");
    for (int i = 0; i < 200; ++i)
        tx.SendBuffer(MakeIpKey(0x7F000001, uint16_t(rx.Port())), big.data(), 100);
    ASSERT_TRUE(WaitFor([&] { return count == 201; }));
    EXPECT_EQ(overlap.load(), 0);
    tx.SendBuffer("not an address", rx.Port(), big.data(), 10); // sends nothing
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
    ASSERT_TRUE(WaitFor([&] { return count == 1; }));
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
    ASSERT_TRUE(WaitFor([&] { return pool.BusyCount() == 3; }));
    pool.ManagerCheck();
    EXPECT_EQ(pool.ThreadCount(), 5);
    gate.unlock();
    ASSERT_TRUE(WaitFor([&] { return done == 3 && pool.BusyCount() == 0; }));
    // None busy of five: shrink back towards the static count.
    pool.ManagerCheck();
    ASSERT_TRUE(WaitFor([&] { return pool.ThreadCount() == 3; }));
    pool.Stop();
    std::unique_ptr<TIOCPWorker> j = std::make_unique<TBlockJob>(gate, done);
    EXPECT_FALSE(pool.ProcessJob(j));
    EXPECT_NE(j, nullptr); // the refused job comes back (its buffer with it)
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
    ASSERT_TRUE(WaitFor([&] { return pool.BusyCount() == 2; }));
    for (int i = 0; i < 50; ++i) {
        std::unique_ptr<TIOCPWorker> j = std::make_unique<TOrdered>(i, m, order, done);
        pool.ProcessJob(j);
    }
    ASSERT_TRUE(WaitFor([&] { return done == 50; }));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    gate.unlock();
}

} // namespace
