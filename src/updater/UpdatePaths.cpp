/*
 * Checks and converts relative names that may use either slash. IsSafeRelativeName judges a name
 * and ToLocalRelative rewrites it, both on the same split into components; the rewrite does not
 * reject "..", so the check must come first.
 */
#include "updater/UpdatePaths.h"

#include <cctype>
#include <vector>

namespace ovx {
namespace {

std::vector<std::string_view> Components(std::string_view name) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Runs one step past the end to add the last part; "a//b" yields "a", "" and "b".
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '\\' || name[i] == '/') {
            parts.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

bool IsDotDot(std::string_view part) {
    // Windows ignores trailing dots and blanks, so ".. " and "..." climb there as well.
    size_t end = part.size();
    while (end > 0 && (part[end - 1] == ' ' || part[end - 1] == '.'))
        --end;
    // ".. " is stripped to nothing and contains "..", so it matches; "." has no ".." and "..a"
    // keeps its letter, so neither does.
    return end == 0 && part.find("..") != std::string_view::npos;
}

} // namespace

bool IsSafeRelativeName(std::string_view name) {
    if (name.empty()) return false;
    if (name.front() == '/' || name.front() == '\\') return false;
    // A drive letter makes the name absolute or drive-relative.
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return false;
    if (name.find('\0') != std::string_view::npos) return false;
    bool anyName = false;
    for (std::string_view part : Components(name)) {
        if (IsDotDot(part)) return false;
        if (!part.empty() && part != ".") anyName = true;
    }
    // False for names such as "./", which name no file.
    return anyName;
}

// Drops empty and "." parts: ".\lib\\a.so" becomes "lib/a.so".
std::string ToLocalRelative(std::string_view name) {
    std::string out;
    for (std::string_view part : Components(name)) {
        if (part.empty() || part == ".") continue;
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

std::string LastPathComponent(std::string_view name) {
    const size_t p = name.find_last_of("\\/");
    return std::string(p == std::string_view::npos ? name : name.substr(p + 1));
}

// Keeps the trailing slash, so a file name can be appended directly.
std::string FolderOf(std::string_view localRelative) {
    const size_t p = localRelative.rfind('/');
    return p == std::string_view::npos ? std::string()
                                       : std::string(localRelative.substr(0, p + 1));
}

} // namespace ovx
