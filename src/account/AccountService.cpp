#include "account/AccountService.h"

#include "account/AccountCrypto.h"
#include "account/AccountMessages.h"
#include "account/StoredCredentials.h"
#include "config/AppConfig.h"
#include "platform/System.h"
#include "platform/Trace.h"
#include "transport/Un_SessionID.h"

#include <cctype>

namespace ovx {
namespace {

constexpr uint32_t kTimer1Interval = 1000;
constexpr uint32_t kTimer2Interval = 500;

// Blanks and control characters off both ends, as the sign-in page expects.
std::string TrimControl(std::string_view text) {
    size_t b = 0;
    size_t e = text.size();
    // The cast keeps bytes from 0x80 up, parts of UTF-8 characters, above the blank; as signed
    // char they would be negative and be cut off.
    while (b < e && uint8_t(text[b]) <= ' ')
        ++b;
    while (e > b && uint8_t(text[e - 1]) <= ' ')
        --e;
    return std::string(text.substr(b, e - b));
}

} // namespace

TAccountService::TAccountService(TAccountSettings settings, TConfigIni& config, TMainLoop& loop,
                                 IAccountLink& link, IAccountHost& host)
    : FSettings(std::move(settings)), FConfig(config), FLoop(loop), FLink(link), FHost(host) {
    FAutoLogin = FSettings.AutoLogin;
    // Until a resolution hands back an address, the configured texts are used as they are.
    FUpdateAddress = FSettings.UpdateHost;
    FCertAddress = FSettings.CertHost;
}

TAccountService::~TAccountService() {
    FAlive.reset();
    if (FTimer1) FLoop.StopTimer(*FTimer1);
    if (FTimer2) FLoop.StopTimer(*FTimer2);
    if (FWindowWait) FLoop.StopTimer(*FWindowWait);
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(FThreadsLock);
        threads.swap(FThreads);
    }
    for (auto& t : threads)
        if (t.joinable()) t.join();
}

// The queued call holds only a weak reference and skips fn once the service is gone. The reference
// is not held while fn runs, so the service must be destroyed on the loop thread.
void TAccountService::PostSafe(std::function<void()> fn) {
    std::weak_ptr<int> alive = FAlive;
    FLoop.Post([alive, fn = std::move(fn)] {
        if (alive.lock()) fn();
    });
}

void TAccountService::Start() {
    if (!FSettings.InternetConnected) return;
    Resolve(FSettings.UpdateHost, true);
}

// An empty host stays empty. A failed look-up, or a result that doesn't begin with a digit, is
// replaced by FallbackAddress.
void TAccountService::Resolve(const std::string& host, bool updateServer) {
    std::lock_guard lock(FThreadsLock);
    FThreads.emplace_back([this, host, updateServer] {
        std::string address = host;
        if (!host.empty()) {
            std::string text;
            if (HostToIp(host, text) && !text.empty() && std::isdigit(uint8_t(text[0])))
                address = text;
            else
                address = FSettings.FallbackAddress;
        }
        PostSafe([this, updateServer, address] { HostResolved(updateServer, address); });
    });
}

void TAccountService::HostResolved(bool updateServer, const std::string& address) {
    if (updateServer) {
        FUpdateAddress = address;
        FLink.SendSafePack(FUpdateAddress, FSettings.UpdatePort,
                           BuildVersionQuery(FSettings.Version));
        // Stopping itself makes the timer fire once; the account server is looked up only after
        // the version query was handed to the link.
        FTimer2 = FLoop.StartTimer(kTimer2Interval, [this] {
            if (FTimer2) FLoop.StopTimer(*FTimer2);
            FTimer2.reset();
            Resolve(FSettings.CertHost, false);
        });
    } else {
        FCertAddress = address;
        FTimer1 = FLoop.StartTimer(kTimer1Interval, [this] { Timer1Timer(); });
    }
}

