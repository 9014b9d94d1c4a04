// The real browser ended the way a desktop session or a package upgrade ends it: SIGTERM and
// SIGINT run the close sequence, and what the program keeps stays in its own folders.
#include "common/QtWait.h"
#include "common/TempDir.h"
#include "pageengine/LocalHttpServer.h"
#include "platform/ProfileFile.h"

#include <QProcess>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace ovx {
namespace {

namespace fs = std::filesystem;

// The parameter is the signal to send. Each run gets its own copy of the settings, languages and
// skins, while the program file itself is started from the shipped folder.
class ProgramCloseTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        const std::string shipped = qEnvironmentVariable("OVX_PROGRAM_DIR").toStdString();
        Program = shipped + "/Orbivex";
        fs::create_directories(App);
        fs::create_directories(Home);
        for (const char* name : {"Config.ini", "Config.XML"})
            fs::copy_file(shipped + "/" + name, App + "/" + name);
        fs::copy(shipped + "/Language", App + "/Language", fs::copy_options::recursive);
        fs::copy(shipped + "/Skins", App + "/Skins", fs::copy_options::recursive);
        // Opens the copy, so the shipped Config.ini keeps its values.
        TProfileFile ini(App + "/Config.ini");
        ini.WriteString("Config", "CertIP", "127.0.0.1");
        ini.WriteString("UpdateConfig", "IP", "127.0.0.1");
        // Two tabs and the question before closing them: nobody is there to answer it.
        ini.WriteString("Setting", "DirCloseForm", "1");
        // Removed so that finding the key after the exit proves this run wrote it.
        ini.DeleteKey("Setting", "FormLeft");
        // The script sets the cookie before it moves on, so a request for /done.html proves the
        // cookie was set. The max-age of 86400 seconds, one day, makes it a persistent cookie; a
        // session cookie would not have to reach the disk.
        Server.Add("/cookie.html", "<html><body><script>document.cookie="
                                   "'ovxkept=yes; max-age=86400; path=/';"
                                   "location.href='/done.html';</script></body></html>");
        Server.Add("/done.html", "<html><body>done</body></html>");
    }

    std::string Dir(const char* name) const { return Temp / name; }

    // Declared before App and Home, whose initializers use it.
    test::TTempDir Temp;
    const std::string App = Temp / "app", Home = Temp / "home";
    std::string Program;
    test::TLocalHttpServer Server;
};

// Searches the raw bytes, since a cookie store is not a text file. A file that cannot be opened
// reads as empty and gives false for a non-empty text.
bool FileHolds(const fs::path& file, const std::string& text) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return bytes.find(text) != std::string::npos;
}

TEST_P(ProgramCloseTest, SignalRunsTheCloseSequence) {
    QProcess browser;
    // Starts from the test's own environment and redirects the home, config, data and cache
    // folders into Temp, so the checks below see only what this run wrote.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORBIVEX_PROGRAM_DIR", QString::fromStdString(App));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(Dir("config")));
    env.insert("XDG_DATA_HOME", QString::fromStdString(Dir("data")));
    env.insert("XDG_CACHE_HOME", QString::fromStdString(Dir("cache")));
    env.insert("HOME", QString::fromStdString(Home));
    browser.setProcessEnvironment(env);
    browser.setWorkingDirectory(QString::fromStdString(Home));
    browser.setProcessChannelMode(QProcess::ForwardedChannels);
    browser.start(QString::fromStdString(Program),
                  {QString::fromStdString(Server.Url("/cookie.html")), "about:blank"});
    ASSERT_TRUE(browser.waitForStarted(10000));
    ASSERT_TRUE(test::ProcessUntil([&] { return Server.Hits("/done.html") > 0; }, 60000))
        << "the page that sets the cookie has run";
    // The condition never holds, so this waits the full second. The hit above shows only that
    // /done.html was requested, not that it has finished loading.
    test::ProcessUntil([] { return false; }, 1000);

    ::kill(pid_t(browser.processId()), GetParam());
    // Kept in a variable before the kill below, after which the process would be gone in either
    // case and a hang could pass for a proper close.
    const bool ended =
        test::ProcessUntil([&] { return browser.state() == QProcess::NotRunning; }, 15000);
    if (!ended) browser.kill();
    browser.waitForFinished(5000);
    ASSERT_TRUE(ended) << "the close sequence ends the program within seconds";
    // A process ended by the signal's default action would be reported as CrashExit, so this shows
    // that the program handled the signal and left by itself.
    EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(browser.exitCode(), 0);

    // The window's place is written by the close sequence only.
    EXPECT_NE(TProfileFile(App + "/Config.ini").ReadString("Setting", "FormLeft", "-"), "-");
    // The engine wrote its cookies before the end.
    bool cookie = false;
    // Searches the whole config tree, so the test does not depend on which profile subfolder holds
    // the cookie file.
    for (const auto& e : fs::recursive_directory_iterator(Dir("config")))
        if (e.path().filename() == "Cookies" && FileHolds(e.path(), "ovxkept")) cookie = true;
    EXPECT_TRUE(cookie) << "the page's cookie is on disk";
    // Everything the program keeps in the data folder is under its own name.
    for (const auto& e : fs::directory_iterator(Dir("data")))
        EXPECT_EQ(e.path().filename().string(), "Orbivex");
}

// Runs the test once per signal. The function replaces the default suffixes 0 and 1 with the
// signal names, as in TermAndInt/ProgramCloseTest.SignalRunsTheCloseSequence/SIGTERM.
INSTANTIATE_TEST_SUITE_P(TermAndInt, ProgramCloseTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

} // namespace
} // namespace ovx
