#include "account/AccountCrypto.h"
#include "account/AccountMessages.h"
#include "account/AccountService.h"
#include "account/StoredCredentials.h"
#include "common/TempDir.h"
#include "config/AppConfig.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <sys/stat.h>
#include <thread>

namespace ovx {
namespace {

using namespace std::chrono_literals;

struct TSent {
    std::string ip;
    uint16_t port;
    std::vector<uint8_t> data;
};

class TRecorder : public IAccountLink, public IAccountHost {
public:
    void SendSafePack(const std::string& ip, uint16_t port,
                      const std::vector<uint8_t>& data) override {
        Record("send", [&] { Sent.push_back({ip, port, data}); });
    }
    void ShowNotice(const std::string& title, const std::string& text, const std::string& link,
                    const std::string& message) override {
        Record("notice",
               [&] { Notices.push_back(title + "|" + text + "|" + link + "|" + message); });
    }
    void OpenLogin() override {
        Record("login", [] {});
    }
    void ShowLoginError(const std::string& text, const std::string& caption) override {
        Record("error", [&] { Errors.push_back(caption + "|" + text); });
    }
    void NavigateSignIn(const std::string& url) override {
        Record("navigate", [&] { Urls.push_back(url); });
    }
    void Quit() override {
        Record("quit", [] {});
    }

    // Waits until `count` events of this kind have happened.
    bool WaitFor(const std::string& kind, size_t count, std::chrono::milliseconds limit = 5s) {
        // The count covers the recorder's whole life, so events that came before the call satisfy
        // it at once. The result is false if the limit passes first.
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, limit, [&] {
            return size_t(std::count(Events.begin(), Events.end(), kind)) >= count;
        });
    }
    std::vector<std::string> EventsCopy() {
        // Working on a copy keeps a test's iterators valid even if another event is appended
        // meanwhile.
        std::lock_guard lock(FLock);
        return Events;
    }

    std::vector<TSent> Sent;
    std::vector<std::string> Notices, Errors, Urls, Events;

private:
    // The callback runs with FLock held, so it must not call Record, WaitFor or EventsCopy, which
    // would lock the same non-recursive mutex again.
    template <class F> void Record(const std::string& kind, F f) {
        std::lock_guard lock(FLock);
        f();
        Events.push_back(kind);
        FChanged.notify_all();
    }
    std::mutex FLock;
    std::condition_variable FChanged;
};

// Stored credentials are tied to a machine id. Settings gives the service this one, so values
// encoded with it can be read back.
constexpr const char* kMachine = "BFEBFBFF-00000000-00000001-000906EA";
// 0x7F000001 is 127.0.0.1. Settings leaves the ports at their defaults, and the start-up test sees
// the query go to 9002 and the login to 9007.
const TIpKey kUpdate = MakeIpKey(0x7F000001, 9002);
const TIpKey kAccount = MakeIpKey(0x7F000001, 9007);

class AccountServiceTest : public ::testing::Test {
protected:
    // Returned by value, so a test can change single entries before handing the settings to Make.
    TAccountSettings Settings() {
        TAccountSettings s;
        s.UpdateHost = "127.0.0.1";
        s.CertHost = "127.0.0.1";
        s.Version = 5;
        s.SiteURL = "https://www.orbivex.example";
        s.ScrambleKey = std::string(DefaultScrambleKey);
        s.MachineId = kMachine;
        s.ProgramDir = Dir.Path() + "/";
        return s;
    }
    void Make(TAccountSettings s) {
        // The recorder is passed twice, once as the link and once as the host.
        Service = std::make_unique<TAccountService>(std::move(s), Config, Loop, Rec, Rec);
    }
    // The tests read results directly after this call, so they rely on the function having
    // finished when it returns.
    void OnLoop(std::function<void()> fn) { Loop.RunSync(std::move(fn)); }
    void Answer(const TIpKey& from, const std::vector<uint8_t>& data) {
        Service->OnProcessStream(from, data.data(), data.size());
        // The empty call is a barrier: work the answer queued on the loop before it is done when
        // Answer returns.
        OnLoop([] {});
    }
    void TearDown() override {
        // Destroying the service on the loop keeps its destructor from overlapping a callback that
        // runs there.
        if (Service) OnLoop([this] { Service.reset(); });
    }

