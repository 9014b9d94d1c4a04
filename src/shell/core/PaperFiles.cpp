#include "shell/core/PaperFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace ovx {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
           });
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower((unsigned char)c));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "file:///a/b%20c.sep" or "file://localhost/a/b.sep" -> "/a/b c.sep"; nullopt for other hosts.
std::optional<std::string> FileUrlPath(std::string_view url) {
    std::string_view rest = url.substr(7);
    if (StartsWithNoCase(rest, "localhost/")) rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    std::string out;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
            HexValue(rest[i + 2]) >= 0) {
            out += char(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            break;
        } else {
            out += rest[i];
        }
    }
    return out;
}

} // namespace

TPaperFileKind PaperFileKindOf(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return TPaperFileKind::None;
    std::string ext(path.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".stp") return TPaperFileKind::Answer;
    if (ext == ".sep" || ext == ".spd") return TPaperFileKind::Paper;
    return TPaperFileKind::None;
}

std::optional<std::string> PaperFileOfArgument(std::string_view argument,
                                               std::string_view workingDir) {
    std::string path;
    if (StartsWithNoCase(argument, "file://")) {
        auto local = FileUrlPath(argument);
        if (!local) return std::nullopt;
        path = *local;
    } else {
        // Anything with a scheme is an address, not a file.
        const size_t colon = argument.find(':');
        const size_t slash = argument.find('/');
        if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash))
            return std::nullopt;
        path = std::string(argument);
        if (!path.empty() && path.front() != '/') {
            // A relative name is a file only when there is one ("www.site.org/a.sep" is not).
            path = (std::filesystem::path(std::string(workingDir)) / path).lexically_normal();
            std::error_code ec;
            if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
        }
    }
    if (PaperFileKindOf(path) == TPaperFileKind::None) return std::nullopt;
    return path;
}

} // namespace ovx
