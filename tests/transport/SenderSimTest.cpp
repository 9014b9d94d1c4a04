// Sending-side behaviours on the simulated clock: acknowledgements are crafted by the test and
// injected, datagrams to the silent address are captured.
#include "sim/SimNet.h"
#include "transport/Un_SlideWindow.h"

#include "platform/Trace.h"

#include <gtest/gtest.h>

using namespace ovx;
using namespace ovx::sim;

namespace {

const TIpKey AKey = MakeIpKey(0x0A000001, 1000);
const TIpKey XKey = MakeIpKey(0x0A000009, 9000); // nobody there: captured

// The pattern is seed + 7·i cut to a byte: 1, 8, 15 and so on for seed 1, repeating after 256
// bytes. Write leaves the stream's position at its end, so the tests hand SendStream the start
// position as an argument of its own.
std::unique_ptr<TStream> Bytes(size_t n, uint8_t seed = 1) {
    auto s = std::make_unique<TMemoryStream>();
    std::string b(n, '\0');
    for (size_t i = 0; i < n; ++i)
        b[i] = char(seed + i * 7);
    s->Write(b.data(), int64_t(b.size()));
    return s;
}

// What an acknowledgement must quote to reach its window (Guid, Handle), plus Position, which
// counts packages from 1, and SeqNo, which is 1 on the first transmission of a package and one
// higher on each resend.
struct TSent {
    uint32_t Position, SeqNo, Guid, Handle;
};
// Decodes without looking at the command byte, so the caller must pass a captured data package. A
// break packet is 15 bytes long, shorter than the 33 bytes that precede a data package's payload.
TSent Parse(const TCaptured& c) {
    TDataPackage d = TDataPackage::DecodeHead(c.Bytes.data());
    return {d.Position, d.SeqNo, d.Header.GUID, d.Header.swHandle};
}

// Builds the answer a receiver would give to the message of `of`. near[0] speaks for pos - 1,
// near[1] for pos - 2 and so on, 1 meaning held: {1, 0, 1, 1} with pos 10 says 9, 7 and 6 arrived
// and 8 did not.
std::vector<uint8_t> Back(uint8_t cmd, const TSent& of, uint32_t pos,
                          std::array<uint8_t, 4> near = {}) {
    TBackPackage b;
    b.packType.CMD = cmd;
    // Despite its name the field carries the datagram's length. It has to match the 27 bytes of w
    // below, or the receiving side drops the packet as illegal.
    b.packType.CRC = 27;
    b.GUID = of.Guid;
    b.swHandle = of.Handle;
    b.Position = pos;
    b.NearPacks = near;
    std::vector<uint8_t> w(27);
    b.Encode(w.data());
    return w;
}

// One real sender and no receiver: what `a` sends to XKey piles up in net.Captured, and the tests
// play the peer by injecting answers built from those captures. Timers act when RunFor moves the
// simulated clock, so steps without it show the direct reaction to a call or an acknowledgement.
class SenderSim : public ::testing::Test {
protected:
    // Must stay declared before `a`, which is constructed on it and has to be destroyed first.
    TSimNet net;
    TSimPeer a{net, AKey};
    std::vector<uint32_t> sizes;
    int finished = 0, timeouts = 0, breaks = 0;
    std::string xIp = IpToStr(XKey.Ip);

