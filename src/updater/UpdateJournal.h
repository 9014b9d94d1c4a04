#pragma once
// The record of an install in progress, kept in the staging folder while files are switched.
// It lists every file with the three places it can be in (the staged new file, the installed
// file, the old file's second name) and the folders the install creates, so a later start can
// tell for each file how far it got and finish or undo the whole install.
#include <optional>
#include <string>
#include <vector>

namespace ovx {

struct TJournalFile {
    std::string Target; // below the program folder
    std::string Staged; // below the program folder (in the staging folder)
    std::string Backup; // below the program folder; the old file's place while switching
    bool Existed = false;
};

struct TUpdateJournal {
    // Set once undoing has begun: from then on every start undoes, never finishes.
    bool RollingBack = false;
    std::vector<std::string> NewFolders; // parents first
    std::vector<TJournalFile> Files;
};

// Paths in the text are relative to the program folder; tabs, line ends and backslashes in
// names are escaped.
std::string FormatJournal(const TUpdateJournal& journal);
// nullopt for a text that is not a whole journal (wrong header, a damaged line, or a count
// at the end that does not match).
std::optional<TUpdateJournal> ParseJournal(const std::string& text);

} // namespace ovx
