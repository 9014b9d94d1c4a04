// An install of thousands of files killed (SIGKILL) at many moments of the switch: after the
// next start, the program folder is exactly the old or exactly the new version.
#include "UpdateFixture.h"
#include "platform/SingleInstance.h"
#include "updater/UpdateInstaller.h"
#include "updater/UpdateJournal.h"
#include "updater/UpdateSignature.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#include <thread>

using namespace ovx;
using namespace ovx::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

#ifdef OVX_WITH_PROGRAMS
constexpr bool kWithPrograms = true;
#else
constexpr bool kWithPrograms = false; // the sanitizer build has no Qt programs
#endif

// The staged tree below app/Update/ installed over app/, as the updater would.
std::vector<TInstallItem> StagedItems(const std::string& app) {
    std::vector<TInstallItem> items;
    const std::string staging = app + "Update/";
    for (const auto& entry : fs::recursive_directory_iterator(staging)) {
        if (!entry.is_regular_file()) continue;
        const std::string rel = entry.path().string().substr(staging.size());
        items.push_back({entry.path().string(), app + rel, rel == "Orbivex"});
    }
    std::sort(items.begin(), items.end(),
              [](const TInstallItem& a, const TInstallItem& b) { return a.Target < b.Target; });
    return items;
}

// Path, kind, permission bits and content digest of everything in the folder but the
// staging folder, in a fixed order.
std::string Manifest(const std::string& app) {
    std::vector<std::string> rows;
    for (auto it = fs::recursive_directory_iterator(app); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string rel = it->path().string().substr(app.size());
        if (rel == "Update") {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        std::string row = rel + " " + std::to_string(st.st_mode & 0777);
        row +=
            S_ISDIR(st.st_mode) ? " dir" : " " + Sha256FileHex(it->path().string()).value_or("?");
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    std::string text;
    for (const auto& row : rows)
        text += row + "\n";
    return text;
}

class InstallKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        Old = Root.Path() + "/old/";
        Staged = Root.Path() + "/staged/";
        App = Root.Path() + "/app/";
        Port = FreeUdpPort();
        // 2000 installed files in 40 folders; the update replaces 1500, adds 500 in folders
        // of their own, a new program and Config.ini with the new version.
        for (int i = 0; i < 2000; ++i)
            Root.Write("old/lib/d" + std::to_string(i % 40) + "/f" + std::to_string(i),
                       "old " + std::to_string(i));
        ::chmod((Old + "lib/d3/f3").c_str(), 0640);
        Root.Write("old/Orbivex", "old program");
        ::chmod((Old + "Orbivex").c_str(), 0755);
        Root.Write("old/Config.ini", Config(5));
        for (int i = 500; i < 2000; ++i)
            Root.Write("staged/lib/d" + std::to_string(i % 40) + "/f" + std::to_string(i),
                       "new " + std::to_string(i));
        Root.Write("staged/lib/d3/f3", "new 3");
        for (int i = 0; i < 500; ++i)
            Root.Write("staged/added/a" + std::to_string(i % 10) + "/g" + std::to_string(i),
                       "added " + std::to_string(i));
        Root.Write("staged/Orbivex", "new program");
        Root.Write("staged/Config.ini", Config(6));
        OldManifest = Manifest(Old);
        Reset();
        std::string error;
        ASSERT_TRUE(TUpdateInstaller(App).Install(StagedItems(App), error)) << error;
        NewManifest = Manifest(App);
        ASSERT_NE(OldManifest, NewManifest);
        ASSERT_NE(NewManifest.find("lib/d3/f3 416 "), std::string::npos); // kept 0640
    }

    std::string Config(int version) const {
        return "[UpdateConfig]\r\nIP=127.0.0.1\r\nPort=" + std::to_string(Port) +
               "\r\nAppName=Orbivex\r\nVersion=" + std::to_string(version) + "\r\n";
    }

    // The old version installed, the new one staged.
    void Reset() {
        fs::remove_all(App);
        fs::copy(Old, App, fs::copy_options::recursive);
        fs::copy(Staged, App + "Update", fs::copy_options::recursive);
    }

    // Runs the install in a child process and kills it `delay` after its first switched
    // file (a negative delay lets it finish). Returns how long the switch of all files took
    // when it was not killed, and -1 when the child never got to switching.
    std::chrono::microseconds InstallKilledAfter(std::chrono::microseconds delay) {
        using clock = std::chrono::steady_clock;
        int fds[2];
        if (pipe(fds) != 0) return std::chrono::microseconds(-1);
        const std::string self = fs::read_symlink("/proc/self/exe");
        std::vector<std::string> env = {"OVX_INSTALL_APP=" + App};
        for (char** e = environ; *e != nullptr; ++e)
            env.push_back(*e);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            // Only calls that are safe between fork and exec.
            ::dup2(fds[1], 3);
            execle(self.c_str(), self.c_str(), "--gtest_filter=InstallChild.DISABLED_Runs",
                   "--gtest_also_run_disabled_tests", nullptr, envp.data());
            _exit(127);
        }
        close(fds[1]);
        auto result = std::chrono::microseconds(-1);
        char mark = 0;
        if (::read(fds[0], &mark, 1) == 1 && mark == 's') {
            const auto begun = clock::now();
            if (delay.count() >= 0) {
                std::this_thread::sleep_for(delay);
                kill(child, SIGKILL);
                result = std::chrono::microseconds(0);
            } else if (::read(fds[0], &mark, 1) == 1 && mark == 'e') {
                result =
                    std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - begun);
            }
        }
        int status = 0;
        waitpid(child, &status, 0);
        close(fds[0]);
        return result;
    }

    TTempDir Root;
    std::string Old, Staged, App, OldManifest, NewManifest;
    uint16_t Port = 0;
};

} // namespace

