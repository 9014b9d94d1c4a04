// The account services in this process, on a real file-transfer service, against the real
// ovx-testserver on 127.0.0.1; the web sign-in loads in a real web engine page.
#include "Fixture.h"
#include "account/AccountCrypto.h"
#include "account/AccountMessages.h"
#include "account/StoredCredentials.h"
#include "account/SuperUDPLink.h"
#include "account/ui/AccountWindows.h"
#include "account/ui/LoginForm.h"
#include "account/ui/MsgHintForm.h"
#include "account/ui/PasswordEdit.h"
#include "common/LoopbackUdp.h"
#include "filetransfer/Un_SuperUDP.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ovx {
namespace {

// The test server as a child process; its printed lines are collected.
class TServerProcess {
public:
    // Starting does not wait for the server to be ready; StartServer does that by waiting for its
    // "listening" line.
    explicit TServerProcess(QStringList args) {
        const QString tools = qEnvironmentVariable("OVX_TOOLS_DIR");
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(tools + "/ovx-testserver", args);
    }
    ~TServerProcess() {
        FProcess.terminate();
        FProcess.waitForFinished(5000);
    }
    // Waits for a line containing `part`; returns it (empty on time-out).
    QString WaitForLine(const QString& part, int limitMs = 10000) {
        // Lines are kept from the start of the process, so one printed before this call is found
        // in the first round.
        QString found;
        test::ProcessUntil(
            [&] {
                Collect();
                for (const QString& line : FLines)
                    if (line.contains(part)) {
                        found = line;
                        return true;
                    }
                return false;
            },
            limitMs);
        return found;
    }
    // A single look without waiting, meant for checking that something has not been printed. The
    // caller must first allow enough time for it to appear.
    bool HasLine(const QString& part) {
        Collect();
        for (const QString& line : FLines)
            if (line.contains(part)) return true;
        return false;
    }

private:
    void Collect() {
        // Waits no longer than 10 ms, so the polling in WaitForLine keeps returning to the event
        // loop. Unfinished lines remain buffered.
        FProcess.waitForReadyRead(10);
        while (FProcess.canReadLine())
            FLines << QString::fromUtf8(FProcess.readLine()).trimmed();
    }
    QProcess FProcess;
    QStringList FLines;
};

// Runs the browser's account side in this process and the server in another. The steps depend on
// each other: SetUp finds the UDP port, StartServer uses it and learns the HTTP port, and
// StartBrowserSide needs both for its settings.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Zero would mean that no port was found.
        Port = test::FreeUdpPort();
        ASSERT_NE(Port, 0);
        // The skin background of the notice and a stand-in updater that leaves a mark.
        QImage background(210, 120, QImage::Format_RGB32);
        background.fill(Qt::white);
        background.save(QString::fromStdString(Dir / "MsgHint.bmp"), "BMP");
        Dir.Write("Upkeeper", "#!/bin/sh\ntouch '" + (Dir / "updater-ran") + "'\n");
        chmod((Dir / "Upkeeper").c_str(), 0755);
    }

    void StartServer(const std::string& hash, int refuseReason = 0) {
        Server = std::make_unique<TServerProcess>(
            QStringList{"--port", QString::number(Port), "--version", "9", "--update-flag", "1",
                        "--account-number", "4242", "--password-hash", QString::fromStdString(hash),
                        "--refuse-reason", QString::number(refuseReason), "--signin-port", "0",
                        "--signin-log", QString::fromStdString(Dir / "signin.log")});
        ASSERT_FALSE(Server->WaitForLine("listening").isEmpty());
        const QString page = Server->WaitForLine("sign-in page on 127.0.0.1:");
        // Text that is not a port number converts to 0, which the next check catches.
        HttpPort = page.section(':', -1).toUShort();
        ASSERT_NE(HttpPort, 0);
    }

    // Builds from the socket upwards: link and windows exist before the service that uses them,
    // and both learn about the service before Start can cause any traffic.
    void StartBrowserSide(bool autoLogin) {
        UDP = std::make_unique<TSuperUDP>(&Loop);
        UDP->SetBindIP("127.0.0.1");
        UDP->SetActive(true);
        ASSERT_TRUE(UDP->Active());
        Link = std::make_unique<TSuperUDPAccountLink>(*UDP);
        TAccountWindows::TOptions o;
        o.SkinDir = [this] { return Dir.Path(); };
        // Keeps the address for the tests and also loads it, so that the request really reaches
        // the server's sign-in log.
        o.Navigate = [this](const std::string& url) {
            Navigated = url;
            Page.load(QUrl(QString::fromStdString(url)));
        };
        // Counted instead of carried out, since quitting would end the test process itself.
        o.Quit = [this] { ++Quits; };
        o.SiteURL = "http://127.0.0.1:" + std::to_string(HttpPort);
        Windows = std::make_unique<TAccountWindows>(o);
        // The text is recorded in place of a message box, which nobody would be there to close.
        Windows->ErrorBox = [this](const QString& text, const QString& caption) {
            Errors << caption + "|" + text;
        };
        Windows->OnLoginCreated = [this](TfrmLogin& login) {
            LoginShown << login.edtID->text();
            // The zero timer closes the dialog once events are processed again, after this handler
            // has returned. The number in its field has been recorded by then.
            QTimer::singleShot(0, &login, &QDialog::reject);
        };
        auto s = test::TestSettings(Dir.Path());
        // One server plays both the update and the account service, so the two ports are the same.
        s.UpdatePort = Port;
        s.CertPort = Port;
        s.Version = 3;
        s.AutoLogin = autoLogin;
        s.SiteURL = o.SiteURL;
        Service = std::make_unique<TAccountService>(s, Config, Loop, *Link, *Windows);
        Windows->SetService(Service.get());
        Link->Attach(*Service);
        Service->Start();
    }

    void TearDown() override {
        // Silencing the socket first means no packet can be delivered to a service that is already
        // gone. The pointer is still null if the test never got to StartBrowserSide.
        if (UDP) UDP->SetActive(false);
        Service.reset();
        UDP.reset();
    }

    std::string SignInLog() { return Dir.Read("signin.log"); }

    test::TTempDir Dir;
    TConfigIni Config{Dir / "Config.ini"};
    TQtMainLoop Loop;
    QWebEnginePage Page;
    uint16_t Port = 0;
    uint16_t HttpPort = 0;
    std::unique_ptr<TServerProcess> Server;
    std::unique_ptr<TSuperUDP> UDP;
    std::unique_ptr<TSuperUDPAccountLink> Link;
    std::unique_ptr<TAccountWindows> Windows;
    std::unique_ptr<TAccountService> Service;
    std::string Navigated;
    QStringList Errors, LoginShown;
    int Quits = 0;
};

