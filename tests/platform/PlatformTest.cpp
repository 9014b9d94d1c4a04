/*
 * Checks the platform layer against the real system: log lines, text conversion, ticks and
 * identifiers, the threaded main loop, the registry store, processes and the single-instance lock.
 * The tests share no objects, but some touch state of the whole process or thread, such as
 * XDG_CONFIG_HOME and the CPU affinity, and set it back before they end. Where work happens on
 * another thread or in another process, the test waits through a future, RunSync or a bounded
 * polling loop.
 */
#include "common/TempDir.h"
#include "platform/CodePage.h"
#include "platform/MainLoop.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "platform/System.h"
#include "platform/TickCount.h"
#include "platform/Trace.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <regex>
#include <sched.h>
#include <unistd.h>

using namespace ovx;

// The colon is written even when the module or the text is empty.
TEST(Trace, JoinsModuleAndTextWithColon) {
    TTraceCapture capture;
    WriteLog("SuperP2P", "Send TimeOut");
    WriteLog("", "text");
    WriteLog("M", "");
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"SuperP2P:Send TimeOut", ":text", "M:"}));
}

TEST(CodePage, ConversionsRoundTrip) {
    EXPECT_EQ(Utf8ToAnsi("扫描"), "\xC9\xA8\xC3\xE8");
    EXPECT_EQ(AnsiToUtf8("\xC9\xA8\xC3\xE8"), "扫描");
    // The literal is split because "\x80b" would be read as one longer hex escape.
    EXPECT_EQ(Utf8ToAnsi("a€b"), "a\x80"
                                 "b"); // GBK has the euro sign at 0x80
    // The emoji takes two UTF-16 units but must give a single question mark.
    EXPECT_EQ(Utf8ToAnsi("a😀b"), "a?b");
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("语言 ok 😀")), "语言 ok 😀");
    // The explicit length keeps the zero byte of "A" (41 00); U+4E2D follows as 2D 4E.
    EXPECT_EQ(Utf8ToUtf16LeBytes("A中"), std::string("A\0\x2D\x4E", 4));
    EXPECT_TRUE(SameText("Webkit", "WEBKIT"));
    EXPECT_FALSE(SameText("Webkit", "Webkit2"));
}

TEST(Platform, TickAndGuidAndMachineId) {
    const uint32_t a = GetTickCount();
    usleep(20000);
    // One millisecond of slack allows for the rounding of the tick count.
    EXPECT_GE(TickElapsed(a, GetTickCount()), 19u);
    // Unsigned subtraction: 0x10 - 0xFFFFFFF0 is 0x20 modulo 2^32.
    EXPECT_EQ(TickElapsed(0xFFFFFFF0u, 0x10u), 0x20u); // survives the wrap
    // The fixed 4 is the GUID version (random), and 8, 9, A or B is its variant.
    const std::regex guid(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}$");
    const std::string g1 = NewGuidText(), g2 = NewGuidText();
    EXPECT_TRUE(std::regex_match(g1, guid)) << g1;
    EXPECT_NE(g1, g2);
    const std::string id = MachineIdentifier();
    EXPECT_TRUE(std::regex_match(id, std::regex("^[0-9A-F]{8}(-[0-9A-F]{8}){3}$"))) << id;
    // The same text from every core (EBX holds the running core's APIC id).
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    for (long cpu = 0; cpu < cores; ++cpu) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(int(cpu), &one);
        // A core the process may not use is skipped rather than counted as a failure.
        if (sched_setaffinity(0, sizeof one, &one) != 0) continue;
        EXPECT_EQ(MachineIdentifier(), id) << "core " << cpu;
    }
    cpu_set_t all;
    CPU_ZERO(&all);
    for (long cpu = 0; cpu < cores; ++cpu)
        CPU_SET(int(cpu), &all);
    // Without this the thread would stay pinned to the last core it tried.
    sched_setaffinity(0, sizeof all, &all);
}

