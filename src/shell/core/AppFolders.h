#pragma once
// The folders and files every part of the browser derives from the program folder.
#include <string>

namespace ovx {

struct TAppFolders {
    std::string ProgramDir;  // with trailing '/'
    std::string TempDir;     // ProgramDir + "Temp/"
    std::string DataDir;     // ProgramDir + "Data"
    std::string TemplateURL; // "file://" + ProgramDir + "Template/"

    static TAppFolders For(const std::string& programDir);
    std::string ConfigIni() const { return ProgramDir + "Config.ini"; }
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
