// A login through the real account chain against ovx-testserver on 127.0.0.1: the status row
// then shows who is logged in.
#include "MenuFixture.h"
#include "account/AccountService.h"
#include "common/LoopbackUdp.h"
#include "platform/System.h"

#include <QLabel>
#include <QProcess>

namespace ovx {
namespace {

using test::WaitFor;

// MD5 of "secret" in the hex the login window sends.
constexpr char kHash[] = "5EBE2294ECD0E0F08EAB7690D2A6EE69";

// The test runs the server as a child process beside the browser and tells both the same port, so
// the whole login stays on 127.0.0.1. StartServer() must come before the settings are written,
// because the sign-in port is known only from its answer.
class LoginStatusTest : public test::MenuFixture {
protected:
    // The fixture goes down while the server still answers; only then is the server asked to end,
    // with up to five seconds to do so.
    void TearDown() override {
        MenuFixture::TearDown();
        Server.terminate();
        Server.waitForFinished(5000);
    }
    // The server's port of its web sign-in page, from what it prints.
    int StartServer(uint16_t port) {
        Server.start(qEnvironmentVariable("OVX_TOOLS_DIR") + "/ovx-testserver",
                     {"--port", QString::number(port), "--update-flag", "0", "--account-number",
                      "10086", "--password-hash", kHash, "--signin-port", "0", "--signin-log",
                      QString::fromStdString(Dir + "signin.log")});
        // The output can arrive in pieces, so it is gathered until both marks are in it; the
        // sign-in port was passed as 0 and has to be read back.
        QString out;
        WaitFor([&] {
            Server.waitForReadyRead(10);
            out += QString::fromUtf8(Server.readAll());
            return out.contains("listening") && out.contains("sign-in page on 127.0.0.1:");
        });
        const int at = out.indexOf("sign-in page on 127.0.0.1:");
        return at < 0 ? 0 : out.mid(at + 26).section('\n', 0, 0).trimmed().toInt();
    }
    QProcess Server;
};

TEST_F(LoginStatusTest, ASuccessfulLoginShowsTheAccountInTheStatusRow) {
    if (!InternetConnected()) GTEST_SKIP() << "the account chain starts only with a network";
    const uint16_t port = test::FreeUdpPort();
    ASSERT_NE(port, 0);
    const int signIn = StartServer(port);
    ASSERT_GT(signIn, 0);
    const std::string p = std::to_string(port);
    // Both port settings name the one server, and the file is complete before Make() starts the
    // window on it.
    WriteFile("Config.ini", "[Setting]\nDirCloseForm=0\nFormHeight=700\nFormWidth=1000\n"
                            "[Config]\nCertIP=127.0.0.1\nCertPort=" +
                                p + "\n[UpdateConfig]\nIP=127.0.0.1\nPort=" + p +
                                "\nVersion=1\n[Deployment]\nSiteURL=http://127.0.0.1:" +
                                std::to_string(signIn) + "\n");
    Make();
    ASSERT_TRUE(WaitFor(
        [&] { return Account->Service() && !Account->Service()->AccountServerAddress().empty(); },
        20000))
        << "the version query and the account server's name";
    EXPECT_EQ(Win->findChild<QLabel*>("lbLoggedIn"), nullptr) << "nobody yet";
    // The number and the hash are the ones the server was started with.
    Account->Service()->LoginFromWindow(10086, kHash, false);
    QLabel* user = nullptr;
    EXPECT_TRUE(WaitFor([&] {
        user = Win->findChild<QLabel*>("lbLoggedIn");
        return user && user->isVisible();
    }));
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->text().contains("10086")) << user->text().toStdString();
}

} // namespace
} // namespace ovx