    void SetUp() override {
        a.Start();
        a.OnResizeSlideWindow = [this](uint32_t n) { sizes.push_back(n); };
        // Stream and plain completions share one counter, so finished == 1 also shows that a
        // message was not reported through both callbacks.
        a.OnSendStreamFinished = [this](uint32_t, const std::string&, uint16_t, uint32_t,
                                        TStream*) { ++finished; };
        a.OnSendFinished = [this](uint32_t, uint32_t, const std::string&, uint16_t, uint32_t) {
            ++finished;
        };
        a.OnSendTimeout = [this](uint32_t, uint32_t, const std::string&, uint16_t, TStream*) {
            ++timeouts;
        };
        a.OnSendBreak = [this](uint32_t, uint32_t, const std::string&, uint16_t) { ++breaks; };
    }
    // Gives the first datagram of the whole test, since the captures are not cleared here. at()
    // throws when nothing was sent, which fails the test instead of reading past the end.
    TSent First() { return Parse(net.Captured.at(0)); }
    // Callers note net.Captured.size() before a step and pass it here to see what that step sent.
    // Other commands, such as breaks, are skipped because Parse would misread them.
    std::vector<TSent> SentSince(size_t from) {
        std::vector<TSent> out;
        for (size_t i = from; i < net.Captured.size(); ++i)
            if (net.Captured[i].Bytes[0] == CMD_DATA) out.push_back(Parse(net.Captured[i]));
        return out;
    }
};

TEST_F(SenderSim, OneByteMessageEndsWithItsAcknowledgement) {
    auto r = a.SendStream(xIp, XKey.Port, Bytes(1), 0, 0, TRequestType::rtStream, true);
    ASSERT_TRUE(r);
    ASSERT_EQ(net.Captured.size(), 1u);
    // 33 bytes of header and one of payload; a full package is 33 + 935 = 968.
    EXPECT_EQ(net.Captured[0].Bytes.size(), 34u);
    TSent s = First();
    EXPECT_EQ(s.Position, 1u);
    EXPECT_EQ(s.SeqNo, 1u);
    EXPECT_NE(s.Handle, 0u);
    net.Inject(a, XKey, Back(CMD_BACK, s, 1));
    EXPECT_EQ(finished, 1);
    // Completion is reported at once, but the window is given a further second to be released. The
    // repeated check shows that the release does not report the message again.
    net.RunFor(1001);
    EXPECT_EQ(a.WindowCount(), 0);
    EXPECT_EQ(finished, 1);
}

TEST_F(SenderSim, RefusedCallsSendNothing) {
    EXPECT_EQ(a.SendString(xIp, XKey.Port, "").Status, TSendStatus::ssEmpty);
    // std::move is just a cast: the pointer is emptied when the callee really takes it. A refused
    // call must therefore leave it set, which would fail if SendStream took the stream by value.
    std::unique_ptr<TStream> empty = std::make_unique<TMemoryStream>();
    EXPECT_EQ(
        a.SendStream(xIp, XKey.Port, std::move(empty), 0, 0, TRequestType::rtStream, true).Status,
        TSendStatus::ssEmpty);
    EXPECT_NE(empty, nullptr); // stays with the caller

    // Claims 4 GiB, one more than the largest 32-bit size, without allocating anything. The
    // refusal has to rest on Size() alone, before any data is read.
    struct THuge : TMemoryStream {
        int64_t Size() override { return int64_t(1) << 32; }
    };
    std::unique_ptr<TStream> huge = std::make_unique<THuge>();
    EXPECT_EQ(
        a.SendStream(xIp, XKey.Port, std::move(huge), 0, 0, TRequestType::rtStream, true).Status,
        TSendStatus::ssTooLarge);
    EXPECT_NE(huge, nullptr);
    EXPECT_EQ(a.SendString("not-an-ip", 1, "x").Status, TSendStatus::ssBadAddress);
    // Kept for last, because the component stays inactive afterwards and the refusals above are to
    // be seen on an active one.
    a.SetActive(false);
    EXPECT_EQ(a.SendString(xIp, XKey.Port, "x").Status, TSendStatus::ssInactive);
    EXPECT_TRUE(net.Captured.empty());
    EXPECT_EQ(a.WindowCount(), 0);
}

TEST_F(SenderSim, WindowShrinksOnlyWhenEnoughOfACycleIsMissing) {
    a.SetSendTiming(TSendTiming::stFixed);
    struct Case {
        int missing;
        uint32_t expect;
    };
    // A cycle is the first window of 16 packages. With 5 missing, 1..10 and 16 are acknowledged
    // and the window drops to 15; with 4 missing, 1..11 and 16 are, and it stays at 16. The second
    // message starts with 16 packages again although the first has shrunk, so the size belongs to
    // the message.
    for (Case c : {Case{5, 15}, Case{4, 16}}) {
        sizes.clear();
        size_t from = net.Captured.size();
        ASSERT_TRUE(
            a.SendStream(xIp, XKey.Port, Bytes(935 * 40), 0, 0, TRequestType::rtStream, true));
        TSent s = Parse(net.Captured[from]);
        ASSERT_EQ(SentSince(from).size(), 16u);
        // Acknowledge 1..(15 - missing) and 16; 16 ends the cycle.
        for (uint32_t p = 1; p <= uint32_t(15 - c.missing); ++p)
            net.Inject(a, XKey, Back(CMD_BACK, s, p));
        // The four zeros say 15, 14, 13 and 12 are missing, which agrees with the packages
        // withheld above in both cases.
        net.Inject(a, XKey, Back(CMD_BACK, s, 16, {0, 0, 0, 0}));
        // One report for the cycle, even where the size stays the same.
        ASSERT_EQ(sizes.size(), 1u) << c.missing;
        EXPECT_EQ(sizes[0], c.expect) << c.missing;
    }
}

TEST_F(SenderSim, FixedTimingNearPacksRetransmitOnceAndMarkHeldPackages) {
    // The round-trip timing takes the same report through its loss detection (see the tail
    // probe below).
    a.SetSendTiming(TSendTiming::stFixed);
    ASSERT_TRUE(a.SendStream(xIp, XKey.Port, Bytes(935 * 20), 0, 0, TRequestType::rtStream, true));
    TSent s = First();
    size_t before = net.Captured.size();
    auto ack10 = Back(CMD_BACK, s, 10, {1, 0, 1, 1}); // holds 9, 7, 6; misses 8
    net.Inject(a, XKey, ack10);
    std::vector<TSent> after = SentSince(before);
    // 8 goes out again at once (SeqNo 2), then the window refills with new packages.
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0].Position, 8u);
    EXPECT_EQ(after[0].SeqNo, 2u);
    for (size_t i = 1; i < after.size(); ++i)
        EXPECT_GT(after[i].Position, 16u);
    EXPECT_EQ(after.size(), 1u + 4u); // 10, 9, 7, 6 left the window: room for 17..20

    before = net.Captured.size();
    // Under 11 the marks read 10 missing, 9 held, 8 and 7 missing. 10, 9 and 7 have already left
    // the window, so 8 is the one still open, and it was resent a moment ago with no time passed
    // since.
    net.Inject(a, XKey, Back(CMD_BACK, s, 11, {0, 1, 0, 0})); // reports 8 missing again
    for (const TSent& t : SentSince(before))
        EXPECT_NE(t.Position, 8u);

    // Position 4 carries no NearPacks: zeros there trigger nothing.
    before = net.Captured.size();
    net.Inject(a, XKey, Back(CMD_BACK, s, 4, {0, 0, 0, 0}));
    for (const TSent& t : SentSince(before))
        EXPECT_GT(t.Position, 4u);
}

