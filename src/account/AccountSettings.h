#pragma once
// The values the account services take from "Config.ini" and the deployment at start-up.
#include <cstdint>
#include <string>

namespace ovx {

class TConfigIni;

struct TAccountSettings {
    std::string UpdateHost; // "UpdateConfig" "IP"
    uint16_t UpdatePort = 9002;
    std::string CertHost; // "Config" "CertIP"
    uint16_t CertPort = 9007;
    // The installed version is a 16-bit word: the low 16 bits of "UpdateConfig" "Version", as
    // the updater reads it too.
    uint16_t Version = 0;
    bool AutoLogin = false;
    std::string SiteURL;     // maker's web site, scheme included, no trailing '/'
    std::string ScrambleKey; // key text of the web sign-in scrambling
    std::string MachineId;
    std::string ProgramDir; // with trailing '/'
    bool InternetConnected = true;
    // Used when a server's host name does not resolve.
    std::string FallbackAddress = "127.0.0.1";

    // Reads the keys of "Config.ini" (section "Deployment" key "SignInKey" for the scrambling
    // key) and fills the machine identifier, program folder and connected state.
    static TAccountSettings Load(const TConfigIni& config);
};

} // namespace ovx
