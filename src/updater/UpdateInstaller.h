#pragma once
// Files of an update are received below the staging folder (program folder + "Update/") and
// moved into place only when all of them have arrived and passed their checks. The move is a
// transaction: the staged files are synced, a journal naming every file is written, and only
// then are the files switched, each old file keeping a second name until the end. A start
// that finds the journal (the install was killed, or the power went) finishes the switch, or
// undoes it when it cannot be finished, so the program folder always holds exactly the old
// or exactly the new version.
#include <functional>
#include <string>
#include <vector>

namespace ovx {

struct TInstallItem {
    std::string Staged; // full path below the staging folder
    std::string Target; // full path below the program folder
    bool MakeExecutable = false;
};

class TUpdateInstaller {
public:
    explicit TUpdateInstaller(std::string appDir); // with trailing '/'

    const std::string& AppDir() const { return FAppDir; }
    const std::string& StagingDir() const { return FStagingDir; }
    std::string JournalPath() const;
    bool HasJournal() const;
    // Removes what an earlier, interrupted download left in the staging folder. Nothing is
    // removed while a journal is there: its old files may be the only copies left.
    void ClearStaging() const;
    // Moves every staged file over its target. A file that replaces another keeps that file's
    // permission bits; MakeExecutable adds the execute bits wherever the file is readable.
    // When a move fails, every file goes back to the old version and the error names the
    // file; the staging folder is removed once the folder is whole again.
    bool Install(const std::vector<TInstallItem>& items, std::string& error) const;
    // Finishes (or, failing that, undoes) an install that was cut off. True when the folder
    // is whole: there was no journal, or it has been carried out and removed; after undoing,
    // error says why the install could not be finished. `found` tells whether there was one.
    bool Recover(std::string& error, bool* found = nullptr) const;

    // Called after each file has been switched, with the number done and the total.
    std::function<void(size_t done, size_t count)> OnSwitch;

private:
    enum class TOutcome { Finished, Undone, Stuck };
    TOutcome Carry(const struct TUpdateJournal& journal, std::string& error) const;
    void Close() const;

    std::string FAppDir;
    std::string FStagingDir;
};

// Adds execute permission wherever the file can be read (0644 -> 0755).
bool MakeFileExecutable(const std::string& path);

// For a program's start: finishes an interrupted install of the program folder unless an
// updater is running (it holds the update lock and finishes the install itself). Returns
// false when a journal was found and could not be carried out.
bool RecoverInterruptedUpdate(const std::string& appDir, std::string* error = nullptr);

} // namespace ovx
