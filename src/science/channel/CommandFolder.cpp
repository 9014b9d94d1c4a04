/*
 * Ties a temporary folder to an object's lifetime, with an empty FPath marking that none was made.
 */
#include "science/channel/CommandFolder.h"

#include "platform/Trace.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace ovx {

TCommandFolder::TCommandFolder(const std::string& parent) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    // An empty parent gets no slash, which would put the folder in the filesystem root.
    std::string pattern = parent + (parent.empty() || parent.back() == '/' ? "" : "/");
    pattern += "cmd-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes the folder with mode 0700.
    if (!mkdtemp(name.data())) {
        WriteLog("TCommandFolder", "cannot make a folder in " + parent);
        return;
    }
    FPath = std::string(name.data()) + "/";
}

TCommandFolder::~TCommandFolder() {
    if (FPath.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

} // namespace ovx
