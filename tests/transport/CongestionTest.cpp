// The round-trip timing's window and pace: the path model and the pacer on a small event-driven
// bottleneck of their own, then whole transfers between engines over the simulated link with a
// bottleneck, delay and random loss.
#include "sim/SimNet.h"
#include "transport/Un_Congestion.h"
#include "transport/Un_Pacer.h"
#include "transport/Un_RoundTrip.h"

#include "common/RandomBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <queue>
#include <random>
#include <set>

using namespace ovx;
using namespace ovx::sim;

namespace {

// A sender of endless packages driven only by the model and the pacer, over a link that passes
// Rate packages per ms after a queue of QueueLimit, with a fixed round trip and random loss. A
// lost package is noticed one round trip after it left and sent again. Time in microseconds.
struct TPathRun {
    double Rate = 10;      // packages per ms
    uint64_t Rtt = 50'000; // us, without queueing
    uint32_t QueueLimit = 1000;
    double Loss = 0;
    uint32_t MaxWindow = TCongestionControl::DefaultMaxWindow;

    // Results.
    uint64_t Delivered = 0, Dropped = 0, PeakWindow = 0, PeakQueue = 0;
    uint64_t FullAt = 0;               // first time the window covered 90 % of the path's product
    std::vector<uint64_t> DeliveredBy; // per 100 ms

