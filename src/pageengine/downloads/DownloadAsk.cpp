/*
 * Decides from a file name alone whether a desktop would run the file, by looking its last
 * extension up in a fixed lower-case list.
 */
#include "pageengine/downloads/DownloadAsk.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace ovx {

bool IsRunnableDownloadName(const std::string& name) {
    static const std::set<std::string> kRunnable = {
        "desktop",    "sh",      "bash", "zsh", "ksh", "csh", "fish", "run",
        "appimage",   "exe",     "msi",  "bat", "cmd", "com", "scr",  "pif",
        "jar",        "py",      "pl",   "rb",  "deb", "rpm", "snap", "flatpak",
        "flatpakref", "command", "ps1",  "vbs", "lnk", "elf", "out",  "x86_64"};
    // Trailing dots and blanks do not hide an extension.
    std::string trimmed = name;
    while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' '))
        trimmed.pop_back();
    // Only the last extension counts: "notes.txt.SH. ." is trimmed to "notes.txt.SH", gives "sh"
    // and is true, while "a.sh.txt" is false.
    const size_t dot = trimmed.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = trimmed.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return kRunnable.count(ext) != 0;
}

} // namespace ovx
