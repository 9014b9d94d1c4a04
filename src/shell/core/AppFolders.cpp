/*
 * Works out the browser's folders from the program folder and creates the data and temporary ones;
 * ProgramDir is settled first because the other program paths are built from it.
 */
#include "shell/core/AppFolders.h"

#include "platform/InstalledProgram.h"
#include "platform/Paths.h"

#include <filesystem>

namespace ovx {

TAppFolders TAppFolders::For(const std::string& programDir, const std::string& userConfigDir) {
    TAppFolders f;
    f.ProgramDir = IncludeTrailingPathDelimiter(programDir);
    f.UserConfigDir =
        userConfigDir.empty() ? ovx::UserConfigDir() : IncludeTrailingPathDelimiter(userConfigDir);
    f.TempDir = TempDirFor(f.ProgramDir);
    f.DataDir = DataDirFor(f.ProgramDir);
    f.ConfigFile = ConfigIniFor(f.ProgramDir);
    // An absolute path gives "file:///..." as the Windows form "file:///C:/..." does.
    f.TemplateURL = "file://" + f.ProgramDir + "Template/";
    return f;
}

// The error_code overloads report a failure without throwing, and a folder that already exists is
// no error, so repeated calls are fine.
void TAppFolders::CreateWorkFolders() const {
    std::error_code ec;
    std::filesystem::create_directories(DataDir, ec);
    std::filesystem::create_directories(TempDir, ec);
}

} // namespace ovx
