// Whole exchanges between engines on the simulated link: receiving behaviours, breaks, the
// relay, and integrity under loss, duplication and reordering.
#include "sim/SimNet.h"

#include "platform/Trace.h"

#include "common/RandomBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <map>
#include <memory>

using namespace ovx;
using namespace ovx::sim;

namespace {

const TIpKey AKey = MakeIpKey(0x0A000001, 1000);
const TIpKey BKey = MakeIpKey(0x0A000002, 2000);
// The relay's address. Outside the relay test nobody listens there, so a message to it merely
// occupies a window handle.
const TIpKey RKey = MakeIpKey(0x0A000003, 3000);

std::unique_ptr<TStream> StreamOf(const std::string& b) {
    return std::make_unique<TMemoryStream>(b);
}

// Records what one peer receives. The callbacks hold `this`, so the object must not move or go
// away while the peer can still call them. A test that assigns one of them again, OnRecvFinished
// for example, stops that part of the recording.
struct TReceiver {
    std::vector<std::string> texts, streams;
    std::vector<TIpKey> from;
    int begins = 0, breaks = 0, timeouts = 0;
    void Attach(TSimPeer& p) {
        p.OnRecvBegin = [this](TRequest*) { ++begins; };
        p.OnRecvFinished = [this](TRequest* r, TResponse*) {
            from.push_back(r->SourceKey());
            if (r->RequestType() == TRequestType::rtText)
                texts.push_back(r->getString());
            else {
                auto* s = r->getStream();
                // The contents are copied during the callback, because the request is released
                // afterwards and the tests compare later. Read moves the stream's position, so b
                // is sized from Size() first.
                std::string b(size_t(s->Size()), '\0');
                s->Read(b.data(), int64_t(b.size()));
                streams.push_back(b);
            }
        };
        p.OnRecvBreak = [this](uint32_t, uint32_t, const std::string&, uint16_t) { ++breaks; };
        p.OnRecvTimeout = [this](uint32_t, uint32_t, const std::string&, uint16_t) { ++timeouts; };
    }
};

// Two live peers on one simulated link: `a` sends and counts how its messages end, `b` receives
// into rb. Nothing arrives until RunFor or RunUntil moves the clock, so a test can still set
// callbacks on `b` after SendStream has returned.
class SessionSim : public ::testing::Test {
protected:
    // Declared before the peers, which are constructed on it and must be destroyed first.
    TSimNet net;
    TSimPeer a{net, AKey}, b{net, BKey};
    TReceiver rb;
    int aFinished = 0, aTimeouts = 0, aBreaks = 0;
    std::string bIp = IpToStr(BKey.Ip);
    void SetUp() override {
        a.Start();
        b.Start();
        rb.Attach(b);
        a.OnSendStreamFinished = [this](uint32_t, const std::string&, uint16_t, uint32_t,
                                        TStream*) { ++aFinished; };
        a.OnSendFinished = [this](uint32_t, uint32_t, const std::string&, uint16_t, uint32_t) {
            ++aFinished;
        };
        a.OnSendTimeout = [this](uint32_t, uint32_t, const std::string&, uint16_t, TStream*) {
            ++aTimeouts;
        };
        a.OnSendBreak = [this](uint32_t, uint32_t, const std::string&, uint16_t) { ++aBreaks; };
    }
};

TEST_F(SessionSim, TextAndStreamArriveWhole) {
    ASSERT_TRUE(a.SendString(bIp, BKey.Port, "数学 ∑ science"));
    // 301 packages, the last with 17 bytes, so both the window refill and a short final package
    // are covered.
    std::string big = test::RandomBytes(935 * 300 + 17, 1);
    ASSERT_TRUE(a.SendStream(bIp, BKey.Port, StreamOf(big), 0, 0, TRequestType::rtStream, true));
    ASSERT_TRUE(net.RunUntil([&] { return aFinished == 2; }, 5000));
    ASSERT_EQ(rb.texts.size(), 1u);
    EXPECT_EQ(rb.texts[0], "数学 ∑ science");
    ASSERT_EQ(rb.streams.size(), 1u);
    EXPECT_TRUE(rb.streams[0] == big);
    EXPECT_EQ(rb.from[0], AKey);
    // Finished windows and requests are released some time after the callbacks; the counts below
    // are valid once that time has passed.
    net.RunFor(2000);
    EXPECT_EQ(a.WindowCount(), 0);
    EXPECT_EQ(b.RequestCount(), 0);
}

TEST_F(SessionSim, FixedTimingWindowGrowsToAtMost128OnACleanLink) {
    a.SetSendTiming(TSendTiming::stFixed);
    uint32_t top = 0;
    a.OnResizeSlideWindow = [&](uint32_t n) { top = std::max(top, n); };
    ASSERT_TRUE(a.SendStream(bIp, BKey.Port, StreamOf(test::RandomBytes(935 * 20000, 2)), 0, 0,
                             TRequestType::rtStream, true));
    ASSERT_TRUE(net.RunUntil([&] { return aFinished == 1; }, 60000));
    // Equality checks both sides: the window reaches 128 during the 20000 packages and is not
    // reported larger. With nothing lost, a single resend would mean the sender gave up on a
    // package too early.
    EXPECT_EQ(top, 128u);
    EXPECT_EQ(a.Counters.DataResent.load(), 0u);
}

// Runs the same test body once for each timing, as listed in the INSTANTIATE_TEST_SUITE_P further
// down.
class SessionSimTiming : public SessionSim, public ::testing::WithParamInterface<TSendTiming> {};

TEST_P(SessionSimTiming, IntegrityUnderLossDuplicationAndReordering) {
    a.SetSendTiming(GetParam());
    struct Case {
        double loss, dup, reorder;
    };
    for (Case c : {Case{0.01, 0, 0}, Case{0.05, 0.05, 0.2}, Case{0.2, 0.1, 0.3}}) {
        net.Link.Loss = c.loss;
        net.Link.Duplicate = c.dup;
        net.Link.Reorder = c.reorder;
        // The three cases share the peers, so results are cleared for each one. aTimeouts is left
        // alone and must stay 0 over all of them.
        rb.streams.clear();
        aFinished = 0;
        // The seed follows the loss (10, 50, 200), so each case sends different bytes and a
        // leftover delivery from an earlier case could not pass for this one.
        std::string big = test::RandomBytes(935 * 2000 + 3, uint32_t(c.loss * 1000));
        ASSERT_TRUE(
            a.SendStream(bIp, BKey.Port, StreamOf(big), 0, 0, TRequestType::rtStream, true));
        ASSERT_TRUE(net.RunUntil([&] { return aFinished == 1; }, 120000)) << c.loss;
        ASSERT_EQ(rb.streams.size(), 1u) << c.loss;
        EXPECT_TRUE(rb.streams[0] == big) << c.loss;
        // Gives delayed copies and late resends time to reach `b` after the sender is done; none
        // may produce a second delivery.
        net.RunFor(12000);
        EXPECT_EQ(rb.streams.size(), 1u) << "delivered twice at loss " << c.loss;
        EXPECT_EQ(aTimeouts, 0);
    }
}

TEST_F(SessionSim, RoundTripTimingRecoversInRoundTripsWhereFixedTimingWaitsSeconds) {
    // 5 % loss each way over a 10 ms round trip: the fixed timing waits out 3 s time-outs,
    // the round-trip timing finds losses from the acknowledgements. Both resend little more
    // than what is lost.
    net.Link.Loss = 0.05;
    net.Link.Delay = 5;
    std::string big = test::RandomBytes(935 * 3000, 9);
    uint32_t took[2] = {};
    double extra[2] = {};
    for (TSendTiming t : {TSendTiming::stFixed, TSendTiming::stRoundTrip}) {
        const int i = t == TSendTiming::stRoundTrip;
        a.SetSendTiming(t);
        aFinished = 0;
        rb.streams.clear();
        // The counters run on over both rounds, so each round takes differences. They are read
        // before SendStream because the call itself already sends the first packages.
        const uint64_t sent0 = a.Counters.DataSent, resent0 = a.Counters.DataResent;
        const uint32_t start = net.Clock;
        ASSERT_TRUE(
            a.SendStream(bIp, BKey.Port, StreamOf(big), 0, 0, TRequestType::rtStream, true));
        ASSERT_TRUE(net.RunUntil([&] { return aFinished == 1; }, 600000)) << i;
        took[i] = net.Clock - start;
        extra[i] = double(a.Counters.DataResent - resent0) / double(a.Counters.DataSent - sent0);
        ASSERT_EQ(rb.streams.size(), 1u);
        EXPECT_TRUE(rb.streams[0] == big);
        // Lets this round's remaining packets and timers run out, so that they do not count
        // towards the next one.
        net.RunFor(2000);
    }
    std::printf("fixed timing %u ms, %.1f %% resent; round-trip timing %u ms, %.1f %% resent\n",
                took[0], extra[0] * 100, took[1], extra[1] * 100);
    // 3000 packages at up to 128 per 10 ms round trip take about 250 ms without loss.
    EXPECT_LT(took[1], 2 * 250u);
    EXPECT_GT(took[0], 5 * took[1]);
    EXPECT_LT(extra[1], 0.05 * 1.5);
}

TEST_F(SessionSim, APeerOnTheFixedTimingAnswersUnderLoss) {
    // Requests on the round-trip timing, answers from a peer on the classic one, both ways
    // over a lossy link.
    net.Link.Loss = 0.05;
    net.Link.Delay = 3;
    b.SetSendTiming(TSendTiming::stFixed);
    std::vector<std::string> answers;
    uint32_t task = 100; // an answer stream is keyed by its task id
    b.OnRecvFinished = [&](TRequest* r, TResponse* response) {
        // Several answers can be under way at once, so each takes its own task id, 101 to 105. The
        // question is appended after 50 full packages and thus travels in the 51st: finding it at
        // offset 935·50 shows that the tail arrived at its place.
        response->writeStream(StreamOf(std::string(935 * 50, 'x') + r->getString()), ++task, 0,
                              true);
    };
    a.OnRecvFinished = [&](TRequest* r, TResponse*) {
        auto* st = r->getStream();
        std::string got(size_t(st->Size()), '\0');
        st->Read(got.data(), int64_t(got.size()));
        answers.push_back(got.substr(935 * 50));
    };
    // A file's receive stream stays the application's: the test owns it.
    std::vector<std::unique_ptr<TMemoryStream>> received;
    a.OnRecvBegin = [&](TRequest* r) {
        if (r->RequestType() != TRequestType::rtFile) return;
        received.push_back(std::make_unique<TMemoryStream>());
        r->setStream(received.back().get(), 0);
    };
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(a.SendString(bIp, BKey.Port, "q" + std::to_string(i)));
    ASSERT_TRUE(net.RunUntil([&] { return answers.size() == 5; }, 120000));
    // Loss can change the order in which answers arrive. The single digits make text order the
    // same as number order.
    std::sort(answers.begin(), answers.end());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(answers[size_t(i)], "q" + std::to_string(i));
    }
    EXPECT_EQ(aTimeouts, 0);
}

