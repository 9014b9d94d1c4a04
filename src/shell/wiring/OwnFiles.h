#pragma once
// The program's own files at start: a damaged look file is set aside so that a fresh copy is
// used and written again, and a missing skin or language is named instead of showing the
// built-in look without a word.
#include <string>
#include <vector>

namespace ovx {

class TfrmMain;
class THistory;

// Before the window reads "Config.XML": when it cannot be parsed it is renamed (never deleted)
// and the program folder's copy takes its place. Returns what to tell the user, or nothing.
std::string SetAsideDamagedLookFile(const std::string& programDir,
                                    const std::string& userConfigDir);

// Once the window shows: says what was done with the files of this start (set aside, missing).
void SayOwnFileNotices(TfrmMain& window, const std::vector<std::string>& notices,
                       const THistory* history);

} // namespace ovx