TEST_F(SenderSim, ResumeSkipsWholePackagesBeforeTheStartPosition) {
    float firstProgress = -1;
    a.OnSendProgress = [&](uint32_t, uint32_t, float p, uint32_t, uint32_t, int64_t) {
        if (firstProgress < 0) firstProgress = p;
    };
    // 935·5 + 10 bytes make 6 packages, the last one of 10 bytes. Starting at byte 2805 = 3·935
    // leaves out 1..3, so 4, 5 and 6 go out, numbered as in the whole file.
    ASSERT_TRUE(
        a.SendStream(xIp, XKey.Port, Bytes(935 * 5 + 10), 935 * 3, 7, TRequestType::rtFile, true));
    std::vector<TSent> sent = SentSince(0);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent.front().Position, 4u);
    EXPECT_EQ(sent.front().Guid, 7u); // a file stream carries its task id as GUID
    net.Inject(a, XKey, Back(CMD_BACK, sent[0], 4));
    net.Inject(a, XKey, Back(CMD_BACK, sent[0], 5));
    EXPECT_EQ(finished, 0);
    net.Inject(a, XKey, Back(CMD_BACK, sent[0], 6));
    EXPECT_EQ(finished, 1); // 3 skipped + 3 acknowledged = 6 packages
}

TEST_F(SenderSim, SilenceRetransmitsEveryThreeToFourSecondsThenTimesOutOnce) {
    a.SetSendTiming(TSendTiming::stFixed);
    TTraceCapture trace;
    ASSERT_TRUE(a.SendString(xIp, XKey.Port, "hello"));
    uint32_t start = net.Clock;
    // Long enough for the last resend, which must come by 21 s, and for the time-out report after
    // it.
    net.RunFor(25000);
    std::vector<uint32_t> times;
    for (auto& c : net.Captured)
        times.push_back(c.Time - start);
    // The first transmission and at least five resends: five gaps of the longest allowed 4 s take
    // 20 s, still within the 21 s limit checked below.
    ASSERT_GE(times.size(), 6u);
    EXPECT_EQ(times[0], 0u);
    for (size_t i = 1; i < times.size(); ++i) {
        uint32_t gap = times[i] - times[i - 1];
        EXPECT_GE(gap, 3000u);
        EXPECT_LE(gap, 4000u);
        EXPECT_EQ(Parse(net.Captured[i]).SeqNo, i + 1);
    }
    EXPECT_LE(times.back(), 21000u);
    EXPECT_EQ(timeouts, 1);
    EXPECT_EQ(a.WindowCount(), 0);
    EXPECT_TRUE(trace.ContainsSubstring("发送超时,IP=10.0.0.9, Port=9000"));
    EXPECT_TRUE(trace.ContainsSubstring(
        "点对点超时补发数据,TargetIP=10.0.0.9, TargetPort=9000, Pos=1,SeqNo=2"));
}

