// The real browser started as a desktop launcher starts it: from a folder that is not its own.
#include "common/QtWait.h"
#include "common/TempDir.h"
#include "platform/ProfileFile.h"

#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <vector>

namespace ovx {
namespace {

namespace fs = std::filesystem;

// A copy of the program folder with its servers on loopback, and the user's folders, all in a
// temporary folder; Start() runs the browser from the home folder.
class TProgramRun {
public:
    TProgramRun() {
        const std::string shipped = Shipped();
        fs::create_directories(App());
        fs::create_directories(Home());
        for (const char* name : {"Config.ini", "Config.XML"})
            fs::copy_file(shipped + "/" + name, App() + "/" + name);
        fs::copy(shipped + "/Language", App() + "/Language", fs::copy_options::recursive);
        fs::copy(shipped + "/Skins", App() + "/Skins", fs::copy_options::recursive);
        // The servers are asked on loopback only.
        TProfileFile ini(App() + "/Config.ini");
        ini.WriteString("Config", "CertIP", "127.0.0.1");
        ini.WriteString("UpdateConfig", "IP", "127.0.0.1");
    }
    ~TProgramRun() {
        if (Browser.state() == QProcess::NotRunning) return;
        Browser.terminate();
        if (!Browser.waitForFinished(10000)) Browser.kill();
        Browser.waitForFinished(5000);
    }

    static std::string Shipped() { return qEnvironmentVariable("OVX_PROGRAM_DIR").toStdString(); }
    std::string App() const { return FDir / "app"; }
    std::string Home() const { return FDir / "home"; }
    std::string Config() const { return FDir / "config"; }

    // onDisplay: on the X display as a desktop starts it, without the test's own platform
    // switches.
    bool Start(const QStringList& args, bool onDisplay = false) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (onDisplay)
            for (const char* name : {"QT_QPA_PLATFORM", "QT_XCB_GL_INTEGRATION", "QT_QUICK_BACKEND",
                                     "QSG_RHI_BACKEND"})
                env.remove(name);
        env.insert("ORBIVEX_PROGRAM_DIR", QString::fromStdString(App()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(Config()));
        env.insert("XDG_DATA_HOME", QString::fromStdString(FDir / "data"));
        fs::create_directories(FDir / "runtime");
        fs::permissions(FDir / "runtime", fs::perms::owner_all);
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(FDir / "runtime"));
        env.insert("HOME", QString::fromStdString(Home()));
        Browser.setProcessEnvironment(env);
        Browser.setWorkingDirectory(QString::fromStdString(Home()));
        Browser.setProcessChannelMode(QProcess::ForwardedChannels);
        Browser.start(QString::fromStdString(Shipped() + "/Orbivex"), args);
        return Browser.waitForStarted(10000);
    }