TEST_F(SessionSim, DuplicatePackageIsAcknowledgedTwiceAndStoredOnce) {
    // A sender without a receiver peer: packages are captured and replayed by hand.
    TSimPeer c{net, MakeIpKey(0x0A000004, 4000)};
    c.Start();
    net.Detach(&b); // make b's address silent so c's packages are captured
    ASSERT_TRUE(c.SendStream(bIp, BKey.Port, StreamOf(test::RandomBytes(935 * 3, 3)), 0, 0,
                             TRequestType::rtStream, true));
    // A copy, since the captures are cleared before the packages are replayed.
    std::vector<TCaptured> pk = net.Captured;
    ASSERT_EQ(pk.size(), 3u);
    net.Attach(&b);
    net.Captured.clear();
    uint32_t recvCount = 0;
    b.OnRecvFinished = [&](TRequest* r, TResponse*) { recvCount = r->getRecivedPackCount(); };
    // With c off the net, b's answers to it are captured instead of delivered. No time passes in
    // this test, so c adds no resends of its own.
    net.Detach(&c); // capture b's answers
    net.Inject(b, c.Key, pk[0].Bytes);
    net.Inject(b, c.Key, pk[0].Bytes);
    net.Inject(b, c.Key, pk[1].Bytes);
    net.Inject(b, c.Key, pk[2].Bytes);
    ASSERT_EQ(net.Captured.size(), 5u); // 242 ×4, then 243
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(net.Captured[i].Bytes[0], CMD_BACK);
    EXPECT_EQ(net.Captured[4].Bytes[0], CMD_FINISHED);
    // The count is of arrivals, not of stored packages: three different ones and one repeat.
    EXPECT_EQ(recvCount, 4u);
    net.Attach(&c);
}

