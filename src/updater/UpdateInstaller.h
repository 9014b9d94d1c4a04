#pragma once
// Files of an update are received below the staging folder (program folder + "Update/") and
// moved into place only when all of them have arrived and passed their checks, so a broken
// transfer never leaves a program file with old and new bytes mixed.
#include <string>
#include <vector>

namespace ovx {

struct TInstallItem {
    std::string Staged; // full path below the staging folder
    std::string Target; // full path below the program folder
    bool MakeExecutable = false;
};

struct TReplaced {
    std::string Target;
    std::string Backup; // empty when the target did not exist before
};

class TUpdateInstaller {
public:
    explicit TUpdateInstaller(std::string appDir); // with trailing '/'

    const std::string& AppDir() const { return FAppDir; }
    const std::string& StagingDir() const { return FStagingDir; }
    // Removes what an earlier, interrupted update left in the staging folder.
    void ClearStaging() const;
    // Moves every staged file over its target. A file that replaces another keeps that file's
    // permission bits; MakeExecutable adds the execute bits wherever the file is readable.
    // When one move fails, the targets already replaced get their old files back and the
    // error names the file; the staging folder is removed after success and after a failure
    // whose old files all came back.
    bool Install(const std::vector<TInstallItem>& items, std::string& error) const;

private:
    void Abandon(const std::vector<TReplaced>& done, std::string& error) const;

    std::string FAppDir;
    std::string FStagingDir;
};

// Adds execute permission wherever the file can be read (0644 -> 0755).
bool MakeFileExecutable(const std::string& path);

} // namespace ovx
