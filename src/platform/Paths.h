#pragma once
#include <string>
#include <string_view>

namespace ovx {

// Folder of the running executable, with a trailing '/'. ORBIVEX_PROGRAM_DIR overrides it
// (tests point it at a temporary program folder).
std::string ProgramDir();
// Current working folder with a trailing '/'.
std::string WorkingDir();
// $XDG_CONFIG_HOME/Orbivex/ (or ~/.config/Orbivex/), created when missing.
std::string UserConfigDir();
// $XDG_DATA_HOME/Orbivex/Favorites/ (or ~/.local/share/Orbivex/Favorites/), created when missing.
std::string FavoritesDir();
// Appends '/' when missing.
std::string IncludeTrailingPathDelimiter(std::string path);
// Writes data to path through a temporary file in the same folder and a rename, so readers
// see either the old or the new file. Returns false (and leaves the old file) on failure.
bool WriteFileAtomic(const std::string& path, std::string_view data, int mode = -1);
bool ReadWholeFile(const std::string& path, std::string& data);

} // namespace ovx