TEST_F(SenderSim, RoundTripSilenceBacksOffToThreeSecondsThenTimesOutOnce) {
    TTraceCapture trace;
    ASSERT_TRUE(a.SendString(xIp, XKey.Port, "hello"));
    uint32_t start = net.Clock;
    net.RunFor(25000);
    std::vector<uint32_t> gaps;
    for (size_t i = 1; i < net.Captured.size(); ++i) {
        gaps.push_back(net.Captured[i].Time - net.Captured[i - 1].Time);
        EXPECT_EQ(Parse(net.Captured[i]).SeqNo, i + 1);
    }
    // Seven waits of the full 3 s already fill 21 s, so eight or more show that the early ones
    // were shorter.
    ASSERT_GE(gaps.size(), 8u);
    // Doubling waits, never longer than 3 s between two transmissions.
    EXPECT_LT(gaps.front(), 1000u);
    for (size_t i = 1; i < gaps.size(); ++i) {
        // The 1 is added on the left to let a wait come out a millisecond shorter than the one
        // before; subtracting on the right could wrap in unsigned arithmetic.
        EXPECT_GE(gaps[i] + 1, gaps[i - 1]) << i;
        EXPECT_LE(gaps[i], 3000u + 1) << i;
    }
    EXPECT_GE(gaps.back(), 2900u);
    EXPECT_LE(net.Captured.back().Time - start, 21000u);
    EXPECT_EQ(timeouts, 1);
    EXPECT_EQ(a.WindowCount(), 0);
    EXPECT_TRUE(trace.ContainsSubstring("发送超时,IP=10.0.0.9, Port=9000"));
    // Nothing in flight: the timer is no longer armed.
    uint32_t at = 0;
    net.RunFor(10);
    EXPECT_FALSE(a.RecoveryDue(at));
}

TEST_F(SenderSim, RoundTripResendsWhatALaterAcknowledgementShowsLostAfterTheAllowance) {
    ASSERT_TRUE(a.SendStream(xIp, XKey.Port, Bytes(935 * 40), 0, 0, TRequestType::rtStream, true));
    TSent s = First();
    net.RunFor(5);
    // 3 arrives 5 ms after it left; 1 and 2, sent before it, may still be on their way for a
    // moment (the reordering allowance) and are then resent, well before any time-out.
    size_t before = net.Captured.size();
    net.Inject(a, XKey, Back(CMD_BACK, s, 3));
    // The acknowledgement of 3 makes room for new packages, which lie beyond the first 16. Seeing
    // 1 or 2 here would mean the allowance was skipped.
    for (const TSent& t : SentSince(before))
        EXPECT_GT(t.Position, 16u);
    before = net.Captured.size();
    net.RunFor(1);
    EXPECT_TRUE(SentSince(before).empty());
    net.RunFor(2);
    std::vector<TSent> resent = SentSince(before);
    // Counts everything sent in these 2 ms, so new packages would fail it just as a missing resend
    // would.
    ASSERT_EQ(resent.size(), 2u);
    EXPECT_EQ(resent[0].Position, 1u);
    EXPECT_EQ(resent[1].Position, 2u);
    EXPECT_EQ(resent[0].SeqNo, 2u);
    // Packages sent after 3 are not taken for lost.
    before = net.Captured.size();
    net.RunFor(8);
    for (const TSent& t : SentSince(before))
        EXPECT_TRUE(t.Position == 1 || t.Position == 2 || t.Position > 3) << t.Position;
}

