/*
 * Reads the settings file into a TAppConfig and writes single values back. Load gives every key a
 * fallback, so missing keys still yield a complete configuration. Writes go to the file object and
 * not to a TAppConfig loaded before, so a caller that holds one has to update it as well.
 */
#include "shell/core/AppConfig.h"

#include "shell/core/TextRules.h"

namespace ovx {
namespace {

constexpr std::string_view kSetting = "Setting";

// The value goes through TextToBool, so the fallback is given as text too; ReadNumberFlag instead
// takes any non-zero number as true.
bool ReadTextFlag(const TProfileFile& ini, std::string_view key, const char* defaultText) {
    return TextToBool(ini.ReadString(kSetting, key, defaultText));
}

bool ReadNumberFlag(const TProfileFile& ini, std::string_view key, bool defaultValue) {
    return ini.ReadInteger(kSetting, key, defaultValue ? 1 : 0) != 0;
}

} // namespace

// Access is restricted here only when a user name is already stored; otherwise the mode is left
// alone until WriteDefaultUser.
TConfigIni::TConfigIni(std::string fileName, TDeployment deployment)
    : FIni(std::move(fileName)), FDeployment(std::move(deployment)) {
    // Keep an owner-only file owner-only on every rewrite.
    if (!FIni.ReadString(kSetting, "DefaultUser").empty()) FIni.SetFileMode(0600);
}

TAppConfig TConfigIni::Load() const {
    TAppConfig c;
    c.NoImage = ReadTextFlag(FIni, "NoImage", "0");
    c.NoActivex = ReadTextFlag(FIni, "NoActivex", "0");
    c.NoVideo = ReadTextFlag(FIni, "NoVideo", "0");
    c.NoBgsound = ReadTextFlag(FIni, "NoBgsound", "0");
    c.NoJava = ReadTextFlag(FIni, "NoJava", "0");
    c.NoScript = ReadTextFlag(FIni, "NoScript", "0");
    c.GoToNewPage = ReadTextFlag(FIni, "GoToNewPage", "1");
    c.KillPopupAD = ReadTextFlag(FIni, "KillPopupAD", "0");
    c.DirCloseForm = ReadNumberFlag(FIni, "DirCloseForm", true);
    c.AutoLogin = ReadNumberFlag(FIni, "AutoLogin", false);
    c.ShowFav = ReadNumberFlag(FIni, "ShowFav", true);
    c.DefaultUser = FIni.ReadString(kSetting, "DefaultUser");
    c.FormTop = int(FIni.ReadInteger(kSetting, "FormTop", 0));
    c.FormLeft = int(FIni.ReadInteger(kSetting, "FormLeft", 0));
    c.FormHeight = int(FIni.ReadInteger(kSetting, "FormHeight", 600));
    c.FormWidth = int(FIni.ReadInteger(kSetting, "FormWidth", 900));
    // Both server addresses fall back to the deployment's ServerHost, so one host serves both
    // until the file names others.
    c.CertIP = FIni.ReadString("Config", "CertIP", FDeployment.ServerHost);
    c.CertPort = int(FIni.ReadInteger("Config", "CertPort", 9007));
    c.UpdateIP = FIni.ReadString("UpdateConfig", "IP", FDeployment.ServerHost);
    c.UpdatePort = uint16_t(FIni.ReadInteger("UpdateConfig", "Port", 9002));
    c.Version = int(FIni.ReadInteger("UpdateConfig", "Version", 0));
    c.AppName = FIni.ReadString("UpdateConfig", "AppName", "Test");
    return c;
}

bool TConfigIni::WriteFlag(std::string_view key, bool value) {
    return FIni.WriteString(kSetting, key, BoolToFlag(value));
}

bool TConfigIni::WriteInteger(std::string_view key, int value) {
    return FIni.WriteInteger(kSetting, key, value);
}

bool TConfigIni::WriteGeometry(int top, int left, int height, int width) {
    // Same order as the close sequence: width, height, top, left.
    bool ok = FIni.WriteInteger(kSetting, "FormWidth", width);
    // ok stands last in each &&, so a failed write does not keep the remaining ones from being
    // tried; the result is true only if all four succeed.
    ok = FIni.WriteInteger(kSetting, "FormHeight", height) && ok;
    ok = FIni.WriteInteger(kSetting, "FormTop", top) && ok;
    ok = FIni.WriteInteger(kSetting, "FormLeft", left) && ok;
    return ok;
}

bool TConfigIni::WriteDefaultUser(std::string_view value) {
    // The mode is set first so that it already applies to the write that stores the user name.
    FIni.SetFileMode(0600);
    return FIni.WriteString(kSetting, "DefaultUser", value);
}

bool TConfigIni::WriteVersion(int version) {
    return FIni.WriteInteger("UpdateConfig", "Version", version);
}

} // namespace ovx
