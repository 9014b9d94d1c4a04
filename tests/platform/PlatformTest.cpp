/*
 * Checks the platform layer against the live system: text conversion, ticks and identifiers, the
 * main loop, the registry store on disk, child processes and the instance lock. Two tests change
 * process-wide state and put it back: one pins the running thread to single cores, the other
 * points XDG_CONFIG_HOME at a temporary folder. The process test relies on three helpers:
 * StartSleeper returns once its child runs the wanted program, EndingSignal polls for and collects
 * a child that ended, and Reap kills and collects one that is still running.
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

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <regex>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ovx;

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
    // The literal is split after \x80 because a hex escape swallows every hex digit that follows,
    // and 'b' is one.
    EXPECT_EQ(Utf8ToAnsi("a€b"), "a\x80"
                                 "b"); // GBK has the euro sign at 0x80
    // The emoji is one character of four UTF-8 bytes and two UTF-16 units; it must give a single
    // '?', not one per byte or unit.
    EXPECT_EQ(Utf8ToAnsi("a😀b"), "a?b");
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("语言 ok 😀")), "语言 ok 😀");
    // The length 4 is given because the second byte is zero and would end a plain literal. U+4E2D
    // is stored low byte first, as 2D 4E.
    EXPECT_EQ(Utf8ToUtf16LeBytes("A中"), std::string("A\0\x2D\x4E", 4));
    EXPECT_TRUE(SameText("Webkit", "WEBKIT"));
    EXPECT_FALSE(SameText("Webkit", "Webkit2"));
}

TEST(Platform, TickAndGuidAndMachineId) {
    const uint32_t a = GetTickCount();
    usleep(20000);
    // One millisecond of slack under the 20 ms sleep.
    EXPECT_GE(TickElapsed(a, GetTickCount()), 19u);
    // 0x10 - 0xFFFFFFF0 modulo 2^32 is 16 + 16 = 32, so unsigned subtraction gives the right
    // distance across the wrap.
    EXPECT_EQ(TickElapsed(0xFFFFFFF0u, 0x10u), 0x20u); // survives the wrap
    // The fixed 4 and the [89AB] digit are the version and variant marks of a random GUID.
    const std::regex guid(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}$");
    const std::string g1 = NewGuidText(), g2 = NewGuidText();
    EXPECT_TRUE(std::regex_match(g1, guid)) << g1;
    EXPECT_NE(g1, g2);
    const std::string id = MachineIdentifier();
    EXPECT_TRUE(std::regex_match(id, std::regex("^[0-9A-F]{8}(-[0-9A-F]{8}){3}$"))) << id;
    // The same text from every core (EBX holds the running core's APIC id).
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    // Pins this thread to one core after another; a core that this process may not use is skipped.
    for (long cpu = 0; cpu < cores; ++cpu) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(int(cpu), &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) continue;
        EXPECT_EQ(MachineIdentifier(), id) << "core " << cpu;
    }
    // Opens the mask to all counted cores again, otherwise the tests that follow would stay on the
    // last core tried.
    cpu_set_t all;
    CPU_ZERO(&all);
    for (long cpu = 0; cpu < cores; ++cpu)
        CPU_SET(int(cpu), &all);
    sched_setaffinity(0, sizeof all, &all);
}

TEST(Platform, MainLoopRunsPostsInOrderAndTimers) {
    TThreadMainLoop loop;
    std::vector<int> order;
    for (int i = 0; i < 5; ++i)
        loop.Post([&order, i] { order.push_back(i); });
    // An empty RunSync serves as a barrier: it returns after the five posts queued before it have
    // run, so order can be read here without a lock.
    loop.RunSync([] {});
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    std::atomic<int> ticks{0};
    std::promise<void> three;
    // The promise is set on exactly the third tick; with >= the fourth tick would set it again,
    // which throws.
    TTimerId id = loop.StartTimer(10, [&] {
        if (++ticks == 3) three.set_value();
    });
    three.get_future().wait();
    // Stopping on the loop's own thread means no tick is halfway through when RunSync returns, so
    // the count read next is final.
    loop.RunSync([&] { loop.StopTimer(id); });
    const int after = ticks;
    // Room for about five more ticks of 10 ms if the timer were still running.
    usleep(50000);
    EXPECT_EQ(ticks, after);
}

TEST(Platform, RegistryStore) {
    test::TTempDir dir;
    // Set before the first TRegistry is made, so that the store lands in the temporary folder and
    // not in the user's own settings.
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    TRegistry hkcu(THive::HKCU);
    const char* key = "Software\\Microsoft\\Internet Explorer\\Main\\";
    EXPECT_FALSE(hkcu.ReadString(key, "Start Page"));
    ASSERT_TRUE(hkcu.WriteString(key, "Start Page", "http://127.0.0.1/start"));
    ASSERT_TRUE(hkcu.WriteDword(key, "Number", 7));
    // Slash direction, letter case and the trailing separator make no difference to the key or
    // value found.
    EXPECT_EQ(hkcu.ReadString("software/microsoft/internet explorer/main", "START PAGE"),
              "http://127.0.0.1/start");
    bool wrongType = false;
    // A number read as a string gives no value, and the flag tells this case from a missing value.
    EXPECT_FALSE(hkcu.ReadString(key, "Number", &wrongType));
    EXPECT_TRUE(wrongType);
    EXPECT_EQ(hkcu.ReadDword(key, "Number"), 7u);
    // Only the deeper Main key was written, yet its parents count as existing; the HKLM hive stays
    // separate.
    EXPECT_TRUE(hkcu.KeyExists("Software\\Microsoft"));
    EXPECT_FALSE(TRegistry(THive::HKLM).KeyExists("Software\\Microsoft"));
    ASSERT_TRUE(hkcu.DeleteValue(key, "Number"));
    EXPECT_FALSE(hkcu.ReadDword(key, "Number"));
    // Deleting a key takes its subkeys along, so the Main key below it is gone too.
    ASSERT_TRUE(hkcu.DeleteKey("Software\\Microsoft"));
    EXPECT_FALSE(hkcu.KeyExists(key));
    unsetenv("XDG_CONFIG_HOME");
}

namespace {

// Starts a copy of sleep; with ignoreTerm it ignores SIGTERM (inherited across exec).
pid_t StartSleeper(const std::string& exe, bool ignoreTerm = false, uid_t user = 0) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Has to come before execl, which replaces this code.
        if (ignoreTerm) signal(SIGTERM, SIG_IGN);
        // _exit leaves the forked copy of the test at once, without running the parent's exit
        // handlers or flushing its buffered output a second time.
        if (user != 0 && setuid(user) != 0) _exit(126);
        execl(exe.c_str(), exe.c_str(), "30", nullptr);
        _exit(127);
    }
    // Running the copy, not the forked test, before it is looked for.
    for (int i = 0; i < 200; ++i) {
        // The error_code form keeps a link that cannot be read from throwing; the loop just tries
        // again, for about a second in all.
        std::error_code ec;
        if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == exe)
            break;
        usleep(5000);
    }
    return pid;
}

// The signal that ended the child, 0 when it is still running after the wait.
int EndingSignal(pid_t pid, int waitMs) {
    int status = 0;
    for (int i = 0; i < waitMs / 10; ++i) {
        // A match also collects the child, so its pid must not be waited for again. A child that
        // exited by itself gives -1.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
        usleep(10000);
    }
    return 0;
}

// SIGKILL cannot be ignored, so the blocking wait ends even for a child that ignores SIGTERM.
void Reap(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

TEST(Platform, EndsOnlyThisFoldersProgramAskingFirst) {
    test::TTempDir dir;
    // The child running as user 65534 must be able to pass through this folder and app to execute
    // the copy.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
    std::filesystem::create_directories(dir / "app");
    std::filesystem::create_directories(dir / "other");
    const std::string target = dir / "app/FakeBrowser", decoy = dir / "other/FakeBrowser";
    // A real copy, not a link, so that /proc/<pid>/exe names the file in this folder.
    std::filesystem::copy_file("/bin/sleep", target);
    std::filesystem::copy_file("/bin/sleep", decoy);
    std::filesystem::permissions(dir / "app", std::filesystem::perms(0755));

    const pid_t polite = StartSleeper(target);
    const pid_t stubborn = StartSleeper(target, true);
    const pid_t other = StartSleeper(decoy);
    // Another user's copy of the very same program is not ours to end.
    const pid_t foreign = geteuid() == 0 ? StartSleeper(target, false, 65534) : -1;
    std::vector<pid_t> expected = {polite, stubborn};
    // Trailing slash, letter case and the .EXE ending must not matter. The result is sorted
    // because its order is not part of the check.
    auto found = FindProgramProcesses(dir / "app/", "fakebrowser.EXE");
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(EndProgramProcesses(dir / "app", "FakeBrowser.exe", std::chrono::milliseconds(600)),
              2);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(EndingSignal(polite, 1000), SIGTERM);   // asked, and it went
    EXPECT_EQ(EndingSignal(stubborn, 1000), SIGKILL); // ended once the grace was over
    // The stubborn child uses up the whole grace of 600 ms; 50 ms are left as slack.
    EXPECT_GE(took, std::chrono::milliseconds(550));
    EXPECT_EQ(EndingSignal(other, 100), 0); // same name, other folder: still running
    if (foreign > 0) {
        EXPECT_EQ(EndingSignal(foreign, 100), 0);
    }
    EXPECT_TRUE(FindProgramProcesses(dir / "app", "FakeBrowser").empty());
    Reap(other);
    if (foreign > 0) Reap(foreign);
}

TEST(Platform, SingleInstance) {
    TSingleInstanceLock first("TestLock");
    EXPECT_TRUE(first.Acquired());
    // Both locks live in one process, so the name must be refused within a process as well as
    // between two.
    TSingleInstanceLock second("TestLock");
    EXPECT_FALSE(second.Acquired());
}
