// The real Upkeeper program (offscreen) against the real ovx-testserver, on a temporary
// program folder.
#include "UpdateFixture.h"
#include "common/SmallDisk.h"
#include "platform/ProfileFile.h"
#include "updater/UpdateSignature.h"

#include <csignal>
#include <fstream>

using namespace ovx;
using namespace ovx::test;
using namespace std::chrono_literals;

namespace {

// Runs Upkeeper on the fixture's folders. A test starts the server first when it needs one, then
// Upkeeper, and judges the outcome by trace lines, the server's request lines and the files left
// in the program folder.
class UpkeeperTest : public TUpdateFixture {
protected:
    // ORBIVEX_PROGRAM_DIR points the program at the temporary installation. The tests read its
    // window messages as "lbMsg=" lines, so tracing is switched on and stderr is captured; the
    // offscreen platform needs no display.
    std::unique_ptr<TChildProcess> StartUpkeeper(std::vector<std::string> args = {}) {
        return std::make_unique<TChildProcess>(
            ToolPath("OVX_PROGRAM_DIR", "Upkeeper"), args,
            std::map<std::string, std::string>{{"ORBIVEX_PROGRAM_DIR", App},
                                               {"ORBIVEX_TRACE", "1"},
                                               {"QT_QPA_PLATFORM", "offscreen"}},
            TChildProcess::TOutput::Stderr);
    }
    // The default of -1 keeps a missing entry from passing as one of the expected versions.
    int ConfiguredVersion() {
        return int(TProfileFile(App + "Config.ini").ReadInteger("UpdateConfig", "Version", -1));
    }
};

} // namespace

TEST_F(UpkeeperTest, UpdatesEndsTheOldProgramRecordsTheVersionAndStartsTheNewOne) {
    auto server = StartServer();
    TChildProcess browser(App + Browser, {"600"});
    ASSERT_TRUE(browser.Started());
    // The same program installed elsewhere is none of this update's business.
    std::filesystem::create_directories(Root.Path() + "/elsewhere");
    std::filesystem::copy_file("/bin/sleep", Root.Path() + "/elsewhere/" + Browser);
    TChildProcess decoy(Root.Path() + "/elsewhere/" + Browser, {"600"});
    ASSERT_TRUE(decoy.Started());
    auto upkeeper = StartUpkeeper();
    EXPECT_EQ(upkeeper->WaitForExit(30s), 0);
    EXPECT_TRUE(decoy.Running());
    EXPECT_EQ(RequestsSeen(*server, 4),
              (std::vector<std::string>{"Upkeeper.ini", Browser, "a.bmp", "data.bin"}));
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(upkeeper->HasLine("共计需要下载 3 个文件，目前正在下载第 " + std::to_string(i) +
                                      " 个文件!"))
            << i;
    EXPECT_TRUE(upkeeper->HasLine("lbMsg=文件下载完毕！"));
    EXPECT_FALSE(browser.Running());
    EXPECT_EQ(ConfiguredVersion(), 6);
    EXPECT_TRUE(WaitForFile(App + "ran.txt", 5s)); // the new program ran
    EXPECT_EQ(Root.Read("app/Skin/Blue/a.bmp"), "new picture");
    EXPECT_EQ(Root.Read("app/lib/data.bin").size(), 300000u);
}

TEST_F(UpkeeperTest, WithNothingToRunTheWindowSaysTheUpdateIsDoneAndStays) {
    Root.Write("srv/Upkeeper.ini", "[Config]\r\nPattern=1\r\nVersion=6\r\n[Files]\r\n"
                                   "Skin\\Blue\\a.bmp=a.bmp\r\n");
    auto server = StartServer();
    auto upkeeper = StartUpkeeper();
    EXPECT_TRUE(upkeeper->WaitForLine("lbMsg=更新已完成。", 20s));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(upkeeper->Running()); // until the user starts the browser or closes it
    EXPECT_EQ(ConfiguredVersion(), 6);
    EXPECT_EQ(Root.Read("app/Skin/Blue/a.bmp"), "new picture");
    upkeeper->Signal(SIGTERM);
    upkeeper->WaitForExit(5s);
}