    QProcess Browser;

private:
    test::TTempDir FDir;
};

TEST(ProgramStart, LookFileLivesInTheUsersConfigFolder) {
    TProgramRun run;
    ASSERT_TRUE(run.Start({"about:blank"}));
    const std::string look = run.Config() + "/Orbivex/Config.XML";
    EXPECT_TRUE(test::ProcessUntil([&] { return fs::exists(look); }, 30000))
        << "the look file is copied into the user's config folder";
    EXPECT_FALSE(fs::exists(run.Home() + "/Config.XML")) << "nothing is left in the start folder";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The processors a process or thread may run on, from "Cpus_allowed_list: 0-3,6".
std::set<int> AllowedCpus(const std::string& statusFile) {
    std::set<int> cpus;
    const std::string status = ReadFile(statusFile);
    const auto at = status.find("Cpus_allowed_list:");
    if (at == std::string::npos) return cpus;
    std::istringstream list(status.substr(at + 18, status.find('\n', at) - at - 18));
    std::string range;
    while (std::getline(list, range, ',')) {
        const auto dash = range.find('-');
        const int from = std::stoi(range),
                  to = dash == std::string::npos ? from : std::stoi(range.substr(dash + 1));
        for (int c = from; c <= to; ++c)
            cpus.insert(c);
    }
    return cpus;
}

std::string CommandLine(int pid) {
    std::string cmd = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(cmd.begin(), cmd.end(), '\0', ' ');
    return cmd;
}

// The engine's helper processes under the browser, with whether one of them is a renderer:
// renderers are forked from the engine's zygote and keep its command line.
std::vector<int> Helpers(int browser, bool& renderer) {
    std::vector<int> all{browser};
    renderer = false;
    for (size_t i = 0; i < all.size(); ++i) {
        const bool zygote = CommandLine(all[i]).find("--type=zygote") != std::string::npos;
        std::error_code gone; // a process may end while it is read
        for (const auto& task :
             fs::directory_iterator("/proc/" + std::to_string(all[i]) + "/task", gone))
            for (std::istringstream children(ReadFile(task.path() / "children")); children;) {
                int child = 0;
                if (!(children >> child)) continue;
                all.push_back(child);
                if (zygote || CommandLine(child).find("--type=renderer") != std::string::npos)
                    renderer = true;
            }
    }
    all.erase(all.begin());
    return all;
}

TEST(ProgramStart, FirstProcessorSettingBindsOnlyTheBrowsersOwnThreads) {
    const std::set<int> all = AllowedCpus("/proc/self/status");
    if (all.size() < 2) GTEST_SKIP() << "one processor: nothing to tell apart";
    const std::set<int> first{*all.begin()};
    struct TCase {
        const char* Setting; // nullptr: the shipped Config.ini without the key
        bool BrowserBound;
    };
    for (const TCase& c : {TCase{nullptr, false}, TCase{"1", true}}) {
        SCOPED_TRACE(c.Setting ? c.Setting : "default");
        TProgramRun run;
        if (c.Setting)
            TProfileFile(run.App() + "/Config.ini")
                .WriteString("Setting", "SingleProcessor", c.Setting);
        ASSERT_TRUE(run.Start({"data:text/html,<p>affinity</p>"}));
        const int browser = int(run.Browser.processId());
        const std::string status = "/proc/" + std::to_string(browser) + "/status";
        const std::set<int> wanted = c.BrowserBound ? first : all;
        bool renderer = false;
        ASSERT_TRUE(test::ProcessUntil(
            [&] {
                Helpers(browser, renderer);
                return renderer && AllowedCpus(status) == wanted;
            },
            60000))
            << "a page's renderer runs, and the browser's main thread has its processors";
        // A moment for threads started after the binding. Bound, every thread is; unbound,
        // a library's thread may widen its own processors beyond what the browser was given.
        test::Pump(1000);
        // A thread or process that ended meanwhile reads as no processors and is passed over.
        if (c.BrowserBound)
            for (const auto& task :
                 fs::directory_iterator("/proc/" + std::to_string(browser) + "/task")) {
                const std::set<int> cpus = AllowedCpus(task.path() / "status");
                if (!cpus.empty()) EXPECT_EQ(cpus, wanted) << "thread " << task.path().filename();
            }
        for (int helper : Helpers(browser, renderer))
            if (const auto cpus = AllowedCpus("/proc/" + std::to_string(helper) + "/status");
                !cpus.empty())
                EXPECT_EQ(cpus, all) << "the engine's process " << CommandLine(helper).substr(0, 80)
                                     << " keeps every processor";
    }
}

TEST(ProgramStart, TheSecondEngineIsNotSetUpWhenNoPageUsesIt) {
    TProgramRun run;
    TProfileFile(run.App() + "/Config.ini").WriteString("Setting", "DefaultEngine", "Webkit");
    ASSERT_TRUE(run.Start({"data:text/html,<p>fast engine</p>"}));
    const std::string engines = run.Config() + "/Orbivex/WebEngine/";
    ASSERT_TRUE(test::ProcessUntil([&] { return fs::exists(engines + "Chromium"); }, 30000));
    // Past the work that waits for the first page (at most 3 s), the account chain among it.
    test::Pump(4500);
    EXPECT_FALSE(fs::exists(engines + "IE")) << "no compatibility-engine profile was made";
}

TEST(ProgramStart, PagesAreShownWithoutOpenGL) {
    // The engine composes without a GPU; a software OpenGL in the browser process only costs
    // start-up time and memory.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
    TProgramRun run;
    ASSERT_TRUE(run.Start({"data:text/html,<p>drawn</p>"}, true));
    const int browser = int(run.Browser.processId());
    bool renderer = false;
    ASSERT_TRUE(test::ProcessUntil(
        [&] {
            Helpers(browser, renderer);
            return renderer;
        },
        60000));
    test::Pump(1000); // the page has been drawn by now
    const std::string maps = ReadFile("/proc/" + std::to_string(browser) + "/maps");
    for (const char* library : {"libGLX_mesa", "swrast_dri", "libLLVM"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
}

} // namespace
} // namespace ovx
