/*
 * Reads the sections Setting, Config and UpdateConfig of one profile file into a TAppConfig and
 * writes single values back to the same file. Load returns a snapshot, so a later write changes
 * the file but not a TAppConfig already handed out. The constructor and WriteDefaultUser both
 * select mode 0600, so the file is owner-only whether the login was found at start or is stored
 * later.
 */
#include "config/AppConfig.h"

#include "config/ProfileSection.h"
#include "config/TextRules.h"

namespace ovx {
namespace {

constexpr std::string_view kSetting = "Setting";

} // namespace

TConfigIni::TConfigIni(std::string fileName, TDeployment deployment)
    : FIni(std::move(fileName)), FDeployment(std::move(deployment)) {
    // Keep an owner-only file owner-only on every rewrite.
    if (!FIni.ReadString(kSetting, "DefaultUser").empty()) FIni.SetFileMode(0600);
}

TAppConfig TConfigIni::Load() const {
    // Three reads of the file instead of one per key.
    const TProfileSection setting(FIni, kSetting);
    const TProfileSection config(FIni, "Config");
    const TProfileSection update(FIni, "UpdateConfig");
    TAppConfig c;
    c.NoImage = setting.TextFlag("NoImage", "0");
    c.NoActivex = setting.TextFlag("NoActivex", "0");
    c.NoVideo = setting.TextFlag("NoVideo", "0");
    c.NoBgsound = setting.TextFlag("NoBgsound", "0");
    c.NoJava = setting.TextFlag("NoJava", "0");
    c.NoScript = setting.TextFlag("NoScript", "0");
    c.GoToNewPage = setting.TextFlag("GoToNewPage", "1");
    c.KillPopupAD = setting.TextFlag("KillPopupAD", "0");
    // These three go through Integer: text that is no integer gives the default instead of
    // throwing, and any non-zero number is on.
    c.DirCloseForm = setting.NumberFlag("DirCloseForm", true);
    c.AutoLogin = setting.NumberFlag("AutoLogin", false);
    c.ShowFav = setting.NumberFlag("ShowFav", true);
    c.DefaultUser = setting.String("DefaultUser");
    c.FormTop = int(setting.Integer("FormTop", 0));
    c.FormLeft = int(setting.Integer("FormLeft", 0));
    c.FormHeight = int(setting.Integer("FormHeight", 600));
    c.FormWidth = int(setting.Integer("FormWidth", 900));
    c.CertIP = config.String("CertIP", FDeployment.ServerHost);
    c.CertPort = int(config.Integer("CertPort", 9007));
    c.UpdateIP = update.String("IP", FDeployment.ServerHost);
    c.UpdatePort = uint16_t(update.Integer("Port", 9002));
    c.Version = int(update.Integer("Version", 0));
    c.AppName = update.String("AppName", "Test");
    return c;
}

// Stores "1" or "0", which TextFlag and NumberFlag both read back, so one writer serves both kinds
// of flag.
bool TConfigIni::WriteFlag(std::string_view key, bool value) {
    return FIni.WriteString(kSetting, key, BoolToFlag(value));
}

bool TConfigIni::WriteInteger(std::string_view key, int value) {
    return FIni.WriteInteger(kSetting, key, value);
}

bool TConfigIni::WriteGeometry(int top, int left, int height, int width) {
    // Same order as the close sequence: width, height, top, left.
    bool ok = FIni.WriteInteger(kSetting, "FormWidth", width);
    // The write stands before "&& ok" so that it runs even after an earlier one failed; the result
    // is true only when all four succeeded.
    ok = FIni.WriteInteger(kSetting, "FormHeight", height) && ok;
    ok = FIni.WriteInteger(kSetting, "FormTop", top) && ok;
    ok = FIni.WriteInteger(kSetting, "FormLeft", left) && ok;
    return ok;
}

bool TConfigIni::WriteDefaultUser(std::string_view value) {
    // Set before the write, so that the rewrite which first stores the login already has the
    // owner-only mode.
    FIni.SetFileMode(0600);
    return FIni.WriteString(kSetting, "DefaultUser", value);
}

bool TConfigIni::WriteVersion(int version) {
    return FIni.WriteInteger("UpdateConfig", "Version", version);
}

} // namespace ovx
