// What a receiver lets peers make it hold: malformed first packages make nothing, late copies
// of delivered messages are acknowledged again and never delivered twice, incomplete messages
// are bounded per source and in total, and in-memory messages fit a byte budget and take
// memory only as their packages arrive.
#include "sim/SimNet.h"

#include "platform/Trace.h"

#include "common/RandomBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

using namespace ovx;
using namespace ovx::sim;

namespace {

const TIpKey BKey = MakeIpKey(0x0A000002, 2000);

TIpKey Source(int i) {
    return MakeIpKey(0x0A000100 + uint32_t(i), uint16_t(5000 + i));
}

// The wire bytes of one data package (payload filled with a marker byte).
std::vector<uint8_t> DataPack(uint32_t guid, uint32_t total, uint32_t pos,
                              TRequestType type = TRequestType::rtStream, uint32_t handle = 7,
                              int dataSize = -1) {
    TDataPackage d;
    d.Header.packType.CMD = CMD_DATA;
    d.Header.GUID = guid;
    d.Header.swHandle = handle;
    d.Header.requestType = type;
    d.Header.CountDataSize = total;
    d.Position = pos;
    d.DataSize = dataSize >= 0 ? uint16_t(dataSize)
                               : (pos >= 1 && total ? PackageDataSizeOf(total, pos) : 935);
    d.Data.fill(uint8_t(pos));
    d.Header.packType.CRC = uint16_t(d.WireSize());
    std::vector<uint8_t> w(d.WireSize());
    d.Encode(w.data());
    return w;
}

int64_t ResidentKiB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
    return -1;
}

class ReceiveGuard : public ::testing::Test {
protected:
    TSimNet net;
    TSimPeer b{net, BKey};
    int begins = 0, delivered = 0, timeouts = 0;
    void SetUp() override {
        b.Start();
        b.OnRecvBegin = [this](TRequest*) { ++begins; };
        b.OnRecvFinished = [this](TRequest*, TResponse*) { ++delivered; };
        b.OnRecvTimeout = [this](uint32_t, uint32_t, const std::string&, uint16_t) { ++timeouts; };
    }
    // Answers b sent to `to` since the capture was last cleared, by kind.
    int Answers(const TIpKey& to, uint8_t cmd) {
        int n = 0;
        for (const auto& c : net.Captured)
            n += c.To == to && c.Bytes[0] == cmd;
        return n;
    }
};

TEST_F(ReceiveGuard, MalformedFirstPackagesMakeNothing) {
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"position 0", DataPack(1, 935 * 3, 0)},
        {"beyond the end", DataPack(2, 935 * 3, 4)},
        {"empty message", DataPack(3, 0, 1, TRequestType::rtStream, 7, 10)},
        {"size not its place's", DataPack(4, 935 * 3, 1, TRequestType::rtStream, 7, 100)},
        {"short last package", DataPack(5, 935 * 3 + 5, 4, TRequestType::rtStream, 7, 935)},
    };
    for (const auto& c : cases) {
        net.Inject(b, Source(1), c.bytes);
        EXPECT_EQ(begins, 0) << c.what;
        EXPECT_EQ(b.RequestCount(), 0) << c.what;
        EXPECT_TRUE(net.Captured.empty()) << c.what;
    }
    // A well-formed package from the same source is still taken.
    net.Inject(b, Source(1), DataPack(6, 935 * 3, 2));
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(Answers(Source(1), CMD_BACK), 1);
}

TEST_F(ReceiveGuard, LateCopiesOfADeliveredMessageAreAcknowledgedNotDeliveredAgain) {
    // A one-package message and a three-package one, each followed by late copies.
    net.Inject(b, Source(1), DataPack(10, 100, 1));
    ASSERT_EQ(delivered, 1);
    for (int p = 1; p <= 3; ++p)
        net.Inject(b, Source(1), DataPack(11, 935 * 3, uint32_t(p)));
    ASSERT_EQ(delivered, 2);
    net.Captured.clear();
    net.Inject(b, Source(1), DataPack(10, 100, 1));
    net.Inject(b, Source(1), DataPack(11, 935 * 3, 2));
    EXPECT_EQ(delivered, 2);
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(b.RequestCount(), 0);
    // Each copy is answered as its message's end, so a sender still waiting finishes.
    EXPECT_EQ(Answers(Source(1), CMD_BACK), 2);
    EXPECT_EQ(Answers(Source(1), CMD_FINISHED), 2);
    net.RunFor(35000);
    EXPECT_EQ(timeouts, 0);
    // Once the keeping time has passed, the GUID is free again.
    net.Inject(b, Source(1), DataPack(10, 100, 1));
    EXPECT_EQ(delivered, 3);
}

TEST_F(ReceiveGuard, ANewMessageUnderARememberedGuidIsStillTaken) {
    net.Inject(b, Source(1), DataPack(20, 100, 1, TRequestType::rtStream, 7));
    // Same GUID, another handle (or another source): a different message.
    net.Inject(b, Source(1), DataPack(20, 100, 1, TRequestType::rtStream, 8));
    net.Inject(b, Source(2), DataPack(20, 100, 1, TRequestType::rtStream, 8));
    EXPECT_EQ(delivered, 3);
}

