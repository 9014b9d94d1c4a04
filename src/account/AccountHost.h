#pragma once
// What the account services need from the program around them: a way to send safe packs and
// the window operations behind the messages 1030, 1031 and 1032 and the web sign-in. The
// browser's main window implements IAccountHost; tests implement both with recorders.
#include <cstdint>
#include <string>
#include <vector>

namespace ovx {

class IAccountLink {
public:
    virtual ~IAccountLink() = default;
    // One reliable stream message to ip:port. Addresses that are not dotted IPv4 are dropped.
    virtual void SendSafePack(const std::string& ip, uint16_t port,
                              const std::vector<uint8_t>& data) = 0;
};

// Every call arrives on the loop thread (the UI thread of the program).
class IAccountHost {
public:
    virtual ~IAccountHost() = default;
    // 1030: a newer version exists; show the notice with this title, text and link text, and
    // the update server's own message (empty when it sent none).
    virtual void ShowNotice(const std::string& title, const std::string& text,
                            const std::string& link, const std::string& message) = 0;
    // 1031: open the login window (modal); it reads its prefill from the service.
    virtual void OpenLogin() = 0;
    // 1032: the login was refused; an error box with this text and caption.
    virtual void ShowLoginError(const std::string& text, const std::string& caption) = 0;
    // Web sign-in: the hidden compatibility-engine page loads this address.
    virtual void NavigateSignIn(const std::string& url) = 0;
    // The updater has been started: end the process now, exit code 0, nothing saved.
    virtual void Quit() = 0;
};

} // namespace ovx