INSTANTIATE_TEST_SUITE_P(BothTimings, SessionSimTiming,
                         ::testing::Values(TSendTiming::stRoundTrip, TSendTiming::stFixed),
                         [](const auto& info) {
                             // The returned text becomes part of the test's name, so it must be
                             // unique for each value and made of letters, digits or underscores.
                             return info.param == TSendTiming::stFixed ? "Fixed" : "RoundTrip";
                         });

TEST_F(SessionSim, PositionBeyondTheMessageIsLoggedAndDropped) {
    TTraceCapture trace;
    TDataPackage d;
    d.Header.packType.CMD = CMD_DATA;
    d.Header.GUID = 77;
    d.Header.swHandle = 1;
    d.Header.requestType = TRequestType::rtStream;
    d.Header.CountDataSize = 935 * 2;
    // The message has two packages, so 3 is the first position past it. The logged Position is the
    // byte offset (3 - 1)·935 = 1870, equal to the message's size.
    d.Position = 3;
    d.DataSize = 935;
    std::vector<uint8_t> w(968);
    d.Header.packType.CRC = 968;
    d.Encode(w.data());
    // With `a` off the net any answer to it would be captured. Left attached, it would receive the
    // answer itself and the check for an empty capture would prove nothing.
    net.Detach(&a);
    net.Inject(b, AKey, w);
    EXPECT_TRUE(trace.Contains(
        "TPackageMergerMachine.writePackage:数据包位置溢出 DataSize=1870, Position=1870"));
    EXPECT_TRUE(net.Captured.empty());
    net.Attach(&a);
}

