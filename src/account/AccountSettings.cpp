/*
 * Gathers configuration values, deployment data and facts about the computer into one settings
 * value for the account services.
 */
#include "account/AccountSettings.h"

#include "account/AccountCrypto.h"
#include "account/StoredCredentials.h"
#include "config/AppConfig.h"
#include "platform/Paths.h"
#include "platform/System.h"

namespace ovx {

TAccountSettings TAccountSettings::Load(const TConfigIni& config) {
    const TAppConfig c = config.Load();
    TAccountSettings s;
    s.UpdateHost = c.UpdateIP;
    s.UpdatePort = c.UpdatePort;
    s.CertHost = c.CertIP;
    s.CertPort = uint16_t(c.CertPort);
    // The mask drops the upper half: a stored 65537 (0x10001) becomes version 1.
    s.Version = uint16_t(uint32_t(c.Version) & 0xFFFF);
    s.AutoLogin = c.AutoLogin;
    s.SiteURL = config.Deployment().SiteURL;
    while (!s.SiteURL.empty() && s.SiteURL.back() == '/')
        s.SiteURL.pop_back();
    s.ScrambleKey =
        config.Ini().ReadString("Deployment", "SignInKey", std::string(DefaultScrambleKey));
    // The processor's changing byte is zeroed first, since this identifier is the key of the
    // stored login.
    s.MachineId = StableMachineId(MachineIdentifier());
    s.ProgramDir = ovx::ProgramDir();
    s.InternetConnected = ovx::InternetConnected();
    return s;
}

} // namespace ovx
