// The file conversation between two services over loopback sockets.
#include "LoopbackFixture.h"
#include "common/SmallDisk.h"

#include <cerrno>
#include <cstring>

#include "transport/Un_PackProtocol.h"

#include <filesystem>

using namespace ovx;
using namespace ovx::test;
namespace fs = std::filesystem;

namespace {

using TFileConversation = TLoopback;

// Every row makes the full trip: S offers the file, R accepts, the bytes follow and both ends
// report. The sizes probe the 935-byte package payload: 300000 bytes need 321 packages with 800
// bytes in the last, 935 * 3 ends exactly on a package boundary, 1 byte is a lone short package,
// and 936 spills a single byte into a second one.
TEST_F(TFileConversation, WholeFilesLandInTheFolderOfTheirKind) {
    // Only the part up to the last slash is used. The "x" gives way to receiver and sender IDs, so
    // a file from 9 to 7 lands in off/7/9/.
    R->SetOfflineFilePath(Dir.Path() + "/off/x");
    R->SetUpkeeperPath(Dir.Path() + "/up/");
    struct Row {
        TSendFileType kind;
        uint32_t fileId;
        size_t size;
        std::string folder;
    };
    // Kind 200 matches none of the kinds above it. It falls back to the plain receive folder, yet
    // is reported unchanged as cmd.
    const Row rows[] = {
        {TSendFileType::ftFile, 501, 300000, RecvDir()},
        {TSendFileType::ftOfflineFile, 502, 935 * 3, Dir.Path() + "/off/7/9/"},
        {TSendFileType::ftUpkeeper, 503, 1, Dir.Path() + "/up/"},
        {TSendFileType(200), 504, 936, RecvDir()},
    };
    for (const Row& r : rows) {
        const std::string name = "file" + std::to_string(r.fileId) + ".bin";
        const std::string bytes = RandomBytes(r.size, r.fileId);
        const std::string source = Dir.Write("src/" + name, bytes);
        ASSERT_TRUE(S->OfferFile("127.0.0.1", R->port(), source, r.fileId, r.kind, 9, 7, 0));
        // The two ends finish independently, so both events are awaited before either is checked.
        ASSERT_TRUE(WaitUntil([&] { return RLog.Size(RLog.received) > 0; })) << name;
        ASSERT_TRUE(WaitUntil([&] { return SLog.Size(SLog.sendFinished) > 0; })) << name;
        const TRecorder::TFileDone done = RLog.TakeReceived();
        {
            std::lock_guard g(SLog.lock);
            EXPECT_EQ(SLog.sendFinished.back(), r.fileId);
            // Emptied for the next row, whose wait for a size above 0 would otherwise be met by
            // this row's event.
            SLog.sendFinished.clear();
        }
        EXPECT_EQ(done.path, r.folder + name);
        EXPECT_EQ(done.fileId, r.fileId);
        EXPECT_EQ(done.cmd, r.kind);
        EXPECT_EQ(done.fromId, 9u);
        EXPECT_EQ(done.toId, 7u);
        EXPECT_EQ(done.ip, "127.0.0.1");
        EXPECT_EQ(done.port, S->port());
        std::string got;
        ASSERT_TRUE(ReadWholeFile(done.path, got));
        EXPECT_TRUE(got == bytes) << name << " differs (" << got.size() << " bytes)";
        EXPECT_TRUE(RLog.HasLog("创建文件|" + done.path));
    }
    // Finished tasks have left both lists, so nothing remains for CleanUpTasks to remove.
    EXPECT_EQ(S->SendTaskCount(), 0);
    EXPECT_EQ(R->RecvTaskCount(), 0);
}

TEST_F(TFileConversation, EitherSideOnTheFixedTimingStillCompletesTheConversation) {
    // The offer and the file go one way, the acceptance the other: each side once on the
    // classic timing, the other on the round-trip timing.
    for (int fixedSide = 0; fixedSide < 2; ++fixedSide) {
        (fixedSide == 0 ? S : R)->SuperP2P()->SetSendTiming(TSendTiming::stFixed);
        (fixedSide == 0 ? R : S)->SuperP2P()->SetSendTiming(TSendTiming::stRoundTrip);
        const uint32_t id = 601 + uint32_t(fixedSide);
        const std::string name = "mixed" + std::to_string(id) + ".bin";
        const std::string bytes = RandomBytes(935 * 700 + 5, id);
        const std::string source = Dir.Write("src/" + name, bytes);
        ASSERT_TRUE(
            S->OfferFile("127.0.0.1", R->port(), source, id, TSendFileType::ftFile, 1, 2, 0));
        ASSERT_TRUE(WaitUntil([&] { return RLog.Size(RLog.received) > 0; })) << fixedSide;
        ASSERT_TRUE(WaitUntil([&] { return SLog.Size(SLog.sendFinished) > 0; })) << fixedSide;
        const TRecorder::TFileDone done = RLog.TakeReceived();
        std::string got;
        ASSERT_TRUE(ReadWholeFile(done.path, got));
        EXPECT_TRUE(got == bytes) << fixedSide;
        std::lock_guard g(SLog.lock);
        SLog.sendFinished.clear();
    }
}

// The start position 1870 is two full packages. The old file has 5870 bytes: its 1870 X stay, the
// Y after them are overwritten from the source, and the 870 bytes beyond the offered size of 5000
// are cut off.
TEST_F(TFileConversation, ResumedFileKeepsItsHeadAndIsCutToSize) {
    const std::string bytes = RandomBytes(5000, 3);
    const std::string source = Dir.Write("src/resume.bin", bytes);
    // The receiver already holds a longer file whose first 1870 bytes must not be asked for.
    const std::string old = std::string(1870, 'X') + std::string(4000, 'Y');
    const std::string target = Dir.Write("recv/resume.bin", old);
    ASSERT_TRUE(
        S->OfferFile("127.0.0.1", R->port(), source, 42, TSendFileType::ftFile, 0, 0, 1870));
    ASSERT_TRUE(WaitUntil([&] { return RLog.Size(RLog.received) == 1; }));
    std::string got;
    ASSERT_TRUE(ReadWholeFile(target, got));
    ASSERT_EQ(got.size(), 5000u);
    // The X differ from the source's head, so a transfer that wrongly started at 0 would show
    // here.
    EXPECT_EQ(got.substr(0, 1870), std::string(1870, 'X'));
    EXPECT_TRUE(got.substr(1870) == bytes.substr(1870));
    EXPECT_TRUE(RLog.HasLog("基于续传模式打开文件|" + target));
    EXPECT_TRUE(RLog.HasLog("接收端开始接收文件|FileName=" + target + ", StartPos=1870"));
}

// The name is the eighth field and takes the rest of the text, bars included. The folder part up
// to the last backslash is then dropped, leaving "a|b|c.txt".
TEST_F(TFileConversation, NameWithBarsKeepsThem) {
    const std::string source = Dir.Write("src/plain", "bar bytes");
    // Registers the send task without an offer, so the handwritten text below can carry a name
    // other than the source's. Its ID 77 and size 9 must match the task and the file.
    ASSERT_TRUE(
        S->AddFileToList("127.0.0.1", R->port(), source, 77, TSendFileType::ftFile, 0, 0, 0));
    SendOfferText("77|0|0|0|0|9|0|C:\\dir\\a|b|c.txt");
    ASSERT_TRUE(WaitUntil([&] { return RLog.Size(RLog.received) == 1; }));
    EXPECT_EQ(RLog.TakeReceived().path, RecvDir() + "a|b|c.txt");
    EXPECT_EQ(Dir.Read("recv/a|b|c.txt"), "bar bytes");
}

TEST_F(TFileConversation, RepeatedOfferIsAnsweredErrorAndLeavesTheFirstTask) {
    Clock = 5000;
    SendOfferText("5|0|1|2|0|10|0|first.txt");
    ASSERT_TRUE(WaitUntil([&] { return SLog.HasLog("Txt|ok:5"); }));
    Clock = 6000;
    SendOfferText("5|1|3|4|0|20|0|second.txt");
    ASSERT_TRUE(WaitUntil([&] { return SLog.HasLog("Txt|ERROR"); }));
    // Written after the line above, on the delivering thread.
    EXPECT_TRUE(
        WaitUntil([&] { return SLog.HasLog("错误：接收端返回了 ERROR |iPKey=0,FileID=0"); }));
    uint32_t sKey = 0;
    PeerKeyOf("127.0.0.1", S->port(), sKey);
    EXPECT_TRUE(RLog.HasLog("错误1：接收方已经找到了待接收的任务 |iPKey=" + std::to_string(sKey) +
                            ",FileID=5"));
    TTransferTask task;
    ASSERT_TRUE(R->FindRecvTask("127.0.0.1", S->port(), 5, task));
    // Copies: the task is packed, and a reference to one of its fields may be misaligned.
    EXPECT_EQ(task.GetFileName(), "first.txt");
    EXPECT_EQ(uint32_t{task.FileSize}, 10u);
    EXPECT_EQ(uint32_t{task.FromID}, 1u);
    EXPECT_EQ(uint32_t{task.CreateTick}, 5000u);
    EXPECT_EQ(R->RecvTaskCount(), 1);
}

TEST_F(TFileConversation, AcceptanceMustNameTheFileIdExactly) {
    const std::string source = Dir.Write("src/exact.bin", "exact");
    ASSERT_TRUE(
        S->AddFileToList("127.0.0.1", R->port(), source, 123, TSendFileType::ftFile, 0, 0, 0));
    // Kind and user IDs differ from the first call, but only peer and FileID decide whether a task
    // is a duplicate.
    EXPECT_FALSE(
        S->AddFileToList("127.0.0.1", R->port(), source, 123, TSendFileType::ftPicture, 1, 1, 0))
        << "a second registration for the same peer and FileID is refused";
    uint32_t rKey = 0;
    PeerKeyOf("127.0.0.1", R->port(), rKey);
    // R plays the accepting side by hand. "00123" has the value 123 but not the same text, so it
    // finds no task, and the log repeats the ID as it was received.
    ASSERT_TRUE(R->SuperP2P()->SendString("127.0.0.1", S->port(), "ok:00123"));
    ASSERT_TRUE(WaitUntil([&] {
        return SLog.HasLog("错误0：发送方没有找到待发送的任务 |iPKey=" + std::to_string(rKey) +
                           ",FileID=00123");
    }));
    // A failed match must leave the task waiting, since the correct "ok:123" below still needs it.
    EXPECT_EQ(S->SendTaskCount(), 1);
    EXPECT_EQ(SLog.Size(SLog.sendBegins), 0u);
    // The stream that follows is never acknowledged; a short time-out ends it.
    S->SuperP2P()->SetTimeout(500);
    ASSERT_TRUE(R->SuperP2P()->SendString("127.0.0.1", S->port(), "ok:123"));
    ASSERT_TRUE(WaitUntil([&] { return SLog.Size(SLog.sendBegins) == 1; }));
    // The task leaves the list when sending begins, not when it ends.
    EXPECT_EQ(S->SendTaskCount(), 0);
    // R never offered-in this file, so its stream finds no receive task.
    ASSERT_TRUE(WaitUntil(
        [&] { return RLog.CountLogsStarting("错误2：接收方未没有找到待接收的任务 |") > 0; }));
    EXPECT_FALSE(fs::exists(RecvDir() + "exact.bin"));
    ASSERT_TRUE(WaitUntil([&] { return SLog.Size(SLog.sendTimeouts) == 1; }));
    EXPECT_EQ(SLog.sendTimeouts[0], 123u);
    // A lost file stream is reported through the file event alone, not also as an undelivered
    // plain message.
    EXPECT_EQ(SLog.Size(SLog.plainSendTimeouts), 0u);
}

// Address and port must both match the trusted peer. An offer from anyone else is logged, adds no
// task and gets no reply.
TEST_F(TFileConversation, OffersFromOthersThanTheTrustedPeerAreIgnored) {
    TRecorder ULog;
    // Declared after ULog and therefore destroyed before it, since the service's callbacks write
    // into that recorder.
    auto U = MakeService(ULog);
    struct Row {
        std::string trustedIp;
        uint16_t trustedPort;
        TSuperUDP* from;
    };
    const Row rows[] = {
        {"127.0.0.1", S->port(), U.get()}, // another port on the same host
        {"", 0, S.get()},                  // nobody is trusted
        {"127.0.0.2", S->port(), S.get()}, // another address
    };
    int round = 0;
    for (const Row& r : rows) {
        R->SetTrustedIP(r.trustedIp);
        R->SetTrustedPort(r.trustedPort);
        const std::string id = std::to_string(900 + round++);
        ASSERT_TRUE(
            r.from->SuperP2P()->SendString("127.0.0.1", R->port(), id + "|0|0|0|0|5|0|u.txt"));
        ASSERT_TRUE(WaitUntil([&] {
            return RLog.HasLog("忽略不受信任方的文件邀请 |127.0.0.1:" +
                               std::to_string(r.from->port()));
        })) << id;
        EXPECT_EQ(R->RecvTaskCount(), 0) << id;
        // Rows two and three both come from S and log the same line, so a line left over from one
        // would satisfy the wait of the next at once.
        RLog.ClearLogs();
    }
    // Any answer would have arrived long before the last trace line on R.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ULog.CountLogsStarting("Txt|"), 0);
    EXPECT_EQ(SLog.CountLogsStarting("Txt|"), 0);
}

// A directory and a symbolic link occupy the two target names. R tries each name three times,
// logging each failure, then writes the data to the name with ".bak" appended.
TEST_F(TFileConversation, TargetThatCannotBeOpenedGoesToBak) {
    const std::string outside = Dir.Write("outside.txt", "outside stays");
    fs::create_directories(RecvDir() + "busy.bin");
    fs::create_symlink(outside, RecvDir() + "link.bin");
    uint32_t fileId = 600;
    for (const std::string name : {"busy.bin", "link.bin"}) {
        const std::string source = Dir.Write("src/" + name, "fresh " + name);
        ASSERT_TRUE(
            S->OfferFile("127.0.0.1", R->port(), source, ++fileId, TSendFileType::ftFile, 0, 0, 0));
        ASSERT_TRUE(WaitUntil([&] { return RLog.Size(RLog.received) == 1; })) << name;
        EXPECT_EQ(RLog.TakeReceived().path, RecvDir() + name + ".bak");
        EXPECT_EQ(Dir.Read("recv/" + name + ".bak"), "fresh " + name);
        EXPECT_EQ(RLog.CountLogsStarting("创建文件失败|" + name + " 正在被其它程序使用"), 3)
            << name;
        RLog.ClearLogs();
    }
    // Had the link been followed, the incoming bytes would have landed in this file.
    EXPECT_EQ(Dir.Read("outside.txt"), "outside stays");
    EXPECT_TRUE(fs::is_directory(RecvDir() + "busy.bin"));
}

TEST_F(TFileConversation, AFullDiskIsOneEventNamingTheFileNeverAnException) {
    TSmallDisk disk(RecvDir(), "1m");
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string source = Dir.Write("src/big.bin", RandomBytes(3 << 20, 801));
    ASSERT_TRUE(S->OfferFile("127.0.0.1", R->port(), source, 801, TSendFileType::ftFile, 0, 0, 0));
    ASSERT_TRUE(
        WaitUntil([&] { return RLog.Size(RLog.recvErrors) > 0; }, std::chrono::seconds(20)));
    const std::string path = RecvDir() + "big.bin";
    EXPECT_EQ(RLog.recvErrors[0], "801 " + std::to_string(ENOSPC) + " " + path);
    EXPECT_TRUE(RLog.HasLog("接收文件写入失败 |" + path + ": " + std::strerror(ENOSPC)));
    // The sender goes on trying for a while: no second report, no flood of trace lines.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(RLog.Size(RLog.recvErrors), 1u);
    EXPECT_EQ(RLog.Size(RLog.recvTimeouts), 0u);
    EXPECT_EQ(RLog.Size(RLog.received), 0u);
    EXPECT_EQ(RLog.CountLogsStarting("错误2"), 0);
    // Room again: the next file arrives whole.
    fs::remove(path);
    const std::string small = Dir.Write("src/small.bin", RandomBytes(50000, 802));
    ASSERT_TRUE(S->OfferFile("127.0.0.1", R->port(), small, 802, TSendFileType::ftFile, 0, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return RLog.Size(RLog.received) > 0; }));
    EXPECT_EQ(Dir.Read("recv/small.bin"), Dir.Read("src/small.bin"));
}

