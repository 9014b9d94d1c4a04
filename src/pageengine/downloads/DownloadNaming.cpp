#include "pageengine/downloads/DownloadNaming.h"

#include <sys/stat.h>

namespace ovx {

std::string PlainDownloadName(const std::string& suggested) {
    std::string name = suggested;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    std::string clean;
    for (unsigned char c : name)
        if (c >= 32 && c != 127) clean += char(c);
    const size_t first = clean.find_first_not_of(". ");
    clean = first == std::string::npos ? std::string() : clean.substr(first);
    while (!clean.empty() && clean.back() == ' ')
        clean.pop_back();
    if (clean.size() > 255) {
        // Keep a short extension; cut the base on a UTF-8 character boundary.
        const size_t dot = clean.find_last_of('.');
        const std::string ext =
            dot != std::string::npos && clean.size() - dot <= 16 ? clean.substr(dot) : "";
        size_t cut = 255 - ext.size();
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80)
            --cut;
        clean = clean.substr(0, cut) + ext;
    }
    return clean.empty() ? "download" : clean;
}

std::string DownloadTargetPath(const std::string& folder, const std::string& name,
                               const std::function<bool(const std::string&)>& exists) {
    const std::string direct = folder + name;
    if (!exists(direct)) return direct;
    const size_t dot = name.find_last_of('.');
    const std::string base = dot == std::string::npos ? std::string() : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? name : name.substr(dot + 1);
    for (int i = 1;; ++i) {
        const std::string candidate = folder + base + "(" + std::to_string(i) + ")." + ext;
        if (!exists(candidate)) return candidate;
    }
}

bool EnsureDownloadFolder(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    return mkdir(folder.c_str(), 0755) == 0;
}

} // namespace ovx