TEST_F(ReceiveGuard, EveryMessageIsDeliveredOnceUnderLoss) {
    // Lost acknowledgements make the sender resend packages of messages already delivered.
    net.Link.Loss = 0.3;
    TSimPeer a{net, Source(1)};
    a.Start();
    int finished = 0;
    a.OnSendStreamFinished = [&](uint32_t, const std::string&, uint16_t, uint32_t, TStream*) {
        ++finished;
    };
    std::multiset<std::string> got;
    b.OnRecvFinished = [&](TRequest* r, TResponse*) {
        TStream* s = r->getStream();
        std::string bytes(size_t(s->Size()), '\0');
        s->Read(bytes.data(), int64_t(bytes.size()));
        got.insert(bytes);
    };
    const int messages = 60;
    for (int i = 0; i < messages; ++i) {
        std::string body = test::RandomBytes(i % 2 ? 100 : 935 * 4, uint32_t(i));
        ASSERT_TRUE(a.SendStream(IpToStr(BKey.Ip), BKey.Port, std::make_unique<TMemoryStream>(body),
                                 0, 0, TRequestType::rtStream, true));
    }
    net.RunFor(60000);
    // A message can still time out when the link is this bad; none may arrive twice.
    std::set<std::string> distinct(got.begin(), got.end());
    EXPECT_GE(finished, messages * 9 / 10);
    EXPECT_GE(int(distinct.size()), finished);
    EXPECT_EQ(got.size(), distinct.size()) << "some message was delivered twice";
}

TEST_F(ReceiveGuard, IncompleteMessagesAreBoundedPerSourceAndInTotal) {
    TReceiveLimits limits;
    limits.RequestsPerSource = 5;
    limits.Requests = 8;
    b.SetReceiveLimits(limits);
    for (uint32_t g = 1; g <= 20; ++g)
        net.Inject(b, Source(1), DataPack(100 + g, 935 * 10, 1));
    EXPECT_EQ(b.RequestCount(), 5);
    EXPECT_EQ(begins, 5); // the rest were refused before the application heard of them
    EXPECT_EQ(Answers(Source(1), CMD_BACK), 5);
    // Other sources still get in, up to the total.
    for (int s = 2; s <= 6; ++s)
        net.Inject(b, Source(s), DataPack(200 + uint32_t(s), 935 * 10, 1));
    EXPECT_EQ(b.RequestCount(), 8);
    // Packages of messages already taken are still served.
    net.Inject(b, Source(1), DataPack(101, 935 * 10, 2));
    EXPECT_EQ(Answers(Source(1), CMD_BACK), 6);
    // When messages end, their places are free again.
    net.RunFor(31000);
    EXPECT_EQ(b.RequestCount(), 0);
    net.Inject(b, Source(1), DataPack(300, 935 * 10, 1));
    EXPECT_EQ(b.RequestCount(), 1);
}

TEST_F(ReceiveGuard, InMemoryMessagesFitTheBudget) {
    const uint32_t big = 100u << 20; // announced; each source may hold 128 MiB, all 256 MiB
    net.Inject(b, Source(1), DataPack(1, big, 1));
    net.Inject(b, Source(1), DataPack(2, big, 1)); // over the source's share
    net.Inject(b, Source(2), DataPack(3, big, 1));
    net.Inject(b, Source(3), DataPack(4, big, 1)); // over the total
    EXPECT_EQ(Answers(Source(1), CMD_BACK), 1);
    EXPECT_EQ(Answers(Source(2), CMD_BACK), 1);
    EXPECT_EQ(Answers(Source(3), CMD_BACK), 0);
    EXPECT_EQ(b.RequestCount(), 2);
    // An application's memory stream counts as well.
    b.OnRecvBegin = [](TRequest* r) { r->setStream(new TMemoryStream(), 0); };
    net.Inject(b, Source(3), DataPack(5, big, 1, TRequestType::rtFile));
    EXPECT_EQ(Answers(Source(3), CMD_BACK), 0);
    // The sender of message 1 breaks it off: its share is free for the next try.
    std::vector<uint8_t> brk(BreakPackSize);
    TBreakPackage bp;
    bp.packType.CMD = CMD_SENDBREAK;
    bp.packType.CRC = BreakPackSize;
    bp.GUID = 1;
    bp.Encode(brk.data());
    net.Inject(b, Source(1), brk);
    b.OnRecvBegin = nullptr;
    net.Inject(b, Source(3), DataPack(4, big, 1));
    EXPECT_EQ(Answers(Source(3), CMD_BACK), 1);
}

TEST_F(ReceiveGuard, MemoryGrowsWithWhatArrivesNotWithWhatIsAnnounced) {
    // Two messages announcing 100 MiB each, of which the first and the last package arrive.
    const int64_t before = ResidentKiB();
    for (uint32_t g = 1; g <= 2; ++g) {
        const uint32_t big = 100u << 20;
        net.Inject(b, Source(int(g)), DataPack(g, big, 1));
        net.Inject(b, Source(int(g)), DataPack(g, big, PackageCountOf(big)));
    }
    ASSERT_EQ(b.RequestCount(), 2);
    EXPECT_LT(ResidentKiB() - before, 16 * 1024);
}

} // namespace

TEST_F(ReceiveGuard, TheMemoryLimitHoldsFromTheFirstDatagramAndAcrossRestarts) {
    // Set while stopped: the limit is the component's, not the session table's that each
    // start makes anew.
    b.Stop();
    b.SetMaxMemoryMessage(4 * 935);
    b.Start();
    for (int restart = 0; restart < 2; ++restart) {
        net.Captured.clear();
        const uint32_t g = 10 + uint32_t(restart) * 2;
        net.Inject(b, Source(1), DataPack(g, 5 * 935, 1));     // over the limit
        net.Inject(b, Source(1), DataPack(g + 1, 4 * 935, 1)); // at it
        EXPECT_EQ(Answers(Source(1), CMD_BACK), 1) << restart;
        EXPECT_EQ(b.RequestCount(), 1) << restart;
        b.Stop();
        b.Start();
    }
}
