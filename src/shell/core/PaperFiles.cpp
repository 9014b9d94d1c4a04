#include "shell/core/PaperFiles.h"

#include "shell/core/FileUrls.h"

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

} // namespace

TPaperFileKind PaperFileKindOf(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // The last dot must come after the last slash, or it belongs to a folder: "/x/a.sep/notes" has
    // no extension and gives None.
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
        auto local = LocalPathOfFileUrl(argument);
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
            // The error_code overload reports a failing lookup as "not a file" instead of
            // throwing.
            if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
        }
    }
    if (PaperFileKindOf(path) == TPaperFileKind::None) return std::nullopt;
    return path;
}

} // namespace ovx
