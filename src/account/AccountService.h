#pragma once
// The browser's conversation with the update and account servers: name resolution, the
// version query, the automatic login from stored credentials, the answers, the stored login
// and the web sign-in. Everything runs on the loop thread; transport events hop onto it.
#include "account/AccountHost.h"
#include "account/AccountSettings.h"
#include "platform/MainLoop.h"
#include "transport/Un_PackProtocol.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ovx {

class TConfigIni;

// What the login window shows when it opens.
struct TLoginPrefill {
    std::string AccountText;  // decimal, or empty
    std::string PasswordHash; // the stored hash, or empty
    bool Remember = false;
};

// How a login the user started in the login window ended for the window.
enum class TWindowLogin {
    Answered,    // success or refusal: each goes its usual way
    NoAnswer,    // the server did not answer in time (or could not be reached)
    WrongAnswer, // the account server answered with something that is no login answer
};

class TAccountService {
public:
    TAccountService(TAccountSettings settings, TConfigIni& config, TMainLoop& loop,
                    IAccountLink& link, IAccountHost& host);
    ~TAccountService();
    TAccountService(const TAccountService&) = delete;
    TAccountService& operator=(const TAccountService&) = delete;

    // Starts the chain: resolve the update server, send 212, 500 ms later resolve the
    // account server, 1000 ms later log in from the stored credentials when allowed.
    // Does nothing without an Internet connection.
    void Start();

    // Transport events; callable from any thread.
    void OnProcessStream(const TIpKey& from, const uint8_t* data, size_t size);
    void DoSendTimeOut(const uint8_t* data, size_t size, const std::string& ip, uint16_t port);

    // Loop thread only from here on.
    void CaptureSystemInforAndSend();
    TLoginPrefill LoginPrefill() const;
    // The login window's send: remember is the check box; newHash is empty when the
    // password field still holds the stored hash untouched.
    void LoginFromWindow(uint32_t attemptedNumber, const std::string& newHash, bool remember);
    // The login window's watch over the login it sends next: told once how it ended. The
    // automatic login at start has no watcher and stays silent.
    void WatchWindowLogin(std::function<void(TWindowLogin)> watcher);
    // How long the window waits for the account server.
    static constexpr uint32_t kWindowLoginWaitMs = 10000;
    // "AutoLogin" written at once; false when the file could not be written.
    bool SetAutoLogin(bool value);
    // Empties "DefaultUser" and forgets who is logged in or was tried.
    void ClearStoredUser();
    // The notice's link: start the program folder's updater and end the browser.
    void RunUpdater();
    // Posts message 1031 (other parts call this when a login is needed).
    void PostOpenLogin();

    // Any thread.
    uint32_t AccountNumber() const { return FAccountNumber.load(); }
    // Loop thread.
    uint32_t AttemptedAccountNumber() const { return FAttempted; }
    uint32_t StoredAccountNumber() const { return FStored; }
    bool AutoLogin() const { return FAutoLogin; }
    const std::string& UpdateServerAddress() const { return FUpdateAddress; }
    const std::string& AccountServerAddress() const { return FCertAddress; }
    std::string SignInURL() const;
    // The text shown for a refusal.
    static std::string RefusalText(std::optional<uint16_t> reason);

private:
    void Resolve(const std::string& host, bool updateServer);
    void HostResolved(bool updateServer, const std::string& address);
    void Timer1Timer();
    void ProcessAnswer(const TIpKey& from, const std::vector<uint8_t>& data);
    void LoginSucceeded(uint32_t accountNumber);
    void LoginRefused(std::optional<uint16_t> reason);
    void EndWindowLogin(TWindowLogin outcome);
    // Runs fn on the loop thread unless the service is gone by then.
    void PostSafe(std::function<void()> fn);
    static std::optional<TIpKey> KeyOf(const std::string& address, uint16_t port);

    TAccountSettings FSettings;
    TConfigIni& FConfig;
    TMainLoop& FLoop;
    IAccountLink& FLink;
    IAccountHost& FHost;

    std::atomic<uint32_t> FAccountNumber{0};
    uint32_t FAttempted = 0;
    uint32_t FStored = 0;
    std::string FPasswordHash;
    bool FAutoLogin = false;
    std::string FUpdateAddress;
    std::string FCertAddress;
    std::optional<TTimerId> FTimer1;
    std::optional<TTimerId> FTimer2;
    std::function<void(TWindowLogin)> FWindowWatcher;
    bool FWindowWaiting = false;
    std::optional<TTimerId> FWindowWait;

    std::mutex FThreadsLock;
    std::vector<std::thread> FThreads;
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

} // namespace ovx
