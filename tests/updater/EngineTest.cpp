// The engine in this process against the real ovx-testserver.
#include "EngineRecorder.h"
#include "UpdateFixture.h"
#include "platform/Trace.h"
#include "updater/Un_Upkeeper.h"
#include "updater/UpdateSignature.h"

#include <condition_variable>
#include <csignal>
#include <sys/wait.h>

using namespace ovx;
using namespace ovx::test;
using namespace std::chrono_literals;

namespace {

// Runs the engine against a server process. PublicKey has to be set before Run, which hands it to
// the engine ahead of Start.
class EngineTest : public TUpdateFixture {
protected:
    void Run(int installed = 5) {
        Engine = MakeEngine(App, Port, installed, Events);
        Engine->SetPublicKey(PublicKey);
        Engine->Start();
    }
    std::string PublicKey;
    // Must be declared before Engine: members are destroyed in reverse order, and the engine's
    // callbacks still point here.
    TRecorder Events;
    std::unique_ptr<TAutoUpgrader> Engine;
};

} // namespace

TEST_F(EngineTest, FullUpdateRequestsFilesInOrderAndInstallsThemAtTheEnd) {
    auto server = StartServer();
    // The installed program is kept running so that the update has a live process to end before it
    // replaces the file.
    TChildProcess browser(App + Browser, {"600"});
    ASSERT_TRUE(browser.Started());
    TTraceCapture trace;
    Run();
    ASSERT_TRUE(Events.WaitEnd(30s));
    ASSERT_TRUE(Events.Errors.empty()) << Events.Errors.front();
    EXPECT_TRUE(Events.Finished);
    // The description comes first, then the files in the order of its lines, each asked for by its
    // bare server name without the folder.
    EXPECT_EQ(RequestsSeen(*server, 4),
              (std::vector<std::string>{"Upkeeper.ini", Browser, "a.bmp", "data.bin"}));
    // Only the description request carries the installed version, 5 by default in Run; the request
    // for a file carries 0.
    EXPECT_TRUE(server->HasLine("file=Upkeeper.ini version=5"));
    EXPECT_TRUE(server->HasLine("file=data.bin version=0"));
    // Progress: every report says three files, the index never goes back and reaches 3;
    // the description itself reports none.
    ASSERT_FALSE(Events.Progress.empty());
    int last = 0;
    for (auto [count, index] : Events.Progress) {
        EXPECT_EQ(count, 3);
        // Equal indexes are allowed, because one file may report progress several times.
        EXPECT_GE(index, last);
        last = index;
    }
    EXPECT_EQ(Events.Progress.front().second, 1);
    EXPECT_EQ(last, 3);
    EXPECT_TRUE(Events.HasMessage("文件下载完毕！"));
    // The running program was ended, the files are in place, the staging folder is gone.
    EXPECT_EQ(browser.WaitForExit(5s), -1);
    EXPECT_FALSE(browser.Running());
    EXPECT_EQ(Root.Read("app/Skin/Blue/a.bmp"), "new picture");
    EXPECT_EQ(Root.Read("app/lib/data.bin"), std::string(300000, 'd'));
    EXPECT_EQ(Root.Read("app/" + Browser).substr(0, 9), "#!/bin/sh");
    struct stat st {};
    ::stat((App + "lib/data.bin").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // kept from the file it replaced
    ::stat((App + Browser).c_str(), &st);
    EXPECT_EQ(st.st_mode & 0111, 0111u); // Run1 made executable
    EXPECT_FALSE(std::filesystem::exists(App + "Update"));
    // The description names the program relative to the folder; after the update RunApp gives its
    // full path.
    EXPECT_EQ(Engine->DownloadInfor().RunApp(), App + Browser);
    EXPECT_TRUE(trace.Contains("先杀掉的程序:" + Browser + ".exe"));
    EXPECT_TRUE(trace.ContainsSubstring("更新配置文件未经签名校验"));
}

TEST_F(EngineTest, RefusedDescriptionsStopBeforeAnyFileIsRequested) {
    std::string priv, pub, otherPriv, otherPub;
    ASSERT_TRUE(Ed25519GenerateKey(priv, pub));
    ASSERT_TRUE(Ed25519GenerateKey(otherPriv, otherPub));
    Root.Write("other.key", otherPriv);
    struct Row {
        // Shown by SCOPED_TRACE, so that a failure inside the loop tells which row it belongs to.
        const char* name;
        std::string files; // last "Files" line
        std::string run1;
        std::string key;               // configured public key
        std::vector<std::string> sign; // server options
    };
    const Row rows[] = {
        {"climbing name", "..\\x.dll=x.dll\r\n", "", "", {}},
        {"climbing name with /", "a/../../x.dll=x.dll\r\n", "", "", {}},
        {"absolute Run1", "lib/data.bin=data.bin\r\n", "/bin/sh", "", {}},
        {"drive Run1", "lib/data.bin=data.bin\r\n", "C:\\x.exe", "", {}},
        {"two lines for one file", "a.txt=a.txt\r\nevil.txt=a.txt\r\n", "", "", {}},
        {"two lines for one file in a folder", "Skin/Blue/b.bmp=a.bmp\r\n", "", "", {}},
        {"unsigned with a key", "lib/data.bin=data.bin\r\n", "", pub, {}},
        {"signed by another key",
         "lib/data.bin=data.bin\r\n",
         "",
         pub,
         {"--sign-key", Root / "other.key"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteDescription(6, row.files, row.run1);
        // Set for every row, so a key from one row cannot carry over into the next.
        PublicKey = row.key;
        auto server = StartServer(row.sign);
        // Without this the error of the previous row would satisfy WaitEnd before the new engine
        // has done anything.
        Events.Errors.clear();
        Run();
        ASSERT_TRUE(Events.WaitEnd(20s));
        ASSERT_EQ(Events.Errors.size(), 1u);
        EXPECT_FALSE(Events.Finished);
        // Gives a wrongly sent request time to reach the server's output before the list is
        // compared.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(RequestsSeen(*server, 1), std::vector<std::string>{"Upkeeper.ini"});
        EXPECT_TRUE(InstalledUnchanged());
        // This is where the climbing names lead when resolved against the app folder: app/../x.dll
        // is x.dll directly under Root.
        EXPECT_FALSE(std::filesystem::exists(Root.Path() + "/x.dll"));
        // Ends the engine while its server still exists. Otherwise it would live on until Run
        // assigns the next one, and both would report to Events for a moment.
        Engine.reset();
    }
}

TEST_F(EngineTest, NoUpdateAndNotNewerDownloadNothing) {
    {
        // The inner block ends this server before the second one is started for the same test.
        auto server = StartServer({"--update-flag", "0", "--text", "暂无更新"});
        Run();
        ASSERT_TRUE(Events.WaitEnd(20s));
        EXPECT_TRUE(Events.NoUpdate);
        EXPECT_TRUE(Events.HasMessage("暂无更新"));
        EXPECT_FALSE(Engine->Active());
        EXPECT_EQ(RequestsSeen(*server, 1), std::vector<std::string>{"Upkeeper.ini"});
        Engine.reset();
    }
    auto server = StartServer();
    // The installed version is now 6, the same as the description offers, and equal does not count
    // as newer.
    Run(6);
    // WaitEnd is no use here: NoUpdate is still true from the first half, so it would return
    // immediately. The message is polled for instead.
    WaitUntil([&] { return Events.HasMessage("最新版本"); }, 20s, 20ms);
    EXPECT_TRUE(Events.HasMessage("最新版本"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(RequestsSeen(*server, 1), std::vector<std::string>{"Upkeeper.ini"});
    EXPECT_TRUE(Events.Progress.empty());
    EXPECT_TRUE(InstalledUnchanged());
}

TEST_F(EngineTest, WithAKeyOnlyMatchingFilesAreInstalled) {
    std::string priv, pub, error;
    ASSERT_TRUE(Ed25519GenerateKey(priv, pub));
    const std::string keyFile = Root.Write("server.key", priv + "\n");
    PublicKey = pub;
    {
        // Signed with the digests of the real files, then one file is swapped on the server.
        const std::string signedCopy = Root.Write("Upkeeper.ini", Root.Read("srv/Upkeeper.ini"));
        // Signing rewrites the description in place, so it is done on a copy outside the served
        // folder, which is then copied back.
        ASSERT_TRUE(SignDescription(signedCopy, Srv, priv, error)) << error;
        Root.Write("srv/Upkeeper.ini", Root.Read("Upkeeper.ini"));
        // Swapped after signing, so the description and its signature stay valid and only the
        // file's digest is wrong.
        Root.Write("srv/a.bmp", "evil picture");
        auto server = StartServer();
        Run();
        ASSERT_TRUE(Events.WaitEnd(20s));
        ASSERT_EQ(Events.Errors.size(), 1u);
        // The error names the file by its left side, the path as written in the description.
        EXPECT_NE(Events.Errors[0].find("Skin\\Blue\\a.bmp"), std::string::npos);
        EXPECT_FALSE(Events.Finished);
        std::this_thread::sleep_for(300ms);
        // The mismatch is found as soon as a.bmp has arrived: data.bin, next in the list, is never
        // asked for.
        EXPECT_EQ(RequestsSeen(*server, 3),
                  (std::vector<std::string>{"Upkeeper.ini", Browser, "a.bmp"}));
        EXPECT_TRUE(InstalledUnchanged());
        Engine.reset();
    }
    // The server signs what it serves: the update goes through.
    Root.Write("srv/a.bmp", "new picture");
    // Replaces the description signed above with a fresh one, so the signature checked below comes
    // from the server's own key option.
    WriteDescription(6, "lib/data.bin=data.bin\r\n");
    // The error of the first half would otherwise end the next wait at once.
    Events.Errors.clear();
    auto server = StartServer({"--sign-key", keyFile});
    TTraceCapture trace;
    Run();
    ASSERT_TRUE(Events.WaitEnd(30s));
    ASSERT_TRUE(Events.Errors.empty()) << Events.Errors.front();
    EXPECT_TRUE(Events.Finished);
    EXPECT_EQ(Root.Read("app/Skin/Blue/a.bmp"), "new picture");
    EXPECT_TRUE(trace.ContainsSubstring("签名校验通过"));
}
