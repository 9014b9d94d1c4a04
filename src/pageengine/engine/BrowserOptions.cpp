/*
 * Works out the download folder: a default taken from the program path, and a chosen folder that
 * gives way to that default when it is not an existing directory.
 */
#include "pageengine/engine/BrowserOptions.h"

#include "platform/InstalledProgram.h"

#include <filesystem>
#include <system_error>

namespace ovx {

TDcefBrowserOptions::TDcefBrowserOptions(const std::string& appPath) {
    DefaultDownLoadPath = appPath.empty() ? std::string("Download/") : DownloadDirFor(appPath);
    FDownLoadPath = DefaultDownLoadPath;
}

void TDcefBrowserOptions::SetDownLoadPath(const std::string& path) {
    std::error_code ec;
    // The error_code overload makes a failed lookup count as "not a directory" instead of
    // throwing.
    if (path.empty() || !std::filesystem::is_directory(path, ec)) {
        FDownLoadPath = DefaultDownLoadPath;
        return;
    }
    FDownLoadPath = path.back() == '/' ? path : path + '/';
}

} // namespace ovx