TEST_F(EndToEnd, AutomaticLoginSignsInAndTheNoticeStartsTheUpdater) {
    const std::string hash = PasswordHash("correct horse");
    // Has to be stored before StartBrowserSide, whose last step starts the service. It is encoded
    // with the machine id that the decoding further down uses.
    Config.WriteDefaultUser(EncodeDefaultUser(4242, hash, test::kMachine));
    StartServer(hash);
    StartBrowserSide(true);

    // 212 → 211 with flag 1: the notice.
    ASSERT_FALSE(Server->WaitForLine("212 version query").isEmpty());
    // The notice arrives through the socket and the event loop, so the pointer stays null until
    // the reply has been handled.
    ASSERT_TRUE(test::ProcessUntil([&] { return Windows->LastNotice() != nullptr; }));
    EXPECT_EQ(Windows->LastNotice()->lbHint1->text(), "OVX有新版本啦！");

    // 213 carries the stored number and hash; 214 stores the login and signs in.
    const QString login = Server->WaitForLine("213 login from");
    EXPECT_TRUE(login.contains("number=4242")) << login.toStdString();
    EXPECT_TRUE(login.contains(QString::fromStdString("hash=" + hash))) << login.toStdString();
    ASSERT_TRUE(test::ProcessUntil([&] { return Service->AccountNumber() == 4242; }));
    // The account number is set before the page has loaded. The log fills only when the web
    // engine's request arrives, hence the longer limit.
    ASSERT_TRUE(test::ProcessUntil([&] { return !SignInLog().empty(); }, 30000));
    std::string target = SignInLog();
    target = target.substr(0, target.find('\n'));
    const std::string prefix = "/user/VXAutoLogin.asp?EncryptionStr=%20";
    ASSERT_EQ(target.rfind(prefix, 0), 0u) << target;
    EXPECT_EQ(UnscrambleText(target.substr(prefix.size()), DefaultScrambleKey), "4242_" + hash);

    const auto stored =
        DecodeDefaultUser(Config.Ini().ReadString("Setting", "DefaultUser"), test::kMachine);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->AccountNumber, 4242u);

    // The notice's link starts the program folder's updater and ends the browser.
    QTest::mouseClick(Windows->LastNotice()->lbName, Qt::LeftButton);
    // The click is handled before mouseClick returns, so the count needs no wait. The updater is a
    // separate process, and its mark does.
    EXPECT_EQ(Quits, 1);
    EXPECT_TRUE(test::ProcessUntil([&] { return std::filesystem::exists(Dir / "updater-ran"); }));
}

TEST_F(EndToEnd, RefusalShowsTheErrorAndReopensTheLoginWithTheNumberTried) {
    StartServer(PasswordHash("right"));
    // With auto-login off, the login from the window is the only one the server receives.
    StartBrowserSide(false);
    ASSERT_FALSE(Server->WaitForLine("212 version query").isEmpty());
    Service->LoginFromWindow(777, PasswordHash("wrong"), false);
    ASSERT_FALSE(Server->WaitForLine("reply 215 reason=0").isEmpty());
    // The login window opens after the error, so once its number is recorded the error text is
    // there as well.
    ASSERT_TRUE(test::ProcessUntil([&] { return !LoginShown.isEmpty(); }));
    EXPECT_EQ(Errors, QStringList{"登录失败|Vorix用户名或密码错！"});
    EXPECT_EQ(LoginShown, QStringList{"777"});
    EXPECT_EQ(Service->AccountNumber(), 0u);
    EXPECT_TRUE(Navigated.empty());
}

