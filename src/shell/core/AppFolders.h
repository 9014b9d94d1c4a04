#pragma once
// The folders and files every part of the browser derives from the program folder and the
// user's configuration folder.
#include <string>

namespace ovx {

struct TAppFolders {
    std::string ProgramDir; // with trailing '/'
    // Below ProgramDir, or in a program installed by the package in the user's folders.
    std::string TempDir;     // ProgramDir + "Temp/"
    std::string DataDir;     // ProgramDir + "Data"
    std::string ConfigFile;  // ProgramDir + "Config.ini"
    std::string TemplateURL; // "file://" + ProgramDir + "Template/"
    // $XDG_CONFIG_HOME/Orbivex/, with trailing '/'. Files that belong to the user rather than
    // to the installation live here: a desktop launcher starts the program in the home
    // folder, so the current folder is no stable place for them.
    std::string UserConfigDir;

    // userConfigDir empty: the user's configuration folder of the environment.
    static TAppFolders For(const std::string& programDir, const std::string& userConfigDir = {});
    std::string ConfigIni() const { return ConfigFile; }
    // The look settings; copied from ConfigXmlTemplate() when missing.
    std::string ConfigXml() const { return UserConfigDir + "Config.XML"; }
    std::string ConfigXmlTemplate() const { return ProgramDir + "Config.XML"; }
    std::string SkinDir(const std::string& skinName) const {
        return ProgramDir + "Skins/" + skinName + "/";
    }
    std::string LanguageFile(const std::string& name) const {
        return ProgramDir + "Language/" + name + ".ini";
    }
    std::string FlashPluginPath() const { return ProgramDir + "PepperFlash/pepflashplayer.dll"; }
    // Creates the data and temporary folders when missing; failures are ignored.
    void CreateWorkFolders() const;
};

} // namespace ovx
