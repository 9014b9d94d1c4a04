#include "updater/UpkeeperSettings.h"

#include "config/AppConfig.h"
#include "platform/Process.h"
#include "platform/System.h"
#include "platform/Trace.h"
#include "updater/UpdateInstaller.h"
#include "updater/UpdatePaths.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

namespace ovx {
namespace {

bool ParseDecimal(std::string text, int64_t& value) {
    const size_t b = text.find_first_not_of(" \t");
    const size_t e = text.find_last_not_of(" \t");
    if (b == std::string::npos) return false;
    text = text.substr(b, e - b + 1);
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // At most 12 characters, sign included, so stoll stays far inside 64 bits and cannot throw; a
    // lone sign is refused.
    if (i == text.size() || text.size() > 12) return false;
    for (size_t k = i; k < text.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
    value = std::stoll(text);
    return true;
}

} // namespace

TUpkeeperSettings ReadUpkeeperSettings(const std::string& configFile,
                                       const std::vector<std::string>& arguments) {
    const TProfileFile ini = TProfileFile::Snapshot(configFile); // one read for every key
    TUpkeeperSettings s;
    s.IP = ini.ReadString("UpdateConfig", "IP");
    s.Port = uint16_t(ini.ReadInteger("UpdateConfig", "Port", 0));
    s.AppName = ini.ReadString("UpdateConfig", "AppName", "Test");
    int64_t version = ini.ReadInteger("UpdateConfig", "Version", 0);
    s.PublicKey = ini.ReadString("UpdateConfig", "PublicKey");
    int64_t argument = 0;
    if (arguments.size() == 1 && ParseDecimal(arguments[0], argument)) version = argument;
    // Keeps the low 16 bits: 65537 becomes 1.
    s.Version = uint16_t(version);
    return s;
}

bool FinishUpdate(const std::string& configFile, int newVersion, const std::string& runApp,
                  const std::string& workingDir) {
    TConfigIni config(configFile);
    if (!config.WriteVersion(newVersion)) WriteLog("TfrmUpdate", "cannot write " + configFile);
    if (runApp.empty()) return false;
    std::error_code ec;
    const std::string bak = runApp + ".bak";
    if (std::filesystem::exists(bak, ec)) {
        EndProgramProcesses(std::filesystem::path(runApp).parent_path().string(),
                            LastPathComponent(runApp));
        std::filesystem::rename(bak, runApp, ec);
    }
    if (!std::filesystem::is_regular_file(runApp, ec)) return false;
    return StartDetached(runApp, {}, workingDir);
}

} // namespace ovx
