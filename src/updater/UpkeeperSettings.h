#pragma once
// What the updater program starts from: the update server, the product name and the installed
// version from "Config.ini" [UpdateConfig], the version possibly replaced by the one argument
// of the command line, and the optional public key of the update server.
#include <cstdint>
#include <string>
#include <vector>

namespace ovx {

struct TUpkeeperSettings {
    std::string IP;
    uint16_t Port = 0;
    std::string AppName = "Test";
    uint16_t Version = 0; // low 16 bits of the configured number
    std::string PublicKey;
};

// arguments excludes the program name. Exactly one argument that is a decimal number (blanks
// around it allowed) replaces the configured version; anything else is ignored.
TUpkeeperSettings ReadUpkeeperSettings(const std::string& configFile,
                                       const std::vector<std::string>& arguments);

// After a successful update: records the description's version in "Config.ini", puts a
// RunApp + ".bak" left by a locked file in place, and starts RunApp when it exists. Each step
// that fails is skipped; the result says whether RunApp was started.
bool FinishUpdate(const std::string& configFile, int newVersion, const std::string& runApp,
                  const std::string& workingDir);

} // namespace ovx