void TAccountService::Timer1Timer() {
    if (FTimer1) FLoop.StopTimer(*FTimer1);
    FTimer1.reset();
    const std::string stored = FConfig.Ini().ReadString("Setting", "DefaultUser");
    // When the stored value can't be decoded, the fields keep what they had. Decoded values stay
    // even without automatic login, since LoginPrefill shows them.
    if (const auto login = DecodeDefaultUser(stored, FSettings.MachineId)) {
        FStored = login->AccountNumber;
        FPasswordHash = login->PasswordHash;
    }
    if (FAutoLogin && FStored != 0 && !FPasswordHash.empty()) CaptureSystemInforAndSend();
}

void TAccountService::CaptureSystemInforAndSend() {
    if (FPasswordHash.empty()) return;
    TLoginRecord r;
    r.SessionID = NewSessionID();
    // The number last tried in the login window wins over the stored one; 0 means none was tried.
    r.AccountNumber = FAttempted != 0 ? FAttempted : FStored;
    r.PasswordHash = FPasswordHash;
    r.MachineId = FSettings.MachineId;
    r.LocalIp = FirstLocalIPv4();
    r.Version = FSettings.Version;
    FLink.SendSafePack(FCertAddress, FSettings.CertPort, BuildLoginRecord(r));
}

std::optional<TIpKey> TAccountService::KeyOf(const std::string& address, uint16_t port) {
    uint32_t ip = 0;
    if (!TryStrToIp(address, ip)) return std::nullopt;
    return MakeIpKey(ip, port);
}

void TAccountService::OnProcessStream(const TIpKey& from, const uint8_t* data, size_t size) {
    // The data lives only during the event; the server addresses belong to the loop thread.
    std::vector<uint8_t> copy(data, data + size);
    PostSafe([this, from, copy = std::move(copy)] { ProcessAnswer(from, copy); });
}

void TAccountService::ProcessAnswer(const TIpKey& from, const std::vector<uint8_t>& data) {
    // A server whose address is not a dotted address was never sent to; nothing it could
    // answer is accepted.
    const TIpKey none{0xFFFFFFFF, 0};
    const TIpKey update = KeyOf(FUpdateAddress, FSettings.UpdatePort).value_or(none);
    const TIpKey account = KeyOf(FCertAddress, FSettings.CertPort).value_or(none);
    const TAccountAnswer a = ClassifyAnswer(from, data.data(), data.size(), update, account);
    if (from == account && FWindowWaiting)
        EndWindowLogin(a.Kind == TAccountAnswer::LoginSuccess ||
                               a.Kind == TAccountAnswer::LoginRefusal
                           ? TWindowLogin::Answered
                           : TWindowLogin::WrongAnswer);
    switch (a.Kind) {
    case TAccountAnswer::VersionReply:
        if (a.UpdateAvailable) {
            WriteLog("更新提示", "有新版本啦 Version=" + std::to_string(a.Version));
            FHost.ShowNotice("新版本通知", "OVX有新版本啦！", "立即更新", a.Text);
        } else {
            WriteLog("更新提示", "暂时没有新版本 Version=" + std::to_string(a.Version));
        }
        break;
    case TAccountAnswer::LoginSuccess:
        LoginSucceeded(a.AccountNumber);
        break;
    case TAccountAnswer::LoginRefusal:
        LoginRefused(a.Reason);
        break;
    case TAccountAnswer::Ignored:
        break;
    }
}

void TAccountService::LoginSucceeded(uint32_t accountNumber) {
    // Must be set before SignInURL, which reads it.
    FAccountNumber = accountNumber;
    const std::string value = EncodeDefaultUser(accountNumber, FPasswordHash, FSettings.MachineId);
    if (!FConfig.WriteDefaultUser(value))
        WriteLog("提示", "请将该程序安装在操作系统盘以外的盘上！");
    FHost.NavigateSignIn(SignInURL());
}