TEST_F(EndToEnd, IgnoresCopiedCredentialsAndAnswersFromElsewhere) {
    const std::string hash = PasswordHash("pw");
    // The value is encoded for a different machine id, so the service must treat it as if no user
    // were stored, even with auto-login on.
    Config.WriteDefaultUser(EncodeDefaultUser(4242, hash, "00000000-11111111-22222222-33333333"));
    StartServer(hash);
    StartBrowserSide(true);
    ASSERT_FALSE(Server->WaitForLine("212 version query").isEmpty());
    // A login success from another port of this machine, and a short one from the server's
    // port would both be wrong; the first is what a stranger can send.
    TSuperUDP stranger;
    stranger.SetBindIP("127.0.0.1");
    stranger.SetActive(true);
    const auto ok = BuildLoginSuccess(666);
    // The packet goes to the service's real port and has a valid form. Its address is even the
    // expected one, so the sending port alone gives it away.
    stranger.SendSafePack("127.0.0.1", UDP->port(), ok.data(), int(ok.size()));
    // The timers need 1500 ms together. Events are processed during the wait, so both the forged
    // answer and a wrongly started login would show up.
    QTest::qWait(2500); // past Timer2 and Timer1
    EXPECT_FALSE(Server->HasLine("213 login"));
    EXPECT_EQ(Service->AccountNumber(), 0u);
    // Neither 4242 from the file nor 666 from the packet may have been taken over.
    EXPECT_EQ(Service->StoredAccountNumber(), 0u);
    EXPECT_TRUE(Navigated.empty());
    stranger.SetActive(false);
}

// A stand-in account server on the fixture's port that answers logins with garbage or not at
// all (its transport still acknowledges them).
class TFaultyAccountServer {
public:
    explicit TFaultyAccountServer(uint16_t port) {
        FUDP.SetBindIP("127.0.0.1");
        FUDP.SetPort(port);
        FUDP.OnProcessStream = [this](TSuperUDP* udp, const TIpKey& from, const void* data,
                                      int size) {
            if (size <= 0 || static_cast<const uint8_t*>(data)[0] != CMD_LOGIN) return;
            ++Logins;
            if (!Garbage) return;
            const std::vector<uint8_t> junk(40, 0x7E);
            udp->SendSafePack(from, junk.data(), int(junk.size()));
        };
        FUDP.SetActive(true);
    }
    ~TFaultyAccountServer() { FUDP.SetActive(false); }
    bool Active() const { return FUDP.Active(); }
    std::atomic<bool> Garbage = false;
    std::atomic<int> Logins = 0;

private:
    TSuperUDP FUDP;
};

TEST_F(EndToEnd, AWindowLoginWithoutAProperAnswerSaysSoInTheWindow) {
    TFaultyAccountServer server(Port);
    ASSERT_TRUE(server.Active());
    StartBrowserSide(false);
    ASSERT_TRUE(test::ProcessUntil([&] { return !Service->AccountServerAddress().empty(); }));
    struct TCase {
        bool Garbage;
        const char* Text;
    };
    for (const TCase c : {TCase{true, "服务器的回答无法识别，登录没有完成。"},
                          TCase{false, "服务器没有响应，请稍后再试。"}}) {
        SCOPED_TRACE(c.Text);
        server.Garbage = c.Garbage;
        TfrmLogin form(*Service, "http://127.0.0.1");
        form.show();
        form.edtID->setText("4242");
        form.edtPass->SetText("pw");
        form.btnLoginClick();
        EXPECT_EQ(form.lbStatus->text(), QStringLiteral("正在登录…"));
        EXPECT_FALSE(form.btnLogin->isEnabled());
        EXPECT_TRUE(
            test::ProcessUntil([&] { return form.lbStatus->text() == QString::fromUtf8(c.Text); },
                               int(TAccountService::kWindowLoginWaitMs) + 5000))
            << form.lbStatus->text().toStdString();
        EXPECT_TRUE(form.isVisible()) << "the window stays for another try";
        const QString dir =
            qEnvironmentVariable("OVX_BUILD_DIR", QDir::tempPath()) + "/test-artifacts";
        QDir().mkpath(dir);
        form.grab().save(dir + (c.Garbage ? "/login-wrong-answer.png" : "/login-no-answer.png"));
        EXPECT_TRUE(form.btnLogin->isEnabled());
    }
    EXPECT_EQ(server.Logins, 2);
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_TRUE(LoginShown.isEmpty());
}

TEST_F(EndToEnd, TheAutomaticLoginStaysSilentOnAGarbageAnswer) {
    const std::string hash = PasswordHash("pw");
    Config.WriteDefaultUser(EncodeDefaultUser(4242, hash, test::kMachine));
    TFaultyAccountServer server(Port);
    server.Garbage = true;
    StartBrowserSide(true);
    ASSERT_TRUE(test::ProcessUntil([&] { return server.Logins == 1; }));
    QTest::qWait(1500);
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_TRUE(LoginShown.isEmpty());
    EXPECT_EQ(Service->AccountNumber(), 0u);
}

} // namespace
} // namespace ovx
