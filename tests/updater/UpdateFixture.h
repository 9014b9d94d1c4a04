#pragma once
// A temporary installation (program folder with Config.ini and the installed version 5 of a
// stand-in browser) and a server folder with version 6: Upkeeper.ini listing three files, one
// of them in a subfolder, and the new browser, a script that leaves "ran.txt" when it runs.
#include "ChildProcess.h"
#include "common/LoopbackUdp.h"
#include "common/TempDir.h"
#include "common/WaitUntil.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ovx::test {

inline std::string ToolPath(const char* variable, const char* name) {
    const char* dir = std::getenv(variable);
    return std::string(dir ? dir : ".") + "/" + name;
}

class TUpdateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        App = Root.Path() + "/app/";
        Srv = Root.Path() + "/srv";
        Port = FreeUdpPort();
        // A name no other process on the machine carries, as the process to end.
        Browser = "Brw" + std::to_string(getpid());
        std::filesystem::create_directories(App);
        std::filesystem::create_directories(Srv);
        std::filesystem::copy_file("/bin/sleep", App + Browser);
        Root.Write("app/lib/data.bin", "old data");
        ::chmod((App + "lib/data.bin").c_str(), 0640);
        WriteConfig(5, "");
        Root.Write("srv/" + Browser, "#!/bin/sh\necho ran > \"$(dirname \"$0\")/ran.txt\"\n");
        Root.Write("srv/a.bmp", "new picture");
        Root.Write("srv/data.bin", std::string(300000, 'd'));
        WriteDescription(6, "lib/data.bin=data.bin\r\n");
    }

    void WriteConfig(int version, const std::string& publicKey) {
        Root.Write("app/Config.ini",
                   "[UpdateConfig]\r\nIP=127.0.0.1\r\nPort=" + std::to_string(Port) +
                       "\r\nAppName=Orbivex\r\nVersion=" + std::to_string(version) +
                       "\r\nPublicKey=" + publicKey + "\r\n");
    }

    // Browser first, a file in a subfolder, then `last`.
    void WriteDescription(int version, const std::string& last, const std::string& run1 = "") {
        Root.Write("srv/Upkeeper.ini",
                   "[Config]\r\nPattern=1\r\nVersion=" + std::to_string(version) +
                       "\r\nFirstKill=" + Browser + ".exe\r\n[Run]\r\nRun1=" +
                       (run1.empty() ? Browser : run1) + "\r\n[Files]\r\n" + Browser + "=" +
                       Browser + "\r\nSkin\\Blue\\a.bmp=a.bmp\r\n" + last);
    }

    std::unique_ptr<TChildProcess> StartServer(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--port", std::to_string(Port), "--files", Srv};
        args.insert(args.end(), extra.begin(), extra.end());
        auto server =
            std::make_unique<TChildProcess>(ToolPath("OVX_TOOLS_DIR", "ovx-testserver"), args);
        EXPECT_TRUE(server->WaitForLine("listening", std::chrono::seconds(10)));
        return server;
    }

    // The files named in the server's 206 lines, in order.
    static std::vector<std::string> Requests(const TChildProcess& server) {
        std::vector<std::string> names;
        for (const auto& line : server.Lines()) {
            const size_t p = line.find(" file=");
            if (line.rfind("206 ", 0) == 0 && p != std::string::npos)
                names.push_back(line.substr(p + 6, line.find(' ', p + 6) - p - 6));
        }
        return names;
    }

    // The server's request lines reach the test through a pipe a little after the server
    // acted on them: wait until the expected number has been read, then compare.
    static std::vector<std::string> RequestsSeen(const TChildProcess& server, size_t expected) {
        server.WaitForLine("206 ", std::chrono::seconds(5), int(expected));
        return Requests(server);
    }

    static bool WaitForFile(const std::string& path, std::chrono::milliseconds timeout) {
        return WaitUntil([&] { return std::filesystem::exists(path); }, timeout,
                         std::chrono::milliseconds(20));
    }

    bool InstalledUnchanged() {
        return Root.Read("app/lib/data.bin") == "old data" &&
               std::filesystem::file_size(App + Browser) ==
                   std::filesystem::file_size("/bin/sleep") &&
               !std::filesystem::exists(App + "Skin") && !std::filesystem::exists(App + "ran.txt");
    }

    TTempDir Root;
    std::string App, Srv, Browser;
    uint16_t Port = 0;
};

} // namespace ovx::test
