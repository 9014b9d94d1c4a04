// The engine against a hand-driven server: which replies count, and what happens when the
// server cannot be reached or goes away in the middle of a file.
#include "EngineRecorder.h"
#include "UpdateFixture.h"
#include "updater/UpdateMessages.h"

#include <csignal>

using namespace ovx;
using namespace ovx::test;
using namespace std::chrono_literals;

namespace {

// Starts an engine with version 5 installed and a transport time-out chosen by the test. Both
// transport settings are made before Start, so the first request already runs under them.
class EngineEdgeTest : public TUpdateFixture {
protected:
    void Run(uint32_t transportTimeout = 20000) {
        Engine = MakeEngine(App, Port, 5, Events);
        Engine->UDP()->SuperP2P()->SetTimeout(transportTimeout);
        Engine->UDP()->SuperP2P()->SetRequestWatchInterval(300);
        Engine->Start();
    }
    // Declared before Engine so that it is destroyed after it: the engine's callbacks write into
    // this object.
    TRecorder Events;
    std::unique_ptr<TAutoUpgrader> Engine;
};

} // namespace

TEST_F(EngineEdgeTest, OnlyAFullSizeReplyFromTheServerCounts) {
    TSuperUDP server, stranger;
    std::mutex lock;
    std::condition_variable asked;
    std::optional<TIpKey> engineAddress;
    server.OnProcessStream = [&](TSuperUDP*, const TIpKey& from, const void* data, int size) {
        if (ParseFileRequest(data, size_t(size))) {
            // The test thread waits for this address, as it cannot answer before it knows where
            // the engine's request came from.
            std::lock_guard<std::mutex> guard(lock);
            engineAddress = from;
            asked.notify_all();
        }
    };
    server.SetBindIP("127.0.0.1");
    server.SetPort(Port);
    server.SetActive(true);
    stranger.SetBindIP("127.0.0.1");
    stranger.SetActive(true);
    ASSERT_TRUE(server.Active() && stranger.Active());
    Run();
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(asked.wait_for(guard, 10s, [&] { return engineAddress.has_value(); }));
    }
    // Version 6 is above the installed 5, yet the flag 0 alone makes this a "no update" answer.
    const std::string noUpdate = BuildVersionReply({6, "没有更新", 0});
    // From another address, and one byte short: both ignored.
    stranger.SendSafePack(*engineAddress, noUpdate.data(), int(noUpdate.size()));
    server.SendSafePack(*engineAddress, noUpdate.data(), int(noUpdate.size()) - 1);
    // Waiting the full second without an end is the proof that neither packet was accepted.
    EXPECT_FALSE(Events.WaitEnd(1s));
    EXPECT_TRUE(Engine->Active());
    server.SendSafePack(*engineAddress, noUpdate.data(), int(noUpdate.size()));
    ASSERT_TRUE(Events.WaitEnd(5s));
    EXPECT_TRUE(Events.NoUpdate);
    // The exact list shows that the ignored replies left no message either.
    EXPECT_EQ(Events.Messages,
              std::vector<std::string>({"正在请求下载更新配置文件...", "没有更新"}));
    EXPECT_FALSE(Engine->Active());
}

TEST_F(EngineEdgeTest, AnUndeliveredRequestIsReported) {
    // The short time-out lets the transport give up well within the 15 seconds waited below.
    Run(1000); // nobody listens on Port
    ASSERT_TRUE(Events.WaitEnd(15s));
    ASSERT_EQ(Events.Errors.size(), 1u);
    EXPECT_EQ(Events.Errors[0], "请求下载文件失败，网络不通或文件服务器没有开启！");
}

TEST_F(EngineEdgeTest, AFileBrokenOffIsReportedAndNothingIsInstalled) {
    // 64 MiB, so that the transfer is still under way when the server is killed.
    Root.Write("srv/data.bin", std::string(64 << 20, 'd'));
    auto server = StartServer();
    Run(1500);
    ASSERT_TRUE(server->WaitForLine("file=data.bin", 20s));
    // The server's line only shows that the request arrived; the staged file shows that data has
    // begun to reach the engine.
    WaitForFile(App + "Update/lib/data.bin", 10s);
    // SIGKILL leaves the server no chance to say goodbye, so the engine has to notice the silence
    // itself.
    server->Signal(SIGKILL);
    ASSERT_TRUE(Events.WaitEnd(20s));
    ASSERT_EQ(Events.Errors.size(), 1u);
    EXPECT_NE(Events.Errors[0].find("文件下载中断"), std::string::npos);
    EXPECT_FALSE(Events.Finished);
    EXPECT_TRUE(InstalledUnchanged());
}