TEST_F(SessionSim, FileStreamWithoutReceiverStreamIsNeverAcknowledged) {
    // No stream for rtFile in OnRecvBegin: nothing stored, nothing answered, sender times out.
    ASSERT_TRUE(a.SendStream(bIp, BKey.Port, StreamOf(test::RandomBytes(100, 4)), 0, 9,
                             TRequestType::rtFile, true));
    net.RunFor(23000);
    EXPECT_GE(rb.begins, 2); // every package tries again
    EXPECT_EQ(aTimeouts, 1);
    EXPECT_EQ(b.RequestCount(), 0);
}

TEST_F(SessionSim, FileStreamResumesIntoTheApplicationStream) {
    // Being on the stack works because a delivered file leaves its stream to the application. The
    // next test shows that an unfinished attempt deletes its stream, so this message has to
    // complete.
    TMemoryStream target; // kept by the application (rtFile)
    std::string data = test::RandomBytes(935 * 6 + 5, 5);
    target.WriteAt(0, data.data(), 935 * 2); // what an earlier attempt stored
    b.OnRecvBegin = [&](TRequest* r) {
        r->SetFileID(r->ClientID());
        // The offset must match the start position the sender uses below. Packages 1 and 2 are
        // already in target, and 3 to 7 travel, the last with 5 bytes.
        r->setStream(&target, 935 * 2);
    };
    std::vector<uint32_t> positions;
    ASSERT_TRUE(
        a.SendStream(bIp, BKey.Port, StreamOf(data), 935 * 2, 55, TRequestType::rtFile, true));
    ASSERT_TRUE(net.RunUntil([&] { return aFinished == 1; }, 5000));
    ASSERT_EQ(rb.streams.size(), 1u);
    EXPECT_TRUE(target.ToString() == data);
    net.RunFor(1000);
    EXPECT_EQ(b.RequestCount(), 0); // released; the stream stays the application's
}

TEST_F(SessionSim, AnUnfinishedFileReplacedByANewMessageReleasesItsStream) {
    // A sender restarts and sends the same task again while the receiver still holds the
    // first, unfinished attempt: that attempt's file must be closed, not left open.
    struct TTrackedStream : TMemoryStream {
        int& released;
        explicit TTrackedStream(int& r) : released(r) {}
        ~TTrackedStream() override { ++released; }
    };
    // These locals go away before the fixture's peers, and the stream's destructor writes to
    // `released`. Both streams must therefore be gone by the end of the test.
    int released = 0, supplied = 0;
    b.OnRecvBegin = [&](TRequest* r) {
        ++supplied;
        r->SetFileID(r->ClientID());
        r->setStream(new TTrackedStream(released), 0);
    };
    std::string data = test::RandomBytes(935 * 200, 9);
    ASSERT_TRUE(a.SendStream(bIp, BKey.Port, StreamOf(data), 0, 77, TRequestType::rtFile, true));
    net.RunFor(5);
    ASSERT_EQ(b.RequestCount(), 1);
    // The restart drops the first attempt without a word to the receiver, which goes on holding an
    // unfinished request for task 77.
    a.Stop();
    a.Start();
    // Another message first, so the new attempt gets another window handle.
    ASSERT_TRUE(a.SendString(IpToStr(RKey.Ip), RKey.Port, "elsewhere"));
    ASSERT_TRUE(a.SendStream(bIp, BKey.Port, StreamOf(data), 0, 77, TRequestType::rtFile, true));
    net.RunFor(5);
    // The same task id under another handle counts as a new message, so the application is asked
    // for a stream again, and the old request gives way rather than staying beside the new one.
    EXPECT_EQ(supplied, 2);
    EXPECT_EQ(released, 1); // the first attempt's stream
    EXPECT_EQ(b.RequestCount(), 1);
    a.Stop(); // the second attempt times out: its stream goes too
    net.RunFor(31000);
    EXPECT_EQ(released, 2);
}

