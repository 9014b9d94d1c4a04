#pragma once
// "Config.ini" of the program folder: every key the browser and the updater use, with its
// kind and default, read once at start-up and written one value at a time when it changes.
#include "config/Deployment.h"
#include "platform/ProfileFile.h"

#include <cstdint>
#include <string>

namespace ovx {

struct TAppConfig {
    // Setting: flags of the "text" kind.
    bool NoImage = false;
    bool NoActivex = false;
    bool NoVideo = false;
    bool NoBgsound = false;
    bool NoJava = false;
    bool NoScript = false;
    bool GoToNewPage = true;
    bool KillPopupAD = false;
    // Setting: flags of the "number" kind.
    bool DirCloseForm = true;
    bool AutoLogin = false;
    bool ShowFav = true;
    std::string DefaultUser;
    int FormTop = 0;
    int FormLeft = 0;
    int FormHeight = 600;
    int FormWidth = 900;
    // Config
    std::string CertIP;
    int CertPort = 9007;
    // UpdateConfig
    std::string UpdateIP;
    uint16_t UpdatePort = 9002;
    int Version = 0;
    std::string AppName = "Test";
};

class TConfigIni {
public:
    TConfigIni(std::string fileName, TDeployment deployment = {});

    // Reads the Setting, Config and UpdateConfig sections. A text flag that is no Boolean
    // throws TConfigError (window creation stops there); bad numbers take their defaults.
    TAppConfig Load() const;

    // Writers of single values; each returns false when the file cannot be written.
    bool WriteFlag(std::string_view key, bool value);
    bool WriteInteger(std::string_view key, int value);
    bool WriteGeometry(int top, int left, int height, int width);
    // The stored login is a password equivalent: from now on the file is owner-only.
    bool WriteDefaultUser(std::string_view value);
    bool WriteVersion(int version);

    TProfileFile& Ini() { return FIni; }
    const TProfileFile& Ini() const { return FIni; }
    const TDeployment& Deployment() const { return FDeployment; }

private:
    TProfileFile FIni;
    TDeployment FDeployment;
};

} // namespace ovx