    // The order matters: Config needs the path of Dir, and members are destroyed in reverse, so
    // the service goes before the recorder, loop and configuration it was built on.
    test::TTempDir Dir;
    TConfigIni Config{Dir / "Config.ini"};
    TThreadMainLoop Loop;
    TRecorder Rec;
    std::unique_ptr<TAccountService> Service;
};

TEST_F(AccountServiceTest, StartupChainLogsInFromStoredCredentials) {
    const std::string hash = PasswordHash("secret");
    // The credentials must be in the file before the service starts, since the automatic login
    // takes its number and hash from there.
    Config.WriteDefaultUser(EncodeDefaultUser(31337, hash, kMachine));
    auto s = Settings();
    s.AutoLogin = true;
    Make(s);
    // The clock starts before Start, so the measured time cannot come out shorter than the timers
    // took.
    const auto start = std::chrono::steady_clock::now();
    OnLoop([&] { Service->Start(); });
    ASSERT_TRUE(Rec.WaitFor("send", 2, 5s));
    // The two timers add up to 1500 ms, and the bound of 1400 ms leaves a margin of 100 ms.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // 212 at once, the login after Timer2 (500 ms) and Timer1 (1000 ms).
    EXPECT_GE(elapsed, 1400ms);
    ASSERT_EQ(Rec.Sent.size(), 2u);
    EXPECT_EQ(Rec.Sent[0].data.size(), VersionQuerySize);
    EXPECT_EQ(Rec.Sent[0].port, 9002);
    // The version is a little-endian 32-bit value at offset 8, the place where a login record
    // carries its account number.
    EXPECT_EQ(GetLe32(&Rec.Sent[0].data[8]), 5u);
    const auto login = ParseLoginRecord(Rec.Sent[1].data.data(), Rec.Sent[1].data.size());
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(Rec.Sent[1].ip, "127.0.0.1");
    EXPECT_EQ(Rec.Sent[1].port, 9007);
    EXPECT_EQ(login->AccountNumber, 31337u);
    EXPECT_EQ(login->PasswordHash, hash);
    EXPECT_EQ(login->MachineId, kMachine);
    EXPECT_EQ(login->Version, 5);
}

// "Version" may hold more than the installed 16-bit word (the updater writes what the update
// description says): the query carries its low 16 bits, as the updater's own does.
TEST_F(AccountServiceTest, VersionQueryCarriesTheLow16BitsOfTheStoredVersion) {
    Config.Ini().WriteString("UpdateConfig", "Version", "70000"); // 0x11170
    auto s = Settings();
    // Just the version is taken from the loaded settings, so the addresses stay on loopback.
    s.Version = TAccountSettings::Load(Config).Version;
    Make(s);
    OnLoop([&] { Service->Start(); });
    ASSERT_TRUE(Rec.WaitFor("send", 1, 5s));
    ASSERT_EQ(Rec.Sent[0].data.size(), VersionQuerySize);
    EXPECT_EQ(GetLe32(&Rec.Sent[0].data[8]), 0x1170u);
}

TEST_F(AccountServiceTest, NoAutomaticLoginWhenNotAllowedOrFromAnotherMachine) {
    struct {
        const char* name;
        bool autoLogin;
        std::string machineOfValue;
        bool connected;
        // One packet is the version query alone and a login would make it two. Without a
        // connection not even the query goes out.
        size_t sends;
    } rows[] = {
        {"auto-login off", false, kMachine, true, 1},
        {"copied from another machine", true, "00000000-00000000-00000000-00000000", true, 1},
        {"no Internet connection", true, kMachine, false, 0},
    };
    for (const auto& row : rows) {
        // Each row has its own recorder and service, so its count starts at zero. The
        // configuration file is shared and gets a new stored user every time.
        TRecorder rec;
        Config.WriteDefaultUser(EncodeDefaultUser(7, PasswordHash("x"), row.machineOfValue));
        auto s = Settings();
        s.AutoLogin = row.autoLogin;
        s.InternetConnected = row.connected;
        auto service = std::make_unique<TAccountService>(s, Config, Loop, rec, rec);
        OnLoop([&] { service->Start(); });
        // An absent login gives nothing to wait for, so the test sleeps past the 1500 ms of both
        // timers.
        std::this_thread::sleep_for(1800ms);
        OnLoop([&] {
            EXPECT_EQ(rec.Sent.size(), row.sends) << row.name;
            // Switching auto-login off still leaves the stored number readable as 7. A value from
            // another machine, or a missing connection, gives 0.
            EXPECT_EQ(service->StoredAccountNumber(),
                      row.machineOfValue == kMachine && row.connected ? 7u : 0u)
                << row.name;
            // The service has to go before the row's recorder, which leaves scope at the end of
            // the iteration.
            service.reset();
        });
    }
}

TEST_F(AccountServiceTest, SuccessStoresCredentialsAndSignsIn) {
    Make(Settings());
    const std::string hash = PasswordHash("pw");
    // Capture begins before the login, so the check at the end covers the lines traced by both the
    // login and its answer.
    TTraceCapture trace;
    OnLoop([&] { Service->LoginFromWindow(4242, hash, true); });
    ASSERT_EQ(Rec.Sent.size(), 1u);
    EXPECT_EQ(GetLe32(&Rec.Sent[0].data[8]), 4242u);

    // The answer carries 99 while 4242 was tried, which proves that the number used from here on
    // comes from the server.
    Answer(kAccount, BuildLoginSuccess(99));
    ASSERT_EQ(Rec.Urls.size(), 1u);
    EXPECT_EQ(Service->AccountNumber(), 99u);
    const std::string prefix = "https://www.orbivex.example/user/VXAutoLogin.asp?EncryptionStr=%20";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    ASSERT_EQ(Rec.Urls[0].rfind(prefix, 0), 0u) << Rec.Urls[0];
    // The scrambled text is the number, an underscore and the hash, here "99_" followed by the
    // hash.
    EXPECT_EQ(UnscrambleText(Rec.Urls[0].substr(prefix.size()), DefaultScrambleKey), "99_" + hash);

    const auto stored =
        DecodeDefaultUser(Config.Ini().ReadString("Setting", "DefaultUser"), kMachine);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->AccountNumber, 99u);
    EXPECT_EQ(stored->PasswordHash, hash);
    struct stat st {};
    ASSERT_EQ(stat((Dir / "Config.ini").c_str(), &st), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner alone,
    // because the file now holds the hash.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Neither the hash nor the sign-in address may reach the trace, since that address carries the
    // hash in scrambled form.
    for (const auto& line : trace.Lines()) {
        EXPECT_EQ(line.find(hash), std::string::npos) << line;
        EXPECT_EQ(line.find("VXAutoLogin"), std::string::npos) << line;
    }
}

TEST_F(AccountServiceTest, ScrambleKeyAndSiteComeFromSettings) {
    auto s = Settings();
    s.SiteURL = "http://127.0.0.1:8080";
    // With a key other than the default, a service that ignored the setting would produce text
    // that does not unscramble below.
    s.ScrambleKey = "OtherKey";
    Make(s);
    OnLoop([&] { Service->LoginFromWindow(1, PasswordHash("a"), false); });
    Answer(kAccount, BuildLoginSuccess(1));
    ASSERT_EQ(Rec.Urls.size(), 1u);
    const std::string prefix = "http://127.0.0.1:8080/user/VXAutoLogin.asp?EncryptionStr=%20";
    ASSERT_EQ(Rec.Urls[0].rfind(prefix, 0), 0u);
    EXPECT_EQ(UnscrambleText(Rec.Urls[0].substr(prefix.size()), "OtherKey"),
              "1_" + PasswordHash("a"));
}

TEST_F(AccountServiceTest, RefusalShowsErrorThenReopensLoginWithTheNumberTried) {
    // Three numbers keep the sources apart: 555 is stored, 4242 is logged in and 777 is refused.
    // The prefill must show the last one.
    Config.WriteDefaultUser(EncodeDefaultUser(555, PasswordHash("old"), kMachine));
    Make(Settings());
    OnLoop([&] { Service->LoginFromWindow(4242, PasswordHash("pw"), false); });
    Answer(kAccount, BuildLoginSuccess(4242));
    OnLoop([&] { Service->LoginFromWindow(777, PasswordHash("wrong"), false); });
    Answer(kAccount, BuildLoginRefusal(0));
    ASSERT_TRUE(Rec.WaitFor("login", 1));
    const auto events = Rec.EventsCopy();
    // The error box comes first, the login window after it.
    const auto error = std::find(events.begin(), events.end(), "error");
    ASSERT_NE(error, events.end());
    // Both positions are distances from the start of the list, so the smaller one happened first.
    EXPECT_LT(error - events.begin(),
              std::find(events.begin(), events.end(), "login") - events.begin());
    EXPECT_EQ(Rec.Errors.at(0), "登录失败|Vorix用户名或密码错！");
    OnLoop([&] {
        EXPECT_EQ(Service->AccountNumber(), 4242u); // still logged in as before
        const auto prefill = Service->LoginPrefill();
        EXPECT_EQ(prefill.AccountText, "777");
        EXPECT_EQ(prefill.PasswordHash, PasswordHash("wrong"));
    });
    EXPECT_EQ(TAccountService::RefusalText(uint16_t(3)).find("3") != std::string::npos, true);
}

TEST_F(AccountServiceTest, IgnoresAnswersFromElsewhereOrTooShort) {
    Make(Settings());
    OnLoop([&] { Service->LoginFromWindow(1, PasswordHash("a"), false); });
    // Four answers follow, each wrong in one way: another address, another port, only 7 bytes, and
    // a kind of reply that does not belong to the account port.
    auto ok = BuildLoginSuccess(9);
    Answer(MakeIpKey(0x7F000002, 9007), ok);
    Answer(MakeIpKey(0x7F000001, 9008), ok);
    ok.resize(7);
    Answer(kAccount, ok);
    Answer(kAccount, BuildVersionReply(3, true)); // a version reply from the account port
    OnLoop([&] {
        // Zero means that nobody is logged in.
        EXPECT_EQ(Service->AccountNumber(), 0u);
        EXPECT_TRUE(Rec.Urls.empty());
        EXPECT_TRUE(Rec.Notices.empty());
    });
}

TEST_F(AccountServiceTest, VersionReplyPostsNoticeOnlyWithFlagOne) {
    Make(Settings());
    TTraceCapture trace;
    auto flag2 = BuildVersionReply(8, false);
    flag2[526] = 2;
    Answer(kUpdate, flag2);
    EXPECT_TRUE(trace.Contains("更新提示:暂时没有新版本 Version=8"));
    Answer(kUpdate, BuildVersionReply(9, true, "2.1：新的图形编辑器"));
    EXPECT_TRUE(trace.Contains("更新提示:有新版本啦 Version=9"));
    OnLoop([&] {
        ASSERT_EQ(Rec.Notices.size(), 1u);
        // The server's own words come with the notice.
        EXPECT_EQ(Rec.Notices[0], "新版本通知|OVX有新版本啦！|立即更新|2.1：新的图形编辑器");
    });
}

TEST_F(AccountServiceTest, ClearingTheStoredUserForgetsEverything) {
    Config.WriteDefaultUser(EncodeDefaultUser(555, PasswordHash("old"), kMachine));
    Make(Settings());
    // After this login the account is known from the file, from the last attempt and from the
    // session, and clearing has to empty all three.
    OnLoop([&] { Service->LoginFromWindow(555, PasswordHash("old"), true); });
    Answer(kAccount, BuildLoginSuccess(555));
    OnLoop([&] {
        // Set before clearing so that the last check can show the auto-login choice outlives the
        // stored user.
        EXPECT_TRUE(Service->SetAutoLogin(true));
        Service->ClearStoredUser();
        EXPECT_EQ(Service->AccountNumber(), 0u);
        const auto prefill = Service->LoginPrefill();
        EXPECT_EQ(prefill.AccountText, "");
        EXPECT_EQ(prefill.PasswordHash, "");
        EXPECT_TRUE(prefill.Remember);
        // Nothing to send without a hash.
        const size_t before = Rec.Sent.size();
        Service->CaptureSystemInforAndSend();
        EXPECT_EQ(Rec.Sent.size(), before);
    });
    EXPECT_EQ(Config.Ini().ReadString("Setting", "DefaultUser"), "");
    EXPECT_EQ(Config.Ini().ReadString("Setting", "AutoLogin"), "1");
}

TEST_F(AccountServiceTest, SendTimeOutTraces) {
    Make(Settings());
    TTraceCapture trace;
    const auto query = BuildVersionQuery(1);
    // An empty record is enough here, because the trace expected below names the command and the
    // address, not the login data.
    const auto login = BuildLoginRecord({});
    // Seven bytes are too short to be treated as a packet, so nothing is traced.
    Service->DoSendTimeOut(query.data(), 7, "1.2.3.4", 9);
    EXPECT_TRUE(trace.Lines().empty());
    Service->DoSendTimeOut(query.data(), query.size(), "1.2.3.4", 9002);
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"Orbivex :发送超时了"});
    // Without this the line from the version query would still be in the list compared next.
    trace.Clear();
    Service->DoSendTimeOut(login.data(), login.size(), "1.2.3.4", 9007);
    EXPECT_EQ(trace.Lines(),
              (std::vector<std::string>{"Orbivex :发送超时了",
                                        "OVX.DoSendTimeOut: CMD= 213, IP=1.2.3.4, Port=9007"}));
}

TEST_F(AccountServiceTest, RunUpdaterStartsTheProgramFolderUpdaterAndQuits) {
    // A stand-in updater that leaves a mark.
    const std::string mark = Dir / "started";
    Dir.Write("Upkeeper", "#!/bin/sh\ntouch '" + mark + "'\n");
    // The script can be started as a program only with its execute bit set.
    chmod((Dir / "Upkeeper").c_str(), 0755);
    Make(Settings());
    OnLoop([&] { Service->RunUpdater(); });
    EXPECT_TRUE(Rec.WaitFor("quit", 1));
    // The updater is a process of its own and may leave its mark after the quit event, so it gets
    // up to 100 times 20 ms, about two seconds.
    for (int i = 0; i < 100 && !std::filesystem::exists(mark); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(std::filesystem::exists(mark));
}

} // namespace
} // namespace ovx