TEST_F(SessionSim, AStreamThatCannotTakeThePayloadDropsTheMessage) {
    // A full disk: the file stream takes the first 3 packages, then writes come back short.
    struct TFullStream : TMemoryStream {
        int64_t WriteAt(int64_t Offset, const void* Buffer, int64_t Count) override {
            // Packages 1 to 3 start at 0, 935 and 1870 and are stored. The fourth starts at 2805
            // and gets 0 bytes written, which the receiver must notice from the returned count.
            return Offset < 935 * 3 ? TMemoryStream::WriteAt(Offset, Buffer, Count) : 0;
        }
    };
    TTraceCapture trace;
    b.OnRecvBegin = [&](TRequest* r) {
        r->SetFileID(r->ClientID());
        r->setStream(new TFullStream(), 0);
        r->SetFreeStream(true);
    };
    ASSERT_TRUE(a.SendStream(bIp, BKey.Port, StreamOf(test::RandomBytes(935 * 10, 3)), 0, 31,
                             TRequestType::rtFile, true));
    net.RunFor(50);
    EXPECT_TRUE(rb.streams.empty()); // never delivered with a hole in it
    EXPECT_TRUE(trace.Contains("writeDataPackage Error:stream write failed"));
}

TEST_F(SessionSim, AFirstPackageThatCannotBeStoredTakesItsRequestWithIt) {
    // The stream refuses every write: the request made for the first package goes at once,
    // with the stream it owns, rather than leaking outside the table.
    struct TRefusingStream : TMemoryStream {
        int& released;
        explicit TRefusingStream(int& r) : released(r) {}
        ~TRefusingStream() override { ++released; }
        int64_t WriteAt(int64_t, const void*, int64_t) override { return 0; }
    };
    int released = 0, supplied = 0;
    b.OnRecvBegin = [&](TRequest* r) {
        ++supplied;
        r->setStream(new TRefusingStream(released), 0);
    };
    ASSERT_TRUE(a.SendStream(bIp, BKey.Port, StreamOf(test::RandomBytes(935 * 3, 4)), 0, 0,
                             TRequestType::rtStream, true));
    net.RunFor(50);
    EXPECT_GT(supplied, 0);
    // The sender goes on resending and each try may create a new request, so the exact number is
    // left open: what counts is that every stream supplied was released. The check above keeps 0
    // == 0 from passing.
    EXPECT_EQ(released, supplied);
    EXPECT_EQ(b.RequestCount(), 0);
    EXPECT_TRUE(rb.streams.empty());
}

TEST_F(SessionSim, SenderBreakReachesReceiver) {
    net.Link.Delay = 50;
    ASSERT_TRUE(a.SendStream(bIp, BKey.Port, StreamOf(test::RandomBytes(935 * 100, 6)), 0, 12,
                             TRequestType::rtFile, true));
    // Set after the send, which is early enough: with a delay of 50 ms nothing has reached `b`
    // yet.
    b.OnRecvBegin = [&](TRequest* r) {
        r->SetFileID(12);
        r->setStream(new TMemoryStream(), 0);
        r->SetFreeStream(true);
    };
    // At 60 ms the first window has arrived, but its acknowledgements are still on their way back,
    // so the 100 packages are far from complete and there is a request to break.
    net.RunFor(60);
    EXPECT_EQ(b.RequestCount(), 1);
    a.BreakSend(0, 12);
    net.RunFor(100);
    // One report, though the sender puts three copies of the break on the wire: the first ends the
    // request and the others find nothing.
    EXPECT_EQ(rb.breaks, 1);
    EXPECT_EQ(b.RequestCount(), 0);
    net.RunFor(1000);
    EXPECT_EQ(aBreaks, 1);
    EXPECT_EQ(a.WindowCount(), 0);
}

