#pragma once
// Files a desktop runs (launchers, scripts, programs): their download asks the user even with
// "download without asking" on. No Qt.
#include <string>

namespace ovx {

// True for names whose extension a desktop runs: ".desktop", ".sh", ".AppImage", ".exe", ...
bool IsRunnableDownloadName(const std::string& name);

} // namespace ovx