// The child's side: installs the staged tree, telling the parent when switching begins.
TEST(InstallChild, DISABLED_Runs) {
    const char* app = std::getenv("OVX_INSTALL_APP");
    ASSERT_NE(app, nullptr);
    TUpdateInstaller installer(app);
    installer.OnSwitch = [](size_t done, size_t count) {
        if (done == 1) (void)!::write(3, "s", 1);
        if (done == count) (void)!::write(3, "e", 1);
    };
    std::string error;
    EXPECT_TRUE(installer.Install(StagedItems(app), error)) << error;
}

TEST_F(InstallKillTest, EveryKillEndsAsTheOldOrTheNewVersionAfterTheNextStart) {
    // How long switching takes here, to spread the kills over it.
    Reset();
    const auto whole = InstallKilledAfter(std::chrono::microseconds(-1));
    ASSERT_GT(whole.count(), 0);
    ASSERT_TRUE(Manifest(App) == NewManifest);

    const int rounds = 24;
    int mixed = 0, endedOld = 0, endedNew = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Reset();
        const auto delay = whole * round / rounds;
        ASSERT_EQ(InstallKilledAfter(delay).count(), 0);
        const std::string killed = Manifest(App);
        if (killed != OldManifest && killed != NewManifest) ++mixed;
        // The next start: the updater program every other round (where the programs are
        // built), else the recovery alone.
        if (round % 2 == 0 && kWithPrograms) {
            TChildProcess upkeeper(ToolPath("OVX_PROGRAM_DIR", "Upkeeper"), {},
                                   {{"ORBIVEX_PROGRAM_DIR", App},
                                    {"ORBIVEX_TRACE", "1"},
                                    {"QT_QPA_PLATFORM", "offscreen"}},
                                   TChildProcess::TOutput::Stderr);
            ASSERT_TRUE(upkeeper.WaitForLine("lbMsg=", 20s));
            EXPECT_TRUE(upkeeper.HasLine("lbMsg=正在请求下载更新配置文件"));
            upkeeper.Signal(SIGKILL);
            upkeeper.WaitForExit(5s);
        } else {
            std::string error;
            EXPECT_TRUE(TUpdateInstaller(App).Recover(error)) << error;
        }
        const std::string recovered = Manifest(App);
        EXPECT_TRUE(recovered == OldManifest || recovered == NewManifest);
        EXPECT_FALSE(TUpdateInstaller(App).HasJournal());
        endedOld += recovered == OldManifest;
        endedNew += recovered == NewManifest;
    }
    // The kills must have hit the switch itself, or nothing was shown.
    EXPECT_GE(mixed, rounds / 3);
    std::printf("switch of 2003 files: %lld us; %d of %d kills left a mix; %d old, %d new\n",
                (long long)whole.count(), mixed, rounds, endedOld, endedNew);
}

