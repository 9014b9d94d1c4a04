// The real ovx-testserver's start-up checks: a key file it makes, addresses and log files it is
// given.
#include "UpdateFixture.h"
#include "updater/UpdateSignature.h"

#include <sys/stat.h>

using namespace ovx;
using namespace ovx::test;
using namespace std::chrono_literals;

namespace {

// The caller picks the stream to capture: stdout for the printed public key, stderr for the
// start-up error messages. The empty map adds no environment variables.
std::unique_ptr<TChildProcess> RunServer(const std::vector<std::string>& args,
                                         TChildProcess::TOutput output) {
    return std::make_unique<TChildProcess>(ToolPath("OVX_TOOLS_DIR", "ovx-testserver"), args,
                                           std::map<std::string, std::string>{}, output);
}

// A file that cannot be examined gives 0, so a missing key file can't pass the comparison with
// 0600. The mask drops the file type bits.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

} // namespace

TEST(TestServerOptions, MakeKeyWritesANewOwnerOnlyFileOrFails) {
    TTempDir dir;
    const std::string fresh = dir / "fresh.key";
    auto made = RunServer({"--make-key", fresh}, TChildProcess::TOutput::Stdout);
    ASSERT_EQ(made->WaitForExit(10s), 0);
    // Exit alone does not mean the pipe has been drained, so the line count is taken after the
    // output has ended.
    ASSERT_TRUE(made->WaitForOutputEnd(5s));
    EXPECT_EQ(ModeOf(fresh), 0600u);
    const auto priv = ReadPrivateKeyFile(fresh);
    ASSERT_TRUE(priv);
    ASSERT_EQ(made->Lines().size(), 1u);
    EXPECT_EQ(Ed25519PublicKeyOf(*priv), made->Lines()[0]);

    // Into a missing folder: no public key without its private key.
    auto missing =
        RunServer({"--make-key", dir / "no/such/dir/k.key"}, TChildProcess::TOutput::Stdout);
    EXPECT_EQ(missing->WaitForExit(10s), 1);
    ASSERT_TRUE(missing->WaitForOutputEnd(5s));
    EXPECT_TRUE(missing->Lines().empty());

    // Over a world-readable file: refused, the file left as it was.
    const std::string existing = dir.Write("old.key", "not a key\n");
    ::chmod(existing.c_str(), 0644);
    auto over = RunServer({"--make-key", existing}, TChildProcess::TOutput::Stdout);
    EXPECT_EQ(over->WaitForExit(10s), 1);
    ASSERT_TRUE(over->WaitForOutputEnd(5s));
    EXPECT_TRUE(over->Lines().empty());
    EXPECT_EQ(dir.Read("old.key"), "not a key\n");
}

TEST(TestServerOptions, UnusableBindAddressOrSignInLogStopsTheStart) {
    TTempDir dir;
    // A free port keeps a port clash from being what stops the server; the row's own option has to
    // be the reason.
    const std::string port = std::to_string(FreeUdpPort());
    const std::vector<std::vector<std::string>> rows = {
        {"--bind", "notanip"},
        {"--bind", "999.1.1.1"},
        {"--bind", "127.0.0.1 "},
        {"--signin-port", "0", "--signin-log", dir / "nonexistent/x/log"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = {"--port", port};
        args.insert(args.end(), row.begin(), row.end());
        auto server = RunServer(args, TChildProcess::TOutput::Stderr);
        EXPECT_EQ(server->WaitForExit(10s), 2) << row[1];
        // The last two elements of a row are the option at fault and its value. With two elements
        // index 0 gives "--bind"; with four, index 2 gives "--signin-log", so the message must
        // name that option and not the valid "--signin-port".
        EXPECT_TRUE(server->WaitForLine("ovx-testserver: " + row[row.size() - 2], 5s)) << row[1];
    }
}
