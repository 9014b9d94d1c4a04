#pragma once
// A program folder installed by the Debian package belongs to the system. The files the
// programs would write into it (Config.ini, temporary files, downloads) go to the user's
// folders instead, and updates come through the package manager. A program folder the user
// may write to (the build folder) keeps everything inside it.
#include <string>

namespace ovx {

// The file the package puts into the program folder.
inline constexpr char kPackagedMarker[] = "PACKAGED";

// True when programDir holds the package's marker, or exists and the user cannot write to it.
bool IsInstalledProgramDir(const std::string& programDir);

// Config.ini as the programs read and write it: the program folder's, or in an installed
// program the user's copy in $XDG_CONFIG_HOME/Orbivex/, copied from the program folder when it
// is missing.
std::string ConfigIniFor(const std::string& programDir);
// Temporary files, with a trailing '/': program folder + "Temp/", or $XDG_CACHE_HOME/Orbivex/.
std::string TempDirFor(const std::string& programDir);
// Data files: program folder + "Data", or $XDG_DATA_HOME/Orbivex/Data.
std::string DataDirFor(const std::string& programDir);
// Downloads, with a trailing '/': program folder + "Download/", or the XDG download folder.
std::string DownloadDirFor(const std::string& programDir);

// $XDG_CACHE_HOME/Orbivex/ (or ~/.cache/Orbivex/), created when missing.
std::string UserCacheDir();
// The XDG download folder: $XDG_DOWNLOAD_DIR, else the entry of user-dirs.dirs, else
// ~/Downloads/; with a trailing '/'.
std::string UserDownloadDir();
// The XDG documents folder, found the same way (else ~/Documents/).
std::string UserDocumentsDir();

} // namespace ovx