TEST_F(UpkeeperTest, TheBrowserBeingReplacedIsAskedToCloseAndKeepsItsPages) {
    // The real browser in the program folder being updated (its executable linked there, so
    // that is where it runs from), with a page open.
    namespace fs = std::filesystem;
    const std::string build = ToolPath("OVX_PROGRAM_DIR", "");
    std::error_code ec;
    fs::create_hard_link(build + "Orbivex", App + "Orbivex", ec);
    if (ec) fs::copy_file(build + "Orbivex", App + "Orbivex");
    for (const char* data :
         {"Config.XML", "Language", "Skins", "Template", "Tessary.dat", "Glyphon.dll", "IEShim.js"})
        fs::copy(build + data, App + data, fs::copy_options::recursive);
    const std::string page = "file://" + Root.Write("page.html", "<title>kept</title><p>kept");
    const std::string xdg = Root.Path() + "/xdg";
    TChildProcess browser(App + "Orbivex", {page},
                          {{"XDG_CONFIG_HOME", xdg},
                           {"XDG_DATA_HOME", xdg},
                           {"XDG_CACHE_HOME", xdg},
                           {"ORBIVEX_TRACE", "1"},
                           {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
                           {"QT_QPA_PLATFORM", "offscreen"}},
                          TChildProcess::TOutput::Stderr);
    ASSERT_TRUE(browser.WaitForLine("Startup:first page loaded", 60s));
    Root.Write("srv/Upkeeper.ini", "[Config]\r\nPattern=1\r\nVersion=6\r\nFirstKill=Orbivex.exe\r\n"
                                   "[Files]\r\nSkin\\Blue\\a.bmp=a.bmp\r\n");
    auto server = StartServer();
    auto upkeeper = StartUpkeeper();
    EXPECT_TRUE(upkeeper->WaitForLine("lbMsg=更新已完成。", 30s));
    EXPECT_FALSE(browser.Running());
    // The close sequence ran: the pages are kept and marked as closed properly.
    const std::string session = Root.Read("xdg/Orbivex/Session");
    EXPECT_EQ(session.substr(0, session.find('\n')), "closed") << session;
    EXPECT_NE(session.find(page), std::string::npos) << session;
    EXPECT_EQ(ConfiguredVersion(), 6);
    upkeeper->Signal(SIGTERM);
    upkeeper->WaitForExit(5s);
}

TEST_F(UpkeeperTest, ASecondCopyEndsAtOnce) {
    // No server: the first copy waits for its answer.
    auto first = StartUpkeeper();
    // Waiting for this line makes sure the first copy is well into its start before the second is
    // launched; otherwise either could be the one to give way.
    ASSERT_TRUE(first->WaitForLine("TfrmUpdate:server=", 10s));
    auto second = StartUpkeeper();
    EXPECT_EQ(second->WaitForExit(5s), 0);
    EXPECT_TRUE(second->Lines().empty());
    EXPECT_TRUE(first->Running());
}

TEST_F(UpkeeperTest, NoUpdateEndsTheProgramAndChangesNothing) {
    auto server = StartServer({"--update-flag", "0", "--text", "暂时没有新版本"});
    auto upkeeper = StartUpkeeper();
    EXPECT_EQ(upkeeper->WaitForExit(20s), 0);
    EXPECT_TRUE(upkeeper->HasLine("lbMsg=暂时没有新版本"));
    // One request: the description is fetched even when there is no update, and no listed file
    // after it.
    EXPECT_EQ(RequestsSeen(*server, 1), std::vector<std::string>{"Upkeeper.ini"});
    EXPECT_EQ(ConfiguredVersion(), 5);
    EXPECT_TRUE(InstalledUnchanged());
}

TEST_F(UpkeeperTest, StopsWithAMessageAndInstallsNothing) {
    std::string priv, pub, error;
    ASSERT_TRUE(Ed25519GenerateKey(priv, pub));
    struct Row {
        const char* name;
        int installed;
        std::function<void()> prepare;
        const char* message;
        std::vector<std::string> requests;
    };
    // The first three rows stop after the description, before a listed file is requested. The
    // tampered one gets as far as a.bmp, where the check fails, so data.bin is not requested.
    const Row rows[] = {
        {"same version", 6, [] {}, "lbMsg=当前已是最新版本", {"Upkeeper.ini"}},
        {"climbing name",
         5,
         [&] { WriteDescription(6, "..\\x.dll=x.dll\r\n"); },
         "lbMsg=更新配置文件中的文件名不安全，已拒绝更新：..\\x.dll",
         {"Upkeeper.ini"}},
        {"absolute Run1",
         5,
         [&] { WriteDescription(6, "lib/data.bin=data.bin\r\n", "/bin/sh"); },
         "lbMsg=更新配置文件中的文件名不安全，已拒绝更新：/bin/sh",
         {"Upkeeper.ini"}},
        {"tampered file",
         5,
         [&] {
             WriteDescription(6, "lib/data.bin=data.bin\r\n");
             // Signing has to come before the picture is changed: the signature then covers "new
             // picture" while the server hands out "evil picture".
             ASSERT_TRUE(SignDescription(Srv + "/Upkeeper.ini", Srv, priv, error)) << error;
             Root.Write("srv/a.bmp", "evil picture");
             // The public key in Config.ini belongs to the key that signed the description; the
             // other rows run with an empty one.
             WriteConfig(5, pub);
         },
         "lbMsg=文件校验失败",
         {"Upkeeper.ini", Browser, "a.bmp"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.prepare();
        // Written just for a differing version, because a second WriteConfig with an empty key
        // would wipe out the public key that the tampered row has set.
        if (row.installed != 5) WriteConfig(row.installed, "");
        auto server = StartServer();
        auto upkeeper = StartUpkeeper();
        EXPECT_TRUE(upkeeper->WaitForLine(row.message, 20s));
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(upkeeper->Running()); // the message stays until the user closes the window
        EXPECT_EQ(RequestsSeen(*server, row.requests.size()), row.requests);
        EXPECT_EQ(ConfiguredVersion(), row.installed);
        EXPECT_TRUE(InstalledUnchanged());
        // "..\x.dll" taken from the program folder would land here, one level above app/.
        EXPECT_FALSE(std::filesystem::exists(Root.Path() + "/x.dll"));
        // The window stays open, so the program is ended by signal. A copy still running would
        // make the next row's Upkeeper quit at once.
        upkeeper->Signal(SIGTERM);
        upkeeper->WaitForExit(5s);
        // Back to version 5 without a key, so that the next row does not inherit this one's
        // settings.
        WriteConfig(5, "");
    }
}

TEST_F(UpkeeperTest, ATransferCutHalfWayLeavesTheInstalledFilesUntouched) {
    // Large enough that the transfer is still running when the server goes.
    Root.Write("srv/data.bin", std::string(64 << 20, 'd'));
    auto server = StartServer();
    auto upkeeper = StartUpkeeper();
    // The request line and then the staged file show that the transfer has begun; killing the
    // server earlier would test a failed request instead of a cut one.
    ASSERT_TRUE(server->WaitForLine("file=data.bin", 20s));
    ASSERT_TRUE(WaitForFile(App + "Update/lib/data.bin", 10s));
    server->Signal(SIGKILL);
    server->WaitForExit(5s);
    // Measured after the server has gone. A size below 67108864 bytes proves that the cut came in
    // the middle of the file.
    const auto staged = std::filesystem::file_size(App + "Update/lib/data.bin");
    EXPECT_LT(staged, uintmax_t(64 << 20));
    // The two files that did arrive wait in the staging folder; nothing is in place.
    EXPECT_TRUE(std::filesystem::exists(App + "Update/Skin/Blue/a.bmp"));
    EXPECT_TRUE(InstalledUnchanged());
    EXPECT_EQ(ConfiguredVersion(), 5);
    EXPECT_TRUE(upkeeper->Running());
}

TEST_F(UpkeeperTest, AnInstalledProgramIsLeftToThePackageManager) {
    // An empty file is enough: its presence in the program folder marks the installation as
    // packaged.
    Root.Write("app/PACKAGED", "");
    auto server = StartServer();
    auto upkeeper = StartUpkeeper();
    EXPECT_TRUE(upkeeper->WaitForLine("lbMsg=本程序由系统的软件包管理器安装", 10s));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(upkeeper->Running()); // the message stays until the user closes the window
    // Requests() is used without waiting for a count, since no line is expected; the pause above
    // gives a stray request time to show up.
    EXPECT_TRUE(Requests(*server).empty());
    EXPECT_EQ(ConfiguredVersion(), 5);
    EXPECT_TRUE(InstalledUnchanged());
    EXPECT_FALSE(std::filesystem::exists(App + "Update"));
    upkeeper->Signal(SIGTERM);
    upkeeper->WaitForExit(5s);
}

TEST_F(UpkeeperTest, AFullDiskStopsTheUpdateNamingTheFileAndChangesNothing) {
    // The program folder on a disk of 2 MB; the update's data.bin alone needs 3 MB.
    const std::string small = Root.Path() + "/small/";
    TSmallDisk disk(small, "2m");
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    std::filesystem::copy(App, small, std::filesystem::copy_options::recursive);
    App = small;
    Root.Write("srv/data.bin", std::string(3 << 20, 'd'));
    auto server = StartServer();
    auto upkeeper = StartUpkeeper();
    EXPECT_TRUE(upkeeper->WaitForLine("lbMsg=磁盘已满，无法保存更新文件：lib/data.bin", 30s));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(upkeeper->Running()); // the message stays until the user closes the window
    EXPECT_EQ(ConfiguredVersion(), 5);
    EXPECT_EQ(Root.Read("small/lib/data.bin"), "old data");
    EXPECT_EQ(std::filesystem::file_size(App + Browser), std::filesystem::file_size("/bin/sleep"));
    EXPECT_FALSE(std::filesystem::exists(App + "Skin"));
    // What had arrived is gone again, so the disk has its room back.
    EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(App + "Update"); }, 5s, 20ms));
    upkeeper->Signal(SIGTERM);
    upkeeper->WaitForExit(5s);
}
