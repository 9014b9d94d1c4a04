/*
 * Decides where the program keeps its settings, temporary files, data and downloads.
 * IsInstalledProgramDir makes the choice for each of the ...For functions: a portable copy uses
 * its own folder, an installed one the user's XDG directories. Those come from the environment
 * first, then for downloads and documents from user-dirs.dirs, and last from a default below the
 * home directory.
 */
#include "platform/InstalledProgram.h"

#include "platform/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace ovx {
namespace fs = std::filesystem;

namespace {

// A missing or relative HOME is replaced by /tmp, so paths built on it are absolute.
std::string Home() {
    const char* home = std::getenv("HOME");
    return home != nullptr && *home == '/' ? home : "/tmp";
}

std::string XdgDir(const char* variable, const char* belowHome) {
    // A relative value is ignored as if unset.
    if (const char* dir = std::getenv(variable); dir != nullptr && *dir == '/')
        return IncludeTrailingPathDelimiter(dir);
    return IncludeTrailingPathDelimiter(Home() + "/" + belowHome);
}

std::string Ensure(const std::string& dir) {
    std::error_code ec;
    // With the error code this does not throw; dir is returned even if it could not be created.
    fs::create_directories(dir, ec);
    return dir;
}

// XDG_DOWNLOAD_DIR="$HOME/Downloads" in user-dirs.dirs; only "$HOME/..." and absolute paths
// are meaningful there.
std::string DirFromUserDirs(const std::string& name) {
    std::ifstream in(XdgDir("XDG_CONFIG_HOME", ".config") + "user-dirs.dirs");
    std::string line;
    const std::string key = name + "=";
    while (std::getline(in, line)) {
        // The key must start the line, so commented-out entries do not match.
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With HOME=/home/u, "$HOME/Dl" loses its first 5 characters and becomes /home/u/Dl/.
        if (value.rfind("$HOME", 0) == 0) value = Home() + value.substr(5);
        // Unusable values are passed over and the search goes on; an absent file ends in the empty
        // result.
        if (!value.empty() && value.front() == '/') return IncludeTrailingPathDelimiter(value);
    }
    return {};
}

} // namespace

bool IsInstalledProgramDir(const std::string& programDir) {
    const std::string dir = IncludeTrailingPathDelimiter(programDir);
    std::error_code ec;
    // The marker decides even where the folder is writable.
    if (fs::exists(dir + kPackagedMarker, ec)) return true;
    // A folder that is not there yet is no read-only installation.
    return ::access(dir.c_str(), W_OK) != 0 && errno != ENOENT;
}

std::string ConfigIniFor(const std::string& programDir) {
    const std::string shipped = IncludeTrailingPathDelimiter(programDir) + "Config.ini";
    if (!IsInstalledProgramDir(programDir)) return shipped;
    const std::string own = UserConfigDir() + "Config.ini";
    std::error_code ec;
    // Copied only when missing, so the user's settings are never replaced.
    if (!fs::exists(own, ec)) fs::copy_file(shipped, own, fs::copy_options::skip_existing, ec);
    return own;
}

std::string TempDirFor(const std::string& programDir) {
    if (IsInstalledProgramDir(programDir)) return UserCacheDir();
    return IncludeTrailingPathDelimiter(programDir) + "Temp/";
}

// Unlike the temp and download paths, this one ends without a slash in both cases.
std::string DataDirFor(const std::string& programDir) {
    if (IsInstalledProgramDir(programDir))
        return XdgDir("XDG_DATA_HOME", ".local/share") + "Orbivex/Data";
    return IncludeTrailingPathDelimiter(programDir) + "Data";
}

std::string DownloadDirFor(const std::string& programDir) {
    if (IsInstalledProgramDir(programDir)) return UserDownloadDir();
    return IncludeTrailingPathDelimiter(programDir) + "Download/";
}

std::string UserCacheDir() {
    // Created on every call, so callers can write there at once.
    return Ensure(XdgDir("XDG_CACHE_HOME", ".cache") + "Orbivex/");
}

namespace {

std::string UserDir(const std::string& name, const char* fallback) {
    if (const char* dir = std::getenv(name.c_str()); dir != nullptr && *dir == '/')
        return IncludeTrailingPathDelimiter(dir);
    const std::string fromUserDirs = DirFromUserDirs(name);
    // The fallback must start with a slash, since Home() may end without one.
    return fromUserDirs.empty() ? Home() + fallback : fromUserDirs;
}

} // namespace

std::string UserDownloadDir() {
    return UserDir("XDG_DOWNLOAD_DIR", "/Downloads/");
}

std::string UserDocumentsDir() {
    return UserDir("XDG_DOCUMENTS_DIR", "/Documents/");
}

} // namespace ovx