TEST(Platform, MainLoopRunsPostsInOrderAndTimers) {
    TThreadMainLoop loop;
    std::vector<int> order;
    for (int i = 0; i < 5; ++i)
        loop.Post([&order, i] { order.push_back(i); });
    // The empty task serves as a barrier: once it has run, the five posts before it are done and
    // order can be read without a lock.
    loop.RunSync([] {});
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    std::atomic<int> ticks{0};
    std::promise<void> three;
    TTimerId id = loop.StartTimer(10, [&] {
        // Testing for exactly 3 matters, since a second set_value on the promise would throw.
        if (++ticks == 3) three.set_value();
    });
    three.get_future().wait();
    // Stopping inside RunSync means no tick is half done when the count is read. The 50 ms that
    // follow would fit about five more ticks.
    loop.RunSync([&] { loop.StopTimer(id); });
    const int after = ticks;
    usleep(50000);
    EXPECT_EQ(ticks, after);
}

TEST(Platform, RegistryStore) {
    test::TTempDir dir;
    // Set before the first registry access so that the store lands in the test's folder.
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    TRegistry hkcu(THive::HKCU);
    const char* key = "Software\\Microsoft\\Internet Explorer\\Main\\";
    EXPECT_FALSE(hkcu.ReadString(key, "Start Page"));
    ASSERT_TRUE(hkcu.WriteString(key, "Start Page", "http://127.0.0.1/start"));
    ASSERT_TRUE(hkcu.WriteDword(key, "Number", 7));
    // Slash direction, letter case and a trailing separator make no difference to the key.
    EXPECT_EQ(hkcu.ReadString("software/microsoft/internet explorer/main", "START PAGE"),
              "http://127.0.0.1/start");
    bool wrongType = false;
    // The flag tells a value of another type from a missing one.
    EXPECT_FALSE(hkcu.ReadString(key, "Number", &wrongType));
    EXPECT_TRUE(wrongType);
    EXPECT_EQ(hkcu.ReadDword(key, "Number"), 7u);
    // Writing a deep key makes its parents exist too; the other hive stays empty.
    EXPECT_TRUE(hkcu.KeyExists("Software\\Microsoft"));
    EXPECT_FALSE(TRegistry(THive::HKLM).KeyExists("Software\\Microsoft"));
    ASSERT_TRUE(hkcu.DeleteValue(key, "Number"));
    EXPECT_FALSE(hkcu.ReadDword(key, "Number"));
    // Deleting a key takes its subkeys along.
    ASSERT_TRUE(hkcu.DeleteKey("Software\\Microsoft"));
    EXPECT_FALSE(hkcu.KeyExists(key));
    unsetenv("XDG_CONFIG_HOME");
}

TEST(Platform, ProcessesByNameAndSingleInstance) {
    test::TTempDir dir;
    // A copy of sleep named like a Windows program is found and ended by that name.
    const std::string exe = dir / "FakeBrowser";
    std::filesystem::copy_file("/bin/sleep", exe);
    // The 30 seconds also limit how long the copy lives if the test stops early.
    ASSERT_TRUE(StartDetached(exe, {"30"}));
    for (int i = 0; i < 100 && !IsProcessRunning("fakebrowser.EXE"); ++i)
        usleep(10000);
    EXPECT_TRUE(IsProcessRunning("FakeBrowser.exe"));
    EXPECT_EQ(KillProcessesByName("FAKEBROWSER.exe"), 1);
    // A killed process may take a moment to disappear, so this polls for up to a second.
    for (int i = 0; i < 100 && IsProcessRunning("FakeBrowser"); ++i)
        usleep(10000);
    EXPECT_FALSE(IsProcessRunning("FakeBrowser"));

    TSingleInstanceLock first("TestLock");
    EXPECT_TRUE(first.Acquired());
    // The lock is refused even within the same process while first still holds it.
    TSingleInstanceLock second("TestLock");
    EXPECT_FALSE(second.Acquired());
}
