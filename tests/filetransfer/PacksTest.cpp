// Safe packs, compressed packs and raw packs between two services.
#include "LoopbackFixture.h"

#include "filetransfer/CompressedPack.h"
#include "transport/Un_PackProtocol.h"

using namespace ovx;
using namespace ovx::test;

namespace {

using TPacks = TLoopback;

// The 3757 bytes travel as five packages, the last holding 17, and must come back as one stream.
TEST_F(TPacks, SafePackArrivesWholeWithItsSource) {
    const std::string data = RandomBytes(935 * 4 + 17, 5);
    ASSERT_TRUE(S->SendSafePack("127.0.0.1", R->port(), data.data(), int(data.size())));
    ASSERT_TRUE(WaitUntil([&] { return RLog.Size(RLog.streams) == 1; }));
    EXPECT_TRUE(RLog.streams[0] == data);
    EXPECT_EQ(RLog.streamFrom[0], MakeIpKey(StrToIp("127.0.0.1"), S->port()));
    // The TIpKey form reaches the same peer.
    ASSERT_TRUE(S->SendSafePack(MakeIpKey(StrToIp("127.0.0.1"), R->port()), "k", 1));
    ASSERT_TRUE(WaitUntil([&] { return RLog.Size(RLog.streams) == 2; }));
    EXPECT_EQ(RLog.streams[1], "k");
    // Addresses must be written as numbers; empty packs send nothing.
    EXPECT_FALSE(S->SendSafePack("localhost", R->port(), "x", 1));
    EXPECT_FALSE(S->SendSafePack("", R->port(), "x", 1));
    EXPECT_FALSE(S->SendSafePack("127.0.0.1", R->port(), "x", 0));
}

TEST_F(TPacks, UndeliveredSafePackComesBackAsSendTimeOut) {
    S->SuperP2P()->SetTimeout(500);
    // Read while R is still active, to have an address where nobody listens afterwards.
    const uint16_t deadPort = R->port();
    R->SetActive(false);
    // True means only that sending has started. The loss is reported later, together with the
    // content, so the caller could send it again.
    ASSERT_TRUE(S->SendSafePack("127.0.0.1", deadPort, "lost pack", 9));
    ASSERT_TRUE(WaitUntil([&] { return SLog.Size(SLog.plainSendTimeouts) == 1; }));
    EXPECT_EQ(SLog.plainSendTimeouts[0], std::to_string(deadPort) + ":lost pack");
    // The file event stays silent, because this was no file stream.
    EXPECT_EQ(SLog.Size(SLog.sendTimeouts), 0u);
}

// The text has 20460 bytes and repeats every 13 entries, so it packs far below the quarter, 5115
// bytes, demanded below.
TEST_F(TPacks, CompressedPackCarriesThePackedForm) {
    std::string data;
    for (int i = 0; i < 2000; ++i)
        data += "formula " + std::to_string(i % 13) + ";";
    ASSERT_TRUE(S->SendCompressSafePack("127.0.0.1", R->port(), data.data(), int(data.size())));
    ASSERT_TRUE(S->SendCompressSafePack(MakeIpKey(StrToIp("127.0.0.1"), R->port()), data.data(),
                                        int(data.size())));
    ASSERT_TRUE(WaitUntil([&] { return RLog.Size(RLog.streams) == 2; }));
    std::lock_guard g(RLog.lock);
    // Index 0 is taken to be the address-text pack, so this relies on the packs arriving in the
    // order they were sent.
    for (int i = 0; i < 2; ++i) {
        const std::string& pack = RLog.streams[i];
        // Must hold before the bytes at offsets 0 and 4 are read.
        ASSERT_GT(pack.size(), 24u);
        EXPECT_LT(pack.size(), data.size() / 4) << "compressed";
        const auto* p = reinterpret_cast<const uint8_t*>(pack.data());
        EXPECT_EQ(p[0], 99);
        EXPECT_EQ(ReadCompressedPack(pack.data(), pack.size(), 1 << 20), data);
        // A session id for the address-text form, 0 for the others.
        if (i == 0)
            EXPECT_NE(GetLe32(p + 4), 0u);
        else
            EXPECT_EQ(GetLe32(p + 4), 0u);
    }
}

// Bytes 1 to 3 of a raw pack belong to the transport: on the wire they become the length, low byte
// first (935 is A7 03), and a 1. Whatever the caller puts there is lost, while byte 0 and
// everything from byte 4 on arrive unchanged.
TEST_F(TPacks, RawPackUpTo935Bytes) {
    std::string pack = RandomBytes(935, 9);
    pack[0] = char(200);
    const std::string before = pack;
    ASSERT_TRUE(S->SendPack("127.0.0.1", R->port(), pack.data(), int(pack.size())));
    EXPECT_EQ(pack, before) << "the caller's buffer is left alone";
    ASSERT_TRUE(WaitUntil([&] { return RLog.Size(RLog.other) == 1; }));
    {
        std::lock_guard g(RLog.lock);
        const std::string& got = RLog.other[0];
        ASSERT_EQ(got.size(), 935u);
        EXPECT_EQ(uint8_t(got[0]), 200);
        EXPECT_EQ(GetLe16(reinterpret_cast<const uint8_t*>(got.data()) + 1), 935);
        EXPECT_EQ(got[3], 1);
        EXPECT_EQ(got.substr(4), pack.substr(4));
    }
    std::string big = RandomBytes(936, 9);
    big[0] = char(200);
    EXPECT_FALSE(S->SendPack(StrToIp("127.0.0.1"), R->port(), big.data(), int(big.size())));
    // Sent after the refused pack, so once this one has arrived a count of 2 shows that the 936
    // bytes never left.
    ASSERT_TRUE(S->SendPack(MakeIpKey(StrToIp("127.0.0.1"), R->port()), pack.data(), 8));
    ASSERT_TRUE(WaitUntil([&] { return RLog.Size(RLog.other) == 2; }));
    EXPECT_EQ(RLog.Size(RLog.other), 2u) << "the 936-byte pack never arrived";
}

// The limit is inclusive: 5000 bytes are dropped and exactly 1000 get through.
TEST_F(TPacks, StreamLargerThanTheLimitIsNotKept) {
    R->SetMaxStreamSize(1000);
    const std::string big = RandomBytes(5000, 1);
    ASSERT_TRUE(S->SendSafePack("127.0.0.1", R->port(), big.data(), int(big.size())));
    ASSERT_TRUE(S->SendSafePack("127.0.0.1", R->port(), big.data(), 1000));
    ASSERT_TRUE(WaitUntil([&] { return RLog.Size(RLog.streams) == 1; }));
    // Leaves the larger stream time to turn up, should it have been kept after all.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard g(RLog.lock);
    ASSERT_EQ(RLog.streams.size(), 1u);
    EXPECT_EQ(RLog.streams[0].size(), 1000u);
}

} // namespace