// Cut after the last backslash, each name is empty, is a dot name or still holds a slash: "x\.."
// leaves "..", and "up\../x" leaves "../x". The log shows the name as it was sent.
TEST_F(TFileConversation, HostileNamesAreRefusedWithoutAnAnswer) {
    const char* names[] = {"", ".", "..", "x\\..", "a\\../../evil", "dir/", "up\\../x"};
    int id = 700;
    for (const char* name : names) {
        SendOfferText(std::to_string(++id) + "|0|0|0|0|5|0|" + name);
        ASSERT_TRUE(WaitUntil([&] {
            return RLog.HasLog(std::string("拒绝不安全的文件名：|") + name);
        })) << name;
    }
    // An absent answer cannot be waited for, so this pause gives a wrong one time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(R->RecvTaskCount(), 0);
    EXPECT_EQ(SLog.CountLogsStarting("Txt|"), 0) << "no answer goes back";
}

// The first text has seven fields instead of eight, the second an ID that is no number, the third
// a letter in its fourth field. Each text is logged whole, so the waits cannot be met by an
// earlier line.
TEST_F(TFileConversation, MalformedOffersAreTracedAndUnanswered) {
    for (const std::string text : {"12|0|0|0|0|5|x.txt", "abc|0|0|0|0|5|0|x", "7|0|0|z|0|5|0|x"}) {
        SendOfferText(text);
        ASSERT_TRUE(WaitUntil([&] { return RLog.HasLog("发送文件方参数不足：|" + text); })) << text;
    }
    EXPECT_EQ(R->RecvTaskCount(), 0);
}

