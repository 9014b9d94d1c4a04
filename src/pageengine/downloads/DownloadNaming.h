#pragma once
// Where a download is saved: a plain file name made from what the server suggests, and the
// first name in the download folder that does not exist yet. No Qt.
#include <cstddef>
#include <functional>
#include <string>

namespace ovx {

// File systems take names of up to 255 bytes; a download's name leaves room below that for
// the "(n)" of a name already taken and the engine's ".crdownload" while it runs.
inline constexpr size_t kMaxDownloadNameBytes = 200;

// The server's suggestion reduced to a plain file name: no folder parts, no leading dots, no
// control, bidirectional or other format characters, at most kMaxDownloadNameBytes (a longer
// name keeps its extension); an empty result becomes "download".
std::string PlainDownloadName(const std::string& suggested);

// folder (with trailing '/') + name when that does not exist; otherwise the name split at its
// last "." into base and extension and base + "(i)." + extension for i = 1, 2, ...: the
// first that does not exist. A name without "." counts as all extension and empty base.
// Never an existing file: past 99 the numbers go on.
std::string DownloadTargetPath(const std::string& folder, const std::string& name,
                               const std::function<bool(const std::string& path)>& exists);

// Creates the folder (one level) when it is missing; false when it cannot.
bool EnsureDownloadFolder(const std::string& folder);

} // namespace ovx
