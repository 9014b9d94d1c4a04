#pragma once
// A real account service on the Qt main loop, with the transport and host replaced by
// recorders, and a real "Config.ini" in a temporary folder.
#include "account/AccountService.h"
#include "common/QtWait.h"
#include "common/TempDir.h"
#include "config/AppConfig.h"
#include "platform/qt/QtMainLoop.h"

#include <memory>

namespace ovx::test {

struct TSentPack {
    std::string ip;
    uint16_t port;
    std::vector<uint8_t> data;
};

class TRecordingLink : public IAccountLink {
public:
    void SendSafePack(const std::string& ip, uint16_t port,
                      const std::vector<uint8_t>& data) override {
        Sent.push_back({ip, port, data});
    }
    std::vector<TSentPack> Sent;
};

class TNullHost : public IAccountHost {
public:
    void ShowNotice(const std::string&, const std::string&, const std::string&,
                    const std::string&) override {}
    void OpenLogin() override {}
    void ShowLoginError(const std::string&, const std::string&) override {}
    void NavigateSignIn(const std::string&) override {}
    void Quit() override {}
};

constexpr const char* kMachine = "BFEBFBFF-00000000-00000001-000906EA";

inline TAccountSettings TestSettings(const std::string& dir) {
    TAccountSettings s;
    s.UpdateHost = "127.0.0.1";
    s.CertHost = "127.0.0.1";
    s.SiteURL = "https://www.orbivex.example";
    s.ScrambleKey = "Qv7!Lm$Rt2&Nx9Za";
    s.MachineId = kMachine;
    s.ProgramDir = dir + "/";
    return s;
}

} // namespace ovx::test