std::string TAccountService::SignInURL() const {
    // Account 42 with hash "AB" gives "42_AB"; ScrambleText turns it into hexadecimal digits,
    // which need no escaping in the address.
    const std::string text =
        std::to_string(FAccountNumber.load()) + "_" + TrimControl(FPasswordHash);
    // The sign-in page expects the value to begin with one blank.
    return FSettings.SiteURL + "/user/VXAutoLogin.asp?EncryptionStr=%20" +
           ScrambleText(text, FSettings.ScrambleKey);
}

std::string TAccountService::RefusalText(std::optional<uint16_t> reason) {
    if (reason && *reason == 0) return "Vorix用户名或密码错！";
    if (reason) return "Vorix登录失败（错误代码 " + std::to_string(*reason) + "）！";
    return "Vorix登录失败！";
}

void TAccountService::LoginRefused(std::optional<uint16_t> reason) {
    // The error box is modal; the login window opens after it as a separate message.
    FHost.ShowLoginError(RefusalText(reason), "登录失败");
    PostOpenLogin();
}

void TAccountService::PostOpenLogin() {
    PostSafe([this] { FHost.OpenLogin(); });
}

void TAccountService::DoSendTimeOut(const uint8_t* data, size_t size, const std::string& ip,
                                    uint16_t port) {
    if (data == nullptr || size <= 7) return;
    WriteLog("Orbivex ", "发送超时了");
    if (data[0] == CMD_LOGIN) PostSafe([this] { EndWindowLogin(TWindowLogin::NoAnswer); });
    if (data[0] != CMD_VERSIONQUERY)
        WriteLog("OVX.DoSendTimeOut", " CMD= " + std::to_string(data[0]) + ", IP=" + ip +
                                          ", Port=" + std::to_string(port));
}

TLoginPrefill TAccountService::LoginPrefill() const {
    TLoginPrefill p;
    const uint32_t account = AccountNumber();
    // Zero counts as no number: the attempted one comes first, then the logged-in one, then the
    // stored one. With 0, 0 and 1001 the window shows "1001".
    const uint32_t shown = FAttempted != 0 ? FAttempted : account != 0 ? account : FStored;
    if (shown != 0) p.AccountText = std::to_string(shown);
    p.PasswordHash = FPasswordHash;
    p.Remember = FAutoLogin;
    return p;
}

void TAccountService::LoginFromWindow(uint32_t attemptedNumber, const std::string& newHash,
                                      bool remember) {
    FAutoLogin = remember;
    FAttempted = attemptedNumber;
    if (!newHash.empty()) FPasswordHash = newHash;
    if (FWindowWatcher) {
        if (FWindowWait) FLoop.StopTimer(*FWindowWait);
        FWindowWaiting = true;
        FWindowWait = FLoop.StartTimer(kWindowLoginWaitMs,
                                       [this] { EndWindowLogin(TWindowLogin::NoAnswer); });
    }
    CaptureSystemInforAndSend();
}

void TAccountService::WatchWindowLogin(std::function<void(TWindowLogin)> watcher) {
    FWindowWatcher = std::move(watcher);
}

void TAccountService::EndWindowLogin(TWindowLogin outcome) {
    if (FWindowWait) FLoop.StopTimer(*FWindowWait);
    FWindowWait.reset();
    if (!FWindowWaiting) return;
    FWindowWaiting = false;
    if (auto watcher = std::move(FWindowWatcher)) watcher(outcome);
}

bool TAccountService::SetAutoLogin(bool value) {
    // The running value changes even when the write fails; the result reports only the write.
    FAutoLogin = value;
    return FConfig.WriteFlag("AutoLogin", value);
}

void TAccountService::ClearStoredUser() {
    FConfig.WriteDefaultUser("");
    FAccountNumber = 0;
    FAttempted = 0;
    // Forget the stored login as well, or the next login window would show it again.
    FStored = 0;
    FPasswordHash.clear();
}

void TAccountService::RunUpdater() {
    // ProgramDir must end with a separator, since the name is appended directly. The updater is
    // started first because Quit ends the process.
    StartDetached(FSettings.ProgramDir + "Upkeeper", {}, FSettings.ProgramDir);
    FHost.Quit();
}

} // namespace ovx
