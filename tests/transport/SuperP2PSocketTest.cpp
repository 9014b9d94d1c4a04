// Two transport components exchanging messages over real loopback sockets.
#include "transport/Un_SuperP2P.h"

#include "platform/MainLoop.h"

#include "common/LoopbackUdp.h"
#include "common/RandomBytes.h"
#include "common/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

using namespace ovx;
using namespace std::chrono_literals;

namespace {

void StartOnLoopback(std::initializer_list<TSuperP2P*> components) {
    for (TSuperP2P* c : components) {
        c->SetBindIP("127.0.0.1");
        c->Start();
    }
}

TEST(SuperP2PSocket, StartFailsCleanlyOnATakenPort) {
    TThreadMainLoop loop;
    TSuperP2P a(&loop), b(&loop);
    a.SetBindIP("127.0.0.1");
    a.Start();
    ASSERT_TRUE(a.Active());
    // The clash needs the same specific address on both sides: UDPServerTest.cpp shows two
    // endpoints bound to all addresses sharing one port.
    b.SetBindIP("127.0.0.1");
    b.SetPort(a.port());
    b.Start(); // the bind error stays inside Start
    EXPECT_FALSE(b.Active());
    a.Stop();
    EXPECT_FALSE(a.Active());
}

TEST(SuperP2PSocket, AnAddressThatDoesNotParseIsNotBound) {
    TThreadMainLoop loop;
    // The short form "127.0.0" and the trailing space are inputs a lenient parser such as
    // inet_aton takes, so these cases hold the component to a strict dotted quad.
    for (const char* bad : {"notanip", "999.1.1.1", "127.0.0", "127.0.0.1 ", "::1"}) {
        // A new component for each address keeps one refused start from influencing the next case.
        TSuperP2P p(&loop);
        p.SetBindIP(bad);
        p.Start();
        EXPECT_FALSE(p.Active()) << bad;
    }
}

TEST(SuperP2PSocket, ALegitimateSendCompletesDuringAFloodOfFirstPackages) {
    TThreadMainLoop loop;
    TSuperP2P rx(&loop), tx(&loop);
    StartOnLoopback({&rx, &tx});
    ASSERT_TRUE(rx.Active() && tx.Active());
    const std::string data = test::RandomBytes(10 * 1000 * 1000, 11);
    std::atomic<bool> intact{false}, done{false};
    rx.OnRecvFinished = [&](TRequest* r, TResponse*) {
        TStream* s = r->getStream();
        if (s->Size() != int64_t(data.size())) return; // a flood message (none should finish)
        std::string got(data.size(), '\0');
        s->Read(got.data(), int64_t(got.size()));
        // intact is written before done, so a waiter that sees done also sees the final result of
        // the comparison.
        intact = got == data;
        done = true;
    };

    // First packages of 10 MB stream messages under fresh GUIDs, as fast as one thread sends
    // them, until the legitimate send is through (bounded in count and time).
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread flood([&] {
        test::TLoopbackUdp f;
        TDataPackage d;
        d.Header.packType.CMD = CMD_DATA;
        d.Header.swHandle = 1;
        d.Header.requestType = TRequestType::rtStream;
        d.Header.CountDataSize = 10 * 1000 * 1000;
        // Each flood datagram brings only the first 935 of the 10,000,000 bytes it announces, and
        // no second package follows, so its message stays incomplete.
        d.Position = 1;
        d.DataSize = 935;
        // The CRC field carries the encoded length here, not a checksum. It is set after DataSize,
        // and the same length sizes the buffer that is reused for each package.
        d.Header.packType.CRC = uint16_t(d.WireSize());
        std::vector<uint8_t> w(d.WireSize());
        const auto until = std::chrono::steady_clock::now() + 15s;
        // The loop ends on stop, after 400000 packages, or after 15 seconds. The clock is read
        // only when guid is a multiple of 1024, so timing hardly slows the flood.
        for (uint32_t guid = 1; !stop && guid <= 400000; ++guid) {
            d.Header.GUID = guid;
            d.Encode(w.data());
            f.SendTo(rx.port(), w.data(), w.size());
            sent = int(guid);
            if ((guid & 1023) == 0 && std::chrono::steady_clock::now() > until) break;
        }
    });
    // The legitimate send starts only once more than 5000 flood packages are out, so it has to
    // find its place among messages already waiting.
    ASSERT_TRUE(test::WaitUntil([&] { return sent.load() > 5000; }, 5s));
    ASSERT_TRUE(tx.SendStream("127.0.0.1", rx.port(), std::make_unique<TMemoryStream>(data), 0, 0,
                              TRequestType::rtStream, true));
    int most = 0;
    const bool delivered = test::WaitUntil(
        [&] {
            // The peak is sampled once per poll, so it is the highest count seen, not necessarily
            // the highest reached.
            most = std::max(most, rx.RequestCount());
            return done.load();
        },
        20s);
    // Set whether or not the message arrived; otherwise join would wait until the flood reached
    // its own limit.
    stop = true;
    flood.join();
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(intact);
    // The flood holds no more than its source may: a handful of places, not one per package.
    EXPECT_LE(most, int(rx.ReceiveLimits().RequestsPerSource) + 1);
    tx.Stop();
    rx.Stop();
}

TEST(SuperP2PSocket, TwentyMegabytesBetweenTwoComponents) {
    TThreadMainLoop loop;
    TSuperP2P a(&loop), b(&loop);
    a.SetBindIP("127.0.0.1");
    b.SetBindIP("127.0.0.1");
    a.Start();
    b.Start();
    ASSERT_TRUE(a.Active() && b.Active());

    std::string data = test::RandomBytes(20 * 1024 * 1024 + 123, 7);
    // A promise takes one value only, so a second delivery would throw in the handler instead of
    // passing unnoticed.
    std::promise<std::string> received;
    b.OnRecvFinished = [&](TRequest* r, TResponse* resp) {
        TStream* s = r->getStream();
        std::string got(size_t(s->Size()), '\0');
        s->Read(got.data(), int64_t(got.size()));
        received.set_value(std::move(got));
        // The text written here travels back to a, whose own OnRecvFinished receives it as a
        // request and reads it with getString.
        resp->writeString("thanks");
    };
    std::promise<std::string> answer;
    a.OnRecvFinished = [&](TRequest* r, TResponse*) { answer.set_value(r->getString()); };
    std::atomic<int> finished{0};
    a.OnSendStreamFinished = [&](uint32_t, const std::string& ip, uint16_t port, uint32_t,
                                 TStream* s) {
        EXPECT_EQ(ip, "127.0.0.1");
        EXPECT_EQ(port, b.port());
        EXPECT_EQ(s->Size(), int64_t(data.size()));
        ++finished;
    };
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(a.SendStream("127.0.0.1", b.port(), std::make_unique<TMemoryStream>(data), 0, 0,
                             TRequestType::rtStream, true));
    // Taking the future after the send loses nothing: the promise keeps a value that was set
    // earlier.
    auto fut = received.get_future();
    ASSERT_EQ(fut.wait_for(60s), std::future_status::ready);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::string got = fut.get();
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
    auto ans = answer.get_future();
    ASSERT_EQ(ans.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(ans.get(), "thanks");
    // The answer can reach a before its send is reported finished, so this polls for up to about
    // three seconds before the exact count is checked.
    for (int i = 0; i < 3000 && finished == 0; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(finished.load(), 1);
    // The rate counts 20 MB and leaves out the 123 extra bytes; 0.5 seconds would give 40.
    RecordProperty("MBps", int(20.0 / secs));
    std::printf("20 MB in %.2f s (%.0f MB/s), %llu retransmissions\n", secs, 20.0 / secs,
                (unsigned long long)a.Counters.DataResent.load());
    a.Stop();
    b.Stop();
}

TEST(SuperP2PSocket, TheSenderHearsTheEndBeforeTheReceiverIsTold) {
    // Nothing else waits at the receiver: the last acknowledgement leaves before its event
    // runs, so a handler that takes its time does not hold the sender up.
    TThreadMainLoop loop;
    TSuperP2P rx(&loop), tx(&loop);
    StartOnLoopback({&rx, &tx});
    ASSERT_TRUE(rx.Active() && tx.Active());
    std::atomic<bool> senderDone{false};
    std::promise<bool> heardDuringEvent;
    tx.OnSendStreamFinished = [&](uint32_t, const std::string&, uint16_t, uint32_t, TStream*) {
        senderDone = true;
    };
    rx.OnRecvFinished = [&](TRequest*, TResponse*) {
        // The handler blocks until the sender's event has run, for 3 seconds at most. If that
        // event had to wait for this handler to return, the result would be false.
        heardDuringEvent.set_value(test::WaitUntil([&] { return senderDone.load(); }, 3000ms));
    };
    ASSERT_TRUE(tx.SendStream("127.0.0.1", rx.port(), std::make_unique<TMemoryStream>("one"), 0, 0,
                              TRequestType::rtStream, true));
    auto heard = heardDuringEvent.get_future();
    // Ten seconds outlasts the handler's own wait, so a late sender shows up as a false value, not
    // as a missing one.
    ASSERT_EQ(heard.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(heard.get());
    tx.Stop();
    rx.Stop();
}

TEST(SuperP2PSocket, EndEventsRunWithoutTheTransportsLocks) {
    // The application sends while holding a lock of its own that its end handler takes too
    // (as `ovxcat offer` does). Raised under the transport's table lock, the handler would
    // wait for that lock while the sender waits for the table: a lock-order inversion. The
    // handler gives up after a while instead of hanging, and says whether it got the lock.
    TThreadMainLoop loop;
    TSuperP2P rx(&loop), tx(&loop);
    StartOnLoopback({&rx, &tx});
    ASSERT_TRUE(rx.Active() && tx.Active());
    std::mutex appLock;
    std::atomic<int> entered{0}, gotLock{0}, ended{0};
    tx.OnSendStreamFinished = [&](uint32_t, const std::string&, uint16_t, uint32_t, TStream*) {
        ++entered;
        // Polled rather than a timed lock, which ThreadSanitizer does not follow.
        if (test::WaitUntil([&] { return appLock.try_lock(); }, 3000ms, 1ms)) {
            ++gotLock;
            appLock.unlock();
        }
        ++ended;
    };
    auto send = [&] {
        return bool(tx.SendStream("127.0.0.1", rx.port(), std::make_unique<TMemoryStream>("m"), 0,
                                  0, TRequestType::rtStream, true));
    };
    {
        std::lock_guard g(appLock);
        ASSERT_TRUE(send());
        // The first message's handler is waiting for appLock; a second send under it must
        // still go through.
        ASSERT_TRUE(test::WaitUntil([&] { return entered.load() == 1; }, 5000ms));
        ASSERT_TRUE(send());
    }
    ASSERT_TRUE(test::WaitUntil([&] { return ended.load() == 2; }, 10000ms));
    EXPECT_EQ(gotLock.load(), 2);
    tx.Stop();
    rx.Stop();
}

TEST(SuperP2PSocket, ABurstOfSmallMessagesIsAnsweredWithoutRetransmission) {
    // Many messages waiting at once share acknowledgement batches; none may be held back so
    // long that its sender retransmits, and each is delivered and reported exactly once.
    TThreadMainLoop loop;
    TSuperP2P rx(&loop);
    rx.SetBindIP("127.0.0.1");
    rx.Start();
    ASSERT_TRUE(rx.Active());
    constexpr int Senders = 6, Each = 300;
    std::vector<std::unique_ptr<TSuperP2P>> tx;
    std::atomic<int> delivered{0}, finished{0};
    rx.OnRecvFinished = [&](TRequest*, TResponse*) { ++delivered; };
    for (int i = 0; i < Senders; ++i) {
        tx.push_back(std::make_unique<TSuperP2P>(&loop));
        // Measured against the fixed 3 s retransmission: the round-trip timing resends after
        // tens of milliseconds, which a loaded test machine can delay any answer by.
        tx.back()->SetSendTiming(TSendTiming::stFixed);
        tx.back()->SetBindIP("127.0.0.1");
        tx.back()->Start();
        ASSERT_TRUE(tx.back()->Active());
        tx.back()->OnSendStreamFinished = [&](uint32_t, const std::string&, uint16_t, uint32_t,
                                              TStream*) { ++finished; };
    }
    std::vector<std::thread> threads;
    for (auto& t : tx)
        threads.emplace_back([&, p = t.get()] {
            for (int k = 0; k < Each; ++k)
                p->SendStream("127.0.0.1", rx.port(),
                              std::make_unique<TMemoryStream>(std::string(100, char('a' + k % 26))),
                              0, 0, TRequestType::rtStream, true);
        });
    for (auto& th : threads)
        th.join();
    EXPECT_TRUE(test::WaitUntil([&] { return finished == Senders * Each; }, 20000ms));
    std::this_thread::sleep_for(100ms); // room for a second delivery, were there one
    EXPECT_EQ(delivered.load(), Senders * Each);
    EXPECT_EQ(finished.load(), Senders * Each);
    for (auto& t : tx) {
        EXPECT_EQ(t->Counters.DataResent.load(), 0u);
        t->Stop();
    }
    rx.Stop();
}

TEST(SuperP2PSocket, PackageRecordsOfEndedMessagesServeTheNextOnes) {
    // A record handed back by an ended message starts afresh in the next: its package goes
    // out as a first transmission, not as a retransmission of the old one.
    TThreadMainLoop loop;
    TSuperP2P rx(&loop), tx(&loop);
    StartOnLoopback({&rx, &tx});
    ASSERT_TRUE(rx.Active() && tx.Active());
    std::atomic<int> finished{0};
    tx.OnSendStreamFinished = [&](uint32_t, const std::string&, uint16_t, uint32_t, TStream*) {
        ++finished;
    };
    constexpr int Messages = 5;
    for (int i = 0; i < Messages; ++i) {
        ASSERT_TRUE(tx.SendStream("127.0.0.1", rx.port(),
                                  std::make_unique<TMemoryStream>(std::string(2000, 'x')), 0, 0,
                                  TRequestType::rtStream, true));
        // Messages go one at a time, so all records are back before the next send. The second
        // message takes the three spare ones and returns them, leaving 3 again; without reuse the
        // count would grow to 6.
        ASSERT_TRUE(test::WaitUntil([&] { return finished == i + 1; }));
        // The three packages of the message wait for the next one.
        EXPECT_TRUE(test::WaitUntil([&] { return tx.PackRecords().SpareCount() == 3; }));
    }
    // Five messages of three packages make 15 first transmissions. A reused record still marked as
    // sent would lower this count and raise DataResent.
    EXPECT_EQ(tx.Counters.DataSent.load(), uint64_t(3 * Messages));
    EXPECT_EQ(tx.Counters.DataResent.load(), 0u);
    tx.Stop();
    rx.Stop();
}

} // namespace
