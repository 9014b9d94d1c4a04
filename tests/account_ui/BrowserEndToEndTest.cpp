// The real Orbivex program (offscreen) against the real ovx-testserver: the automatic login
// from stored credentials and the web sign-in through the browser's hidden compatibility page.
#include "Fixture.h"
#include "account/AccountCrypto.h"
#include "account/StoredCredentials.h"
#include "platform/ProfileFile.h"
#include "platform/System.h"

#include <QProcess>
#include <QUdpSocket>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ovx {
namespace {

namespace fs = std::filesystem;

// Binding to port 0 lets the system choose a free port. The probe closes on return, which releases
// the number for the test server.
uint16_t FreeLoopbackUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// Waits at most 10 ms for output and appends complete lines to the list. An unfinished line stays
// in the process buffer until a later call.
QString ReadLines(QProcess& p, QStringList& lines) {
    p.waitForReadyRead(10);
    while (p.canReadLine())
        lines << QString::fromUtf8(p.readLine()).trimmed();
    return {};
}

TEST(BrowserEndToEnd, StoredCredentialsLogInAndTheHiddenPageSignsIn) {
    // Without a connected interface the service sends neither query nor login, so every wait below
    // would run out.
    if (!InternetConnected()) GTEST_SKIP() << "the start-up chain needs a connected interface";
    const std::string programFolder = qEnvironmentVariable("OVX_PROGRAM_DIR").toStdString();
    const std::string tools = qEnvironmentVariable("OVX_TOOLS_DIR").toStdString();
    ASSERT_TRUE(fs::exists(programFolder + "/Orbivex"));

    test::TTempDir dir;
    const std::string app = dir / "app";
    // The program gets a folder of its own under the temporary directory, so the settings and
    // credentials it writes stay out of the real program folder.
    fs::create_directories(app + "/Skins/Default");
    fs::copy_file(programFolder + "/Config.XML", app + "/Config.XML");
    fs::copy_file(programFolder + "/Skins/Default/MsgHint.bmp", app + "/Skins/Default/MsgHint.bmp");

    const uint16_t port = FreeLoopbackUdpPort();
    const std::string hash = PasswordHash("correct horse");
    QProcess server;
    // Standard output stays readable for the test, which follows the server through its printed
    // lines, while errors go to the console.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Flag 0 keeps the update notice away. Sign-in port 0 leaves the choice to the system, so the
    // port in use must be read from the output.
    server.start(QString::fromStdString(tools + "/ovx-testserver"),
                 {"--port", QString::number(port), "--version", "9", "--update-flag", "0",
                  "--account-number", "4242", "--password-hash", QString::fromStdString(hash),
                  "--signin-port", "0", "--signin-log",
                  QString::fromStdString(dir / "signin.log")});
    QStringList serverLines;
    // Searches everything printed so far, so a line that arrived during an earlier wait is still
    // found. The first match is returned, or an empty string.
    auto serverSaid = [&](const QString& part) {
        ReadLines(server, serverLines);
        for (const QString& line : serverLines)
            if (line.contains(part)) return line;
        return QString();
    };
    ASSERT_TRUE(
        test::ProcessUntil([&] { return !serverSaid("sign-in page on").isEmpty(); }, 10000));
    const QString httpPort = serverSaid("sign-in page on").section(':', -1);

    TProfileFile ini(app + "/Config.ini");
    ini.WriteString("Setting", "AutoLogin", "1");
    // The program works out the machine id itself, so the value must be encoded with this
    // computer's id and not with a fixed one.
    ini.WriteString("Setting", "DefaultUser",
                    EncodeDefaultUser(4242, hash, StableMachineId(MachineIdentifier())));
    // Account and update service both point at the one test server, which answers the two kinds of
    // request on the same port.
    ini.WriteString("Config", "CertIP", "127.0.0.1");
    ini.WriteInteger("Config", "CertPort", port);
    ini.WriteString("UpdateConfig", "IP", "127.0.0.1");
    ini.WriteInteger("UpdateConfig", "Port", port);
    ini.WriteInteger("UpdateConfig", "Version", 3);
    ini.WriteString("Deployment", "SiteURL", "http://127.0.0.1:" + httpPort.toStdString());
    // Deliberately readable by others, so that the 0600 found at the end must come from the
    // program's own write.
    chmod(ini.FileName().c_str(), 0644);

    QProcess browser;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The executable runs from its real folder, and this variable directs it to the prepared one
    // with the Config.ini written above.
    env.insert("ORBIVEX_PROGRAM_DIR", QString::fromStdString(app));
    // Placing the configuration home here keeps the user's profile out of the test and lets the
    // engine's files be searched afterwards.
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir / "config"));
    env.insert("XDG_DATA_HOME", QString::fromStdString(dir / "data"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    browser.setProcessEnvironment(env);
    browser.setWorkingDirectory(QString::fromStdString(app));
    browser.setProcessChannelMode(QProcess::ForwardedChannels);
    browser.start(QString::fromStdString(programFolder + "/Orbivex"), {"about:blank"});
    ASSERT_TRUE(browser.waitForStarted(10000));

    // 212 first, then the automatic login with the stored number and hash.
    EXPECT_TRUE(
        test::ProcessUntil([&] { return !serverSaid("212 version query").isEmpty(); }, 30000));
    ASSERT_TRUE(test::ProcessUntil([&] { return !serverSaid("213 login").isEmpty(); }, 30000));
    const QString login = serverSaid("213 login");
    EXPECT_TRUE(login.contains("number=4242")) << login.toStdString();
    EXPECT_TRUE(login.contains(QString::fromStdString("hash=" + hash))) << login.toStdString();

    // 214: the hidden page asks the site for the sign-in with the scrambled number and hash.
    auto signInLog = [&] { return dir.Read("signin.log"); };
    ASSERT_TRUE(test::ProcessUntil([&] { return !signInLog().empty(); }, 30000));
    std::string target = signInLog();
    // Only the first request counts. If the line has no end yet, find gives npos and substr keeps
    // the whole text.
    target = target.substr(0, target.find('\n'));
    const std::string prefix = "/user/VXAutoLogin.asp?EncryptionStr=%20";
    ASSERT_EQ(target.rfind(prefix, 0), 0u) << target;
    EXPECT_EQ(UnscrambleText(target.substr(prefix.size()), DefaultScrambleKey), "4242_" + hash);

    // That value is as good as the password: no file of the engine's profile may keep it (the
    // engine writes its cache entries within moments of a response).
    test::ProcessUntil([] { return false; }, 3000);
    const std::string scrambled = target.substr(prefix.size());
    // A missing folder makes the iterator throw, so the check cannot pass merely because there was
    // no profile to search.
    for (const auto& e : fs::recursive_directory_iterator(dir / "config")) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        // Cache files may hold arbitrary bytes, so each file is read whole in binary mode and
        // searched as raw data.
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes.find(scrambled), std::string::npos) << e.path();
    }

    // The credentials were written again, and the file is the owner's alone.
    struct stat st {};
    ASSERT_EQ(stat(ini.FileName().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto stored = DecodeDefaultUser(ini.ReadString("Setting", "DefaultUser"),
                                          StableMachineId(MachineIdentifier()));
    ASSERT_TRUE(stored.has_value()) << ini.ReadString("Setting", "DefaultUser");
    EXPECT_EQ(stored->AccountNumber, 4242u);

    browser.kill();
    // Waiting for both children, up to 5 s each, keeps them from using the temporary folder when
    // it is removed.
    browser.waitForFinished(5000);
    server.terminate();
    server.waitForFinished(5000);
}

} // namespace
} // namespace ovx