// A task goes only when its age exceeds 900000, so exactly 900000 is kept. The age has to be an
// unsigned 32-bit difference: from 0xFFFFFF00, adding 900000 wraps to 899744, and a plain
// comparison of the two ticks would go wrong.
TEST_F(TFileConversation, CleanUpRemovesTasksOlderThan900000ms) {
    struct Row {
        uint32_t created;
        uint32_t age;
        bool kept;
    };
    const Row rows[] = {
        {1000000, 900000, true},
        {1000000, 900001, false},
        {0xFFFFFF00u, 900000, true}, // the tick count wraps in between
        {0xFFFFFF00u, 900001, false},
    };
    uint32_t id = 800;
    for (const Row& r : rows) {
        ++id;
        Clock = r.created;
        const std::string source = Dir.Write("src/c.bin", "c");
        // The send task names another peer, so R's acceptance of the offer cannot consume it.
        ASSERT_TRUE(S->AddFileToList("10.0.0.9", 5555, source, id, TSendFileType::ftFile, 0, 0, 0));
        SendOfferText(std::to_string(id) + "|0|0|0|0|1|0|old.txt");
        // R stamps the task when the offer arrives, so the clock may move only after the task
        // exists.
        ASSERT_TRUE(WaitUntil([&] { return R->RecvTaskCount() == 1; })) << id;
        Clock = r.created + r.age;
        S->CleanUpTasks();
        R->CleanUpTasks();
        EXPECT_EQ(S->SendTaskCount(), r.kept ? 1 : 0) << r.created << "+" << r.age;
        EXPECT_EQ(R->RecvTaskCount(), r.kept ? 1 : 0) << r.created << "+" << r.age;
        if (!r.kept) {
            EXPECT_TRUE(SLog.HasLog("删除超时没发出的文件：|" + source +
                                    " ID=" + std::to_string(0x0A000009u ^ 0xFFFFEA4Cu) +
                                    ", FileID=" + std::to_string(id) + ", 总发送任务=1"));
            EXPECT_TRUE(RLog.HasLog("删除超时未接收成功的文件任务：|old.txt"));
        }
        // Leave both lists empty for the next row.
        Clock = r.created + 2000000;
        S->CleanUpTasks();
        R->CleanUpTasks();
        // A leftover task would falsify the counts of the next row, so the test stops here instead
        // of going on.
        ASSERT_EQ(S->SendTaskCount() + R->RecvTaskCount(), 0);
    }
}

} // namespace
