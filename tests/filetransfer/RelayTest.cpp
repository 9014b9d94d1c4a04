// Packs and the file conversation through a third service that relays.
#include "LoopbackFixture.h"

#include "transport/Un_PackProtocol.h"

using namespace ovx;
using namespace ovx::test;

namespace {

class TRelayed : public TLoopback {
protected:
    void SetUp() override {
        TLoopback::SetUp();
        V = MakeService(VLog);
        V->SuperP2P()->SetRelay(true);
    }
    void TearDown() override { V.reset(); }
    TRecorder VLog;
    std::unique_ptr<TSuperUDP> V;
};

TEST_F(TRelayed, SafePackAndWholeFileTravelThroughTheRelay) {
    const std::string data = RandomBytes(3000, 21);
    ASSERT_TRUE(S->SendSafePack("127.0.0.1", V->port(), "127.0.0.1", R->port(), data.data(),
                                int(data.size())));
    ASSERT_TRUE(WaitUntil([&] { return RLog.Size(RLog.streams) == 1; }));
    EXPECT_TRUE(RLog.streams[0] == data);

    // Everything comes to each end from the relay, so S registers the file for the relay's
    // address; R still judges the offer by its far end, S.
    const std::string bytes = RandomBytes(935 * 7 + 3, 22);
    const std::string source = Dir.Write("src/relayed.bin", bytes);
    ASSERT_TRUE(
        S->AddFileToList("127.0.0.1", V->port(), source, 31, TSendFileType::ftFile, 0, 0, 0));
    ASSERT_TRUE(
        S->SuperP2P()->SendString("127.0.0.1", V->port(), "127.0.0.1", R->port(),
                                  "31|0|0|0|0|" + std::to_string(bytes.size()) + "|0|relayed.bin"));
    ASSERT_TRUE(WaitUntil([&] { return RLog.Size(RLog.received) == 1; }));
    EXPECT_EQ(RLog.TakeReceived().path, RecvDir() + "relayed.bin");
    EXPECT_TRUE(Dir.Read("recv/relayed.bin") == bytes);
    EXPECT_TRUE(SLog.HasLog("Txt|ok:31"));
}

TEST_F(TRelayed, TrustingTheRelayDoesNotTrustWhatItForwards) {
    R->SetTrustedPort(V->port());
    ASSERT_TRUE(S->SuperP2P()->SendString("127.0.0.1", V->port(), "127.0.0.1", R->port(),
                                          "32|0|0|0|0|5|0|x.txt"));
    ASSERT_TRUE(WaitUntil([&] {
        return RLog.HasLog("忽略不受信任方的文件邀请 |127.0.0.1:" + std::to_string(S->port()));
    }));
    EXPECT_EQ(R->RecvTaskCount(), 0);
}

} // namespace