TEST_F(SessionSim, ReceiverBreakAnswersWith246AndEndsBothSides) {
    net.Link.Delay = 20;
    ASSERT_TRUE(a.SendStream(bIp, BKey.Port, StreamOf(test::RandomBytes(935 * 300, 7)), 0, 0,
                             TRequestType::rtStream, true));
    // Zero stands for "no request yet". The id is caught in OnRecvBegin because BreakRecv needs
    // it, and 25 ms lets the first window cross the 20 ms link.
    uint32_t guid = 0;
    b.OnRecvBegin = [&](TRequest* r) { guid = r->ClientID(); };
    net.RunFor(25);
    ASSERT_NE(guid, 0u);
    b.BreakRecv(guid);
    b.BreakRecv(guid + 1); // no such request: nothing
    ASSERT_TRUE(net.RunUntil([&] { return aBreaks == 1; }, 3000));
    // The receiver reports its own break from a later check of its requests, not from BreakRecv,
    // hence the longer limit than for the sender.
    ASSERT_TRUE(net.RunUntil([&] { return rb.breaks == 1; }, 11000));
    EXPECT_TRUE(rb.streams.empty());
    net.RunFor(1000);
    EXPECT_EQ(a.WindowCount(), 0);
    EXPECT_EQ(b.RequestCount(), 0);
}

TEST_F(SessionSim, QuietSenderTimesOutWithFirstMissingIndex) {
    TTraceCapture trace;
    ASSERT_TRUE(a.SendStream(bIp, BKey.Port, StreamOf(test::RandomBytes(935 * 40, 8)), 0, 0,
                             TRequestType::rtStream, true));
    net.RunFor(1); // the first window (packages 1..16) is on its way
    a.Stop();      // and the sender vanishes
    net.RunFor(31000);
    EXPECT_EQ(rb.timeouts, 1);
    EXPECT_EQ(b.RequestCount(), 0);
    // Both numbers in the line count from 0: packages 1..16 are indexes 0..15, so the first
    // missing one is 16, and the 39 is the last index of 40 packages.
    EXPECT_TRUE(trace.Contains("CleanTimeoutRequests:Index=16 没有收到, packageCount=39"));
}

TEST_F(SessionSim, UpdaterFlavourWatchWritesItsOwnLines) {
    // The request watch of both flavours over a quiet sender and a refused message.
    for (bool updater : {false, true}) {
        SCOPED_TRACE(updater ? "updater" : "browser");
        // A net of its own for each flavour, so the fixture's peers, which use the same addresses,
        // take no part.
        TSimNet n;
        TSimPeer tx{n, AKey}, rx{n, BKey};
        tx.Start();
        rx.Start();
        rx.SetUpdaterFlavour(updater);
        uint32_t refused = 0;
        rx.OnRecvBegin = [&](TRequest* r) {
            // The two messages are told apart by size: this one has 30 packages, the one left to
            // time out has 400.
            if (r->Header().CountDataSize == 935 * 30) refused = r->ClientID();
        };
        TTraceCapture trace;
        // Too long to arrive whole in the 2 ms before its sender vanishes.
        ASSERT_TRUE(tx.SendStream(bIp, BKey.Port, StreamOf(test::RandomBytes(935 * 400, 3)), 0, 0,
                                  TRequestType::rtStream, true));
        n.RunFor(1);
        ASSERT_TRUE(tx.SendStream(bIp, BKey.Port, StreamOf(test::RandomBytes(935 * 30, 4)), 0, 0,
                                  TRequestType::rtStream, true));
        n.RunFor(1);
        ASSERT_NE(refused, 0u);
        rx.BreakRecv(refused);
        tx.Stop(); // the sender of the first message vanishes
        n.RunFor(31000);
        EXPECT_EQ(rx.RequestCount(), 0);
        EXPECT_TRUE(trace.ContainsSubstring("CleanTimeoutRequests:Index="));
        // The two flavours are opposites here: the time-out line belongs to the browser, the break
        // line below to the updater. An id above 2147483647 appears there as a negative number,
        // hence the cast.
        EXPECT_EQ(trace.ContainsSubstring("接收超时"), !updater);
        // Keys are written as signed 32-bit numbers.
        EXPECT_EQ(
            trace.Contains("CleanTimeout RecvBreak:ClientKey=" + std::to_string(int32_t(refused))),
            updater);
    }
}