TEST_F(InstallKillTest, AnInstallThatCannotBeFinishedIsUndone) {
    Reset();
    ASSERT_EQ(InstallKilledAfter(std::chrono::microseconds(3000)).count(), 0);
    ASSERT_TRUE(TUpdateInstaller(App).HasJournal());
    const std::string killed = Manifest(App);
    ASSERT_TRUE(killed != OldManifest && killed != NewManifest);
    // A staged file not switched yet is lost: everything goes back, new folders included.
    const auto waiting = StagedItems(App);
    ASSERT_FALSE(waiting.empty());
    fs::remove(waiting.back().Staged);
    std::string error;
    EXPECT_TRUE(TUpdateInstaller(App).Recover(error));
    EXPECT_NE(error.find(waiting.back().Target), std::string::npos) << error;
    EXPECT_TRUE(Manifest(App) == OldManifest);
    EXPECT_FALSE(fs::exists(App + "Update"));
}

TEST_F(InstallKillTest, TheBrowsersStartFinishesAnInterruptedInstall) {
    if (!kWithPrograms) GTEST_SKIP() << "the browser is not built here";
    Reset();
    ASSERT_EQ(InstallKilledAfter(0us).count(), 0);
    ASSERT_TRUE(TUpdateInstaller(App).HasJournal());
    {
        // An updater at work owns the install: the browser leaves it alone.
        TSingleInstanceLock updater("VorixUpdate");
        ASSERT_TRUE(updater.Acquired());
        EXPECT_TRUE(RecoverInterruptedUpdate(App));
        EXPECT_TRUE(TUpdateInstaller(App).HasJournal());
    }
    const std::string xdg = Root.Path() + "/xdg";
    TChildProcess browser(ToolPath("OVX_PROGRAM_DIR", "Orbivex"), {"about:blank"},
                          {{"ORBIVEX_PROGRAM_DIR", App},
                           {"XDG_CONFIG_HOME", xdg},
                           {"XDG_DATA_HOME", xdg},
                           {"XDG_CACHE_HOME", xdg},
                           {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
                           {"QT_QPA_PLATFORM", "offscreen"}},
                          TChildProcess::TOutput::Stderr);
    EXPECT_TRUE(WaitUntil([&] { return !TUpdateInstaller(App).HasJournal(); }, 20s, 20ms));
    browser.Signal(SIGKILL);
    browser.WaitForExit(5s);
    EXPECT_TRUE(Manifest(App) == NewManifest);
}

TEST(UpdateJournal, RoundTripsAndRefusesDamage) {
    TUpdateJournal journal;
    journal.NewFolders = {"added", "added/a\tb"};
    journal.Files = {{"lib/x.so", "Update/lib/x.so", "Update/.ovx-previous/0", true},
                     {"odd\\name\n", "Update/odd\\name\n", "Update/.ovx-previous/1", false}};
    const std::string text = FormatJournal(journal);
    const auto back = ParseJournal(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->NewFolders, journal.NewFolders);
    ASSERT_EQ(back->Files.size(), 2u);
    EXPECT_EQ(back->Files[1].Target, "odd\\name\n");
    EXPECT_TRUE(back->Files[0].Existed);
    EXPECT_FALSE(back->Files[1].Existed);
    const std::string damaged[] = {
        "",
        text.substr(0, text.size() - 1),   // cut inside the last line
        text.substr(0, text.rfind("end")), // no end line
        "x" + text,                        // wrong header
        text + "dir\tmore\n",              // lines after the end
    };
    for (const std::string& t : damaged)
        EXPECT_FALSE(ParseJournal(t)) << t;
    std::string miscounted = text;
    miscounted.replace(miscounted.rfind("4"), 1, "3");
    EXPECT_FALSE(ParseJournal(miscounted));
}