TEST_F(SenderSim, RoundTripProbesTheTailAndResendsWhatItsAnswerShowsMissing) {
    // Exactly one window: there is no new package left whose acknowledgement could show a loss, so
    // the sender has to ask by itself.
    ASSERT_TRUE(a.SendStream(xIp, XKey.Port, Bytes(935 * 16), 0, 0, TRequestType::rtStream, true));
    TSent s = First();
    // Sets the measured round trip: the acknowledgements below come 2 ms after the packages left.
    net.RunFor(2);
    // Everything but the last four is acknowledged; their acknowledgements never come.
    for (uint32_t p = 1; p <= 12; ++p)
        net.Inject(a, XKey, Back(CMD_BACK, s, p, {1, 1, 1, 1}));
    size_t before = net.Captured.size();
    const uint32_t acked = net.Clock;
    net.RunFor(30); // the time-out (at least 50 ms) has not come
    std::vector<TSent> probe = SentSince(before);
    ASSERT_FALSE(probe.empty());
    EXPECT_EQ(probe[0].Position, 16u); // the newest goes first
    // A few round trips of 2 ms, far from the time-out.
    EXPECT_LE(net.Captured[before].Time - acked, 20u);
    // Its answer says 15 arrived and 13, 14 did not: they go once the reordering allowance
    // has passed, long before a time-out.
    before = net.Captured.size();
    net.Inject(a, XKey, Back(CMD_BACK, s, 16, {1, 0, 0, 1}));
    net.RunFor(3);
    std::vector<TSent> after = SentSince(before);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].Position, 13u); // in the order they first left
    EXPECT_EQ(after[1].Position, 14u);
    net.Inject(a, XKey, Back(CMD_BACK, s, 13));
    net.Inject(a, XKey, Back(CMD_BACK, s, 14));
    // 15 gets no acknowledgement of its own. The held mark in the answer for 16 completes it, so
    // 1..12, 16, 15, 13 and 14 make up the 16 packages.
    EXPECT_EQ(finished, 1);
}

TEST_F(SenderSim, CompletionEndsWindowWithPackagesInFlight) {
    ASSERT_TRUE(a.SendStream(xIp, XKey.Port, Bytes(935 * 50), 0, 0, TRequestType::rtStream, true));
    // The completion names package 3 of 50, yet it ends the whole message: the command decides,
    // not the position.
    net.Inject(a, XKey, Back(CMD_FINISHED, First(), 3));
    EXPECT_EQ(finished, 1);
    size_t before = net.Captured.size();
    // Longer than the 3 s ceiling between resends, so a package left in flight would show up.
    net.RunFor(5000);
    EXPECT_EQ(net.Captured.size(), before); // nothing more is sent
    EXPECT_EQ(a.WindowCount(), 0);
}

TEST_F(SenderSim, AcknowledgementsFromOthersOrForOtherMessagesAreIgnored) {
    ASSERT_TRUE(a.SendStream(xIp, XKey.Port, Bytes(1), 0, 0, TRequestType::rtStream, true));
    TSent s = First();
    // Each packet up to the last differs from a valid answer in one thing: the sender's address,
    // the GUID, the handle, or a position 2 in a one-package message. The correct acknowledgement
    // at the end shows that the window survived them.
    net.Inject(a, MakeIpKey(0x0A000008, 9000), Back(CMD_FINISHED, s, 1));
    TSent wrongGuid = s;
    wrongGuid.Guid ^= 1;
    net.Inject(a, XKey, Back(CMD_FINISHED, wrongGuid, 1));
    TSent wrongHandle = s;
    wrongHandle.Handle = 999999;
    net.Inject(a, XKey, Back(CMD_FINISHED, wrongHandle, 1));
    net.Inject(a, XKey, Back(CMD_BACK, s, 2)); // outside the message
    EXPECT_EQ(finished, 0);
    net.Inject(a, XKey, Back(CMD_BACK, s, 1));
    EXPECT_EQ(finished, 1);
}