    void Run(uint64_t Until) {
        TCongestionControl cc(MaxWindow);
        TPacer pacer;
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> coin(0, 1);
        struct TEvent {
            int Kind; // 0 delivered, 1 lost (noticed), 2 pacer wake
            TDeliveryStamp Stamp;
        };
        std::multimap<uint64_t, TEvent> events;
        uint64_t now = 0, linkFree = 0, wakeAt = 0;
        uint32_t inFlight = 0, resends = 0;
        const double bdp = Rate * double(Rtt) / 1000.0;
        auto send = [&] {
            pacer.SetRate(cc.PacingRate());
            uint32_t allow = pacer.Allowance(now);
            while (allow > 0 && (resends > 0 || inFlight < cc.Window())) {
                TDeliveryStamp s;
                cc.OnSend(s, now, inFlight);
                pacer.Sent(1);
                --allow;
                if (resends > 0)
                    --resends;
                else
                    ++inFlight;
                const uint64_t queued = linkFree > now ? linkFree - now : 0;
                const double waiting = double(queued) * Rate / 1000.0;
                PeakQueue = std::max<uint64_t>(PeakQueue, uint64_t(waiting));
                if (coin(rng) < Loss || waiting >= QueueLimit) {
                    ++Dropped;
                    events.insert({now + Rtt + queued, {1, s}});
                    continue;
                }
                linkFree = std::max(linkFree, now) + uint64_t(1000.0 / Rate);
                events.insert({linkFree + Rtt, {0, s}});
            }
            if ((resends > 0 || inFlight < cc.Window()) && wakeAt <= now) {
                wakeAt = pacer.NextSendTime(now);
                if (wakeAt <= now) wakeAt = now + 1;
                events.insert({wakeAt, {2, {}}});
            }
        };
        send();
        while (!events.empty() && now < Until) {
            auto it = events.begin();
            now = it->first;
            const TEvent e = it->second;
            events.erase(it);
            if (e.Kind == 0) {
                ++Delivered;
                --inFlight;
                cc.OnRttSample(now - e.Stamp.SentAt, now);
                cc.OnDelivered(e.Stamp, now, inFlight);
                const size_t slot = size_t(now / 100'000);
                if (DeliveredBy.size() <= slot) DeliveredBy.resize(slot + 1, Delivered);
                DeliveredBy[slot] = Delivered;
            } else if (e.Kind == 1) {
                ++resends;
            } else if (now >= wakeAt) {
                wakeAt = 0;
            }
            PeakWindow = std::max<uint64_t>(PeakWindow, cc.Window());
            if (!FullAt && cc.Window() >= 0.9 * bdp) FullAt = now;
            send();
        }
    }
    // Packages per ms delivered between two times (ms).
    double RateBetween(uint64_t FromMs, uint64_t ToMs) const {
        const uint64_t a = DeliveredBy.at(size_t(FromMs / 100)),
                       b = DeliveredBy.at(size_t(ToMs / 100));
        return double(b - a) / double(ToMs - FromMs);
    }
};

TEST(PathModel, FillsThePathInFewRoundTripsAndHoldsTheQueueShort) {
    struct Case {
        double rate;
        uint64_t rttMs;
        double loss;
    } cases[] = {{10, 10, 0},    {50, 50, 0},     {20, 150, 0},   {50, 50, 0.01},
                 {50, 50, 0.05}, {20, 150, 0.01}, {20, 150, 0.05}};
    for (const Case& c : cases) {
        TPathRun r;
        r.Rate = c.rate;
        r.Rtt = c.rttMs * 1000;
        r.Loss = c.loss;
        r.QueueLimit = uint32_t(c.rate * double(c.rttMs)); // a queue of one path's product
        r.Run(12'000'000);
        const double bdp = c.rate * double(c.rttMs);
        SCOPED_TRACE(testing::Message()
                     << c.rate << "/ms " << c.rttMs << " ms " << c.loss * 100 << " %");
        // Slow start: the window covers the path within about a dozen round trips.
        ASSERT_NE(r.FullAt, 0u);
        EXPECT_LT(r.FullAt, 12 * c.rttMs * 1000);
        // The link stays busy in the long run, random loss or not (only what is lost is missing).
        const double got = r.RateBetween(2000, 11900);
        EXPECT_GT(got, 0.9 * c.rate * (1 - c.loss)) << got;
        // The window stays near twice the product (no growth without end), and the queue it
        // keeps stays within what the link's buffer holds.
        EXPECT_LT(double(r.PeakWindow), 3.5 * bdp + 200);
        EXPECT_LE(r.PeakQueue, r.QueueLimit);
    }
}

TEST(PathModel, TheWindowNeverPassesItsCap) {
    TPathRun r;
    r.Rate = 100;
    r.Rtt = 100'000; // a product of 10 000 packages
    r.MaxWindow = 500;
    r.Run(5'000'000);
    EXPECT_EQ(r.PeakWindow, 500u);
    // Held to 500 packages per 100 ms round trip.
    EXPECT_NEAR(r.RateBetween(2000, 5000), 5.0, 0.5);
}

TEST(PathModel, ATimeOutStartsSmallButTheWindowComesBackWithinRoundTrips) {
    TCongestionControl cc;
    uint64_t now = 0;
    uint32_t inFlight = 0;
    std::queue<TDeliveryStamp> out;
    // A steady 10 packages per ms over 20 ms.
    for (int step = 0; step < 4000; ++step) {
        now += 100;
        while (inFlight < cc.Window() && out.size() < 20) {
            TDeliveryStamp s;
            cc.OnSend(s, now, inFlight++);
            out.push(s);
        }
        if (!out.empty() && now - out.front().SentAt >= 20'000) {
            --inFlight;
            cc.OnRttSample(now - out.front().SentAt, now);
            cc.OnDelivered(out.front(), now, inFlight);
            out.pop();
        }
    }
    const uint32_t before = cc.Window();
    ASSERT_GT(before, TCongestionControl::MinWindow);
    cc.OnTimeout(now);
    EXPECT_EQ(cc.Window(), TCongestionControl::MinWindow);
    EXPECT_GT(cc.Bandwidth(), 0); // the model of the path is kept
    for (int i = 0; i < 40 && cc.Window() < before; ++i) {
        now += 20'000;
        TDeliveryStamp s;
        cc.OnSend(s, now, 0);
        cc.OnDelivered(s, now + 20'000, 0);
    }
    EXPECT_GE(cc.Window(), before);
}

TEST(Pacer, SpreadsPackagesAtTheRateInSmallBursts) {
    struct Case {
        double rate; // packages per second
        uint32_t burst;
    } cases[] = {
        {1000, TPacer::MinBurst}, {20'000, 20}, {1'000'000, TPacer::MaxBurst}, {50'000, 50}};
    for (const Case& c : cases) {
        TPacer p;
        p.SetRate(c.rate);
        EXPECT_EQ(p.Burst(), c.burst);
        // Send whenever allowed for one second: the count follows the rate, never a burst
        // larger than the bucket.
        uint64_t now = 1'000'000, sent = 0, largest = 0;
        while (now < 2'000'000) {
            const uint32_t n = p.Allowance(now);
            largest = std::max<uint64_t>(largest, n);
            p.Sent(n);
            sent += n;
            const uint64_t next = p.NextSendTime(now);
            now = next > now ? next : now + 1;
        }
        EXPECT_LE(largest, c.burst) << c.rate;
        EXPECT_NEAR(double(sent), c.rate + c.burst, c.rate * 0.02 + 2) << c.rate;
    }
}

TEST(Pacer, ASendBeyondTheAllowanceIsOwed) {
    TPacer p;
    p.SetRate(1000); // one per ms
    const uint64_t t = 5'000'000;
    p.Sent(p.Allowance(t));
    p.Sent(3); // probes
    EXPECT_EQ(p.Allowance(t), 0u);
    EXPECT_EQ(p.NextSendTime(t), t + 4000);
}

// Whole transfers between two engines on the round-trip timing.
const TIpKey AKey = MakeIpKey(0x0A000001, 1000);
const TIpKey BKey = MakeIpKey(0x0A000002, 2000);

struct TTransfer {
    double Rate;         // datagrams per ms each way
    uint32_t Delay;      // one way, ms
    uint32_t QueueLimit; // datagrams
    double Loss;
    uint32_t MaxWindow = TCongestionControl::DefaultMaxWindow;
    // Results.
    uint32_t Took = 0, PeakWindow = 0;
    uint64_t Packages = 0, Resent = 0, Duplicates = 0, Overflow = 0;
    bool Intact = false;

    void Run(size_t Bytes) {
        TSimNet net(11);
        net.StepMicros = 100; // paced sends fall between the millisecond ticks
        net.Link.Rate = Rate;
        net.Link.Delay = Delay;
        net.Link.QueueLimit = QueueLimit;
        net.Link.Loss = Loss;
        TSimPeer a{net, AKey}, b{net, BKey};
        a.Start();
        b.Start();
        a.SetMaxWindow(MaxWindow);
        std::string got;
        bool done = false;
        b.OnRecvFinished = [&](TRequest* r, TResponse*) {
            auto* s = r->getStream();
            got.assign(size_t(s->Size()), '\0');
            s->Read(got.data(), int64_t(got.size()));
        };
        a.OnSendStreamFinished = [&](uint32_t, const std::string&, uint16_t, uint32_t, TStream*) {
            done = true;
        };
        a.OnResizeSlideWindow = [&](uint32_t n) { PeakWindow = std::max(PeakWindow, n); };
        // Copies of a package the receiver already had.
        std::set<uint32_t> seen;
        net.OnDeliver = [&](const TIpKey&, const TIpKey& to, const std::vector<uint8_t>& d) {
            if (to == BKey && d[0] == CMD_DATA &&
                !seen.insert(TDataPackage::DecodeHead(d.data()).Position).second)
                ++Duplicates;
        };
        const std::string data = test::RandomBytes(Bytes, 5);
        const uint32_t start = net.Clock;
        ASSERT_TRUE(a.SendStream(IpToStr(BKey.Ip), BKey.Port, std::make_unique<TMemoryStream>(data),
                                 0, 0, TRequestType::rtStream, true));
        ASSERT_TRUE(net.RunUntil([&] { return done && !got.empty(); }, 600000));
        Took = net.Clock - start;
        Intact = got == data;
        Packages = a.Counters.DataSent;
        Resent = a.Counters.DataResent;
        Overflow = net.Overflow;
    }
};

TEST(RoundTripTransfer, TakesTheBottleneckRateWhateverTheRoundTripAndRandomLoss) {
    // 20 000 packages; the old window of 128 per round trip would take 20000 / 128 round trips.
    const size_t bytes = 935 * 20000;
    struct Case {
        double rate;
        uint32_t delay;
        double loss;
    } cases[] = {{20, 5, 0},     {20, 25, 0},    {10, 75, 0},
                 {20, 25, 0.01}, {20, 25, 0.05}, {10, 75, 0.05}};
    for (const Case& c : cases) {
        TTransfer t{c.rate, c.delay, uint32_t(c.rate * 2 * c.delay), c.loss};
        t.Run(bytes);
        SCOPED_TRACE(testing::Message()
                     << c.rate << "/ms, " << 2 * c.delay << " ms, " << c.loss * 100 << " %");
        ASSERT_TRUE(t.Intact);
        const double ideal = 20000 / (c.rate * (1 - c.loss));
        std::printf("%.0f/ms %u ms %.0f %%: %u ms (ideal %.0f), window up to %u, %llu resent, %llu "
                    "copies the receiver had, %llu dropped at the queue\n",
                    c.rate, 2 * c.delay, c.loss * 100, t.Took, ideal, t.PeakWindow,
                    (unsigned long long)t.Resent, (unsigned long long)t.Duplicates,
                    (unsigned long long)t.Overflow);
        // Startup costs a few round trips; the rest goes at the bottleneck's rate.
        EXPECT_LT(double(t.Took), 1.25 * ideal + 12 * 2 * c.delay);
        EXPECT_GT(t.PeakWindow, 128u);
        // Resends stay near what is lost; copies the receiver already had stay rare.
        EXPECT_LT(double(t.Resent), 20000 * (c.loss * 1.5 + 0.01) + double(t.Overflow));
        EXPECT_LT(double(t.Duplicates), 20000 * (c.loss * 0.3 + 0.005));
    }
}

TEST(RoundTripTransfer, ANoDelayWireWithAShortQueueGetsNoNeedlessCopies) {
    // As a virtual switch without delay: 1 ms each way, room for 64 datagrams. Only startup
    // may overflow the queue; what is resent was really dropped.
    TTransfer t{50, 1, 64, 0};
    t.Run(935 * 20000);
    ASSERT_TRUE(t.Intact);
    std::printf("%u ms, window up to %u, %llu resent, %llu copies the receiver had, %llu dropped\n",
                t.Took, t.PeakWindow, (unsigned long long)t.Resent,
                (unsigned long long)t.Duplicates, (unsigned long long)t.Overflow);
    EXPECT_LT(double(t.Duplicates), 20000 * 0.005);
    EXPECT_LE(double(t.Resent), 1.1 * double(t.Overflow) + 20);
    EXPECT_LT(double(t.Overflow), 20000 * 0.05);
    EXPECT_LT(double(t.Took), 1.3 * 20000 / 50 + 50);
}

TEST(RoundTripTransfer, TheWindowCapBoundsWhatIsInFlight) {
    TTransfer t{50, 50, 10000, 0, 300};
    t.Run(935 * 6000);
    ASSERT_TRUE(t.Intact);
    EXPECT_EQ(t.PeakWindow, 300u);
    EXPECT_GT(t.Took, 6000 / 300 * 100u - 100); // 300 per 100 ms round trip at most
}

} // namespace

namespace {

TEST(RoundTripTransfer, AReceiverThatComesLateGetsTheMessageSoonAfter) {
    // Nobody answers for 10 s (a refused or absent receiver); once one does, the message goes
    // within a few of the sender's longest waits, not after its back-off has run out.
    TSimNet net(3);
    net.Link.Delay = 1;
    TSimPeer a{net, AKey}, b{net, BKey};
    a.Start();
    b.Start();
    net.Detach(&b);
    bool done = false;
    a.OnSendStreamFinished = [&](uint32_t, const std::string&, uint16_t, uint32_t, TStream*) {
        done = true;
    };
    ASSERT_TRUE(a.SendStream(IpToStr(BKey.Ip), BKey.Port,
                             std::make_unique<TMemoryStream>(test::RandomBytes(935 * 200, 4)), 0, 0,
                             TRequestType::rtStream, true));
    net.RunFor(10000);
    ASSERT_FALSE(done);
    net.Attach(&b);
    const uint32_t back = net.Clock;
    ASSERT_TRUE(net.RunUntil([&] { return done; }, 15000));
    std::printf("done %u ms after the receiver came\n", net.Clock - back);
    EXPECT_LT(net.Clock - back, 2 * TRoundTrip::MaxRto + 500);
}

} // namespace
