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
// see either the old or the new file; the file and then its folder are synced, so the new
// name survives a power cut. Returns false (and leaves the old file) on failure, with errno
// telling why.
bool WriteFileAtomic(const std::string& path, std::string_view data, int mode = -1);
// Syncs a folder's entries (new, renamed and removed names) to the disk.
bool SyncFolder(const std::string& folder);
// Syncs everything written on the file system that holds path: one call instead of one per
// file when thousands were written.
bool SyncFileSystem(const std::string& path);
bool ReadWholeFile(const std::string& path, std::string& data);

} // namespace ovx