TEST_F(SessionSim, RelayForwardsBetweenTwoPeersOnlyWhenEnabled) {
    TSimPeer r{net, RKey};
    r.Start();
    std::string rIp = IpToStr(RKey.Ip);
    std::string reply;
    TReceiver ra;
    a.OnRecvFinished = [&](TRequest* req, TResponse*) { reply = req->getString(); };
    b.OnRecvFinished = [&](TRequest* req, TResponse* resp) {
        EXPECT_EQ(req->PackType(), CMD_RELAY);
        // The datagram reaches `b` from the relay, so SourceKey is R, while TargetAddIn names the
        // original sender. The reply relies on both to find its way back to `a` through R.
        EXPECT_EQ(req->TargetAddIn(), AKey);
        EXPECT_EQ(req->SourceKey(), RKey);
        rb.texts.push_back(req->getString());
        resp->writeString("pong");
    };
    // Relaying is off by default: the message never arrives and times out.
    ASSERT_TRUE(a.SendString(rIp, RKey.Port, BKey, "ping"));
    net.RunFor(23000);
    EXPECT_TRUE(rb.texts.empty());
    EXPECT_EQ(aTimeouts, 1);
    EXPECT_GT(r.Counters.RelayRefused.load(), 0u);

    r.SetRelay(true);
    ASSERT_TRUE(a.SendString(rIp, RKey.Port, IpToStr(BKey.Ip), BKey.Port, "ping"));
    ASSERT_TRUE(net.RunUntil([&] { return reply == "pong"; }, 3000));
    // Exactly one entry: the first "ping", refused while relaying was off, must not turn up later.
    EXPECT_EQ(rb.texts, std::vector<std::string>{"ping"});
    ASSERT_TRUE(net.RunUntil([&] { return aFinished == 1; }, 3000));
    EXPECT_GE(r.Counters.Relayed.load(), 4u); // ping, 242, 243, pong
}

TEST_F(SessionSim, LateCopyOfADeliveredTextIsNotDeliveredAgain) {
    net.Detach(&a);
    TSimPeer c{net, MakeIpKey(0x0A000005, 5000)};
    c.Start();
    net.Detach(&b);
    ASSERT_TRUE(c.SendString(bIp, BKey.Port, "once"));
    // Taken while `b` is off the net, so the package can be replayed twice by hand. The second
    // copy may neither deliver the text nor begin a new request.
    std::vector<uint8_t> pkg = net.Captured.at(0).Bytes;
    net.Attach(&b);
    net.Inject(b, c.Key, pkg);
    net.Inject(b, c.Key, pkg);
    EXPECT_EQ(rb.begins, 1);
    EXPECT_EQ(rb.texts.size(), 1u);
    net.Attach(&a);
}

TEST_F(SessionSim, ChecksOnReceiptAreLogged) {
    TTraceCapture trace;
    std::vector<uint8_t> w(27, 0);
    w[0] = CMD_BACK;
    w[1] = 27;
    // Byte 3 is the version, bytes 1 and 2 the length. Each datagram breaks one rule: first
    // version 2 with the right length, then version 1 with 28 given for 27 bytes, so each log line
    // belongs to one check.
    w[3] = 2;
    net.Inject(b, AKey, w);
    w[3] = 1;
    w[1] = 28;
    net.Inject(b, AKey, w);
    EXPECT_TRUE(trace.Contains("TSuperP2P.DoReadPack:收到不支持的版本包 Version=2"));
    EXPECT_TRUE(trace.Contains("TSuperP2P.DoReadPack:收到非法包 CRC=28, Len=27"));
    // Length and version are right but the command is not one the engine handles, so the whole
    // datagram goes to the application, its four header bytes included.
    std::vector<uint8_t> other = {200, 8, 0, 1, 1, 2, 3, 4};
    std::vector<uint8_t> got;
    b.OnRecvOtherData = [&](const TIpKey& k, const void* d, int n) {
        EXPECT_EQ(k, AKey);
        got.assign(static_cast<const uint8_t*>(d), static_cast<const uint8_t*>(d) + n);
    };
    net.Inject(b, AKey, other);
    EXPECT_EQ(got, other);
}

} // namespace