TEST_F(SenderSim, BreakSendSendsThreeBreaksAndReportsOnTheSweep) {
    ASSERT_TRUE(a.SendStream(xIp, XKey.Port, Bytes(935 * 4), 0, 42, TRequestType::rtFile, true));
    size_t before = net.Captured.size();
    // A file stream is found by its task id, which travels as the GUID, so 41 matches nothing and
    // must not put a break on the wire.
    a.BreakSend(0, 41); // no window under that key
    EXPECT_EQ(net.Captured.size(), before);
    a.BreakSend(0, 42);
    // Three copies go out at once, while the application hears of the break later, when the clock
    // has run.
    ASSERT_EQ(net.Captured.size(), before + 3);
    for (size_t i = before; i < before + 3; ++i) {
        EXPECT_EQ(net.Captured[i].Bytes.size(), 15u);
        EXPECT_EQ(net.Captured[i].Bytes[0], CMD_SENDBREAK);
        EXPECT_EQ(TBreakPackage::Decode(net.Captured[i].Bytes.data()).GUID, 42u);
    }
    EXPECT_EQ(breaks, 0);
    net.RunFor(1000);
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(a.WindowCount(), 0);
}

TEST_F(SenderSim, SecondMessageUnderATakenKeyStillEndsAndIsReleased) {
    // Both messages have GUID 5 and the same target, so they compete for one key. Each must still
    // time out and be released, not just the one that can be found by that key.
    ASSERT_TRUE(a.SendStream(xIp, XKey.Port, Bytes(10), 0, 5, TRequestType::rtFile, true));
    ASSERT_TRUE(a.SendStream(xIp, XKey.Port, Bytes(10), 0, 5, TRequestType::rtFile, true));
    EXPECT_EQ(a.WindowCount(), 2);
    net.RunFor(23000);
    EXPECT_EQ(timeouts, 2);
    EXPECT_EQ(a.WindowCount(), 0);
}

TEST_F(SenderSim, ClientComponentHasTenThousandHandles) {
    // The run type is changed while the component is stopped, so that the start builds its tables
    // for it. The callbacks from SetUp stay in place across the restart.
    a.Stop();
    a.SetRunType(TSuperP2PType::sptClient);
    a.Start();
    for (int i = 0; i < 10000; ++i)
        ASSERT_TRUE(a.SendStream(xIp, XKey.Port, Bytes(1), 0, 0, TRequestType::rtStream, true));
    EXPECT_EQ(net.Captured.size(), 10000u);
    // The call still succeeds: the message is queued, not refused. Its time runs while it waits,
    // so it is among the 10001 time-outs below.
    ASSERT_TRUE(a.SendStream(xIp, XKey.Port, Bytes(1), 0, 0, TRequestType::rtStream, true));
    EXPECT_EQ(net.Captured.size(), 10000u); // no handle: waits unsent
    net.RunFor(23000);
    EXPECT_EQ(timeouts, 10001);
    EXPECT_EQ(a.WindowCount(), 0);
}

TEST_F(SenderSim, RawPacketsAndBreakCommandForms) {
    uint8_t small[7] = {};
    // 7 bytes are refused and 8 go out. SendPacket writes the length into bytes 1 and 2 and the
    // version into byte 3 of what it sends, and leaves the command and the data as given.
    EXPECT_FALSE(a.SendPacket(XKey, small, 7));
    uint8_t raw[8] = {99, 0, 0, 0, 5, 6, 7, 8};
    EXPECT_TRUE(a.SendPacket(xIp, XKey.Port, raw, 8));
    ASSERT_EQ(net.Captured.size(), 1u);
    EXPECT_EQ(net.Captured[0].Bytes, (std::vector<uint8_t>{99, 8, 0, 1, 5, 6, 7, 8}));

    TIpKey far = MakeIpKey(0x01020304, 0x0506);
    a.SendBreakCMD(XKey, far, CMD_RELAY, CMD_SENDBREAK, 0x11223344);
    ASSERT_EQ(net.Captured.size(), 4u);
    // After the four header bytes come the inner command, the far address and port and the GUID,
    // each low byte first: 0x01020304 as 4, 3, 2, 1 and 0x0506 as 6, 5. Index 3 is the last of
    // three copies, following the raw packet at index 0.
    EXPECT_EQ(net.Captured[3].Bytes,
              (std::vector<uint8_t>{247, 15, 0, 1, 245, 4, 3, 2, 1, 6, 5, 0x44, 0x33, 0x22, 0x11}));
}

} // namespace
