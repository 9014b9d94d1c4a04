#include "updater/UpdateInstaller.h"

#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "platform/Trace.h"
#include "updater/UpdateJournal.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace ovx {
namespace fs = std::filesystem;

namespace {

// Names the installer keeps for itself inside the staging folder.
constexpr const char* kBackupFolder = ".ovx-previous/";
constexpr const char* kJournalName = ".ovx-journal";

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string FirstComponent(const std::string& rel) {
    return rel.substr(0, rel.find('/'));
}

std::string Failure(const std::string& path) {
    return path + ": " + std::strerror(errno);
}

} // namespace

TUpdateInstaller::TUpdateInstaller(std::string appDir)
    : FAppDir(std::move(appDir)), FStagingDir(FAppDir + "Update/") {}

std::string TUpdateInstaller::JournalPath() const {
    return FStagingDir + kJournalName;
}

bool TUpdateInstaller::HasJournal() const {
    return Exists(JournalPath());
}

void TUpdateInstaller::ClearStaging() const {
    if (HasJournal()) return;
    std::error_code ec;
    fs::remove_all(FStagingDir, ec);
}

bool MakeFileExecutable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    const mode_t mode = st.st_mode & 07777;
    return ::chmod(path.c_str(), mode | ((mode & 0444) >> 2)) == 0;
}

// Every file of the journal is in one of three states: not switched (staged file and old
// file in place), half switched (the old file under its second name, the target free) and
// switched (the new file in place, the old one under its second name). Going forward and
// going back both pass through exactly these states, so either can start from whatever a
// kill left, and a kill during either leaves a state the next start understands.
TUpdateInstaller::TOutcome TUpdateInstaller::Carry(const TUpdateJournal& journal,
                                                   std::string& error) const {
    const auto at = [this](const std::string& rel) { return FAppDir + rel; };
    bool forward = true;
    for (const std::string& folder : journal.NewFolders)
        if (::mkdir(at(folder).c_str(), 0755) != 0 && errno != EEXIST) {
            error = Failure(at(folder));
            forward = false;
            break;
        }
    size_t done = 0;
    for (; forward && done < journal.Files.size(); ++done) {
        const TJournalFile& f = journal.Files[done];
        const std::string staged = at(f.Staged), target = at(f.Target), backup = at(f.Backup);
        if (!Exists(staged)) {
            // Switched before: the new file in place and the old one under its second name.
            if (Exists(target) && (!f.Existed || Exists(backup))) continue;
            error = target + ": " + std::strerror(ENOENT);
            forward = false;
            break;
        }
        if (f.Existed && Exists(target) && ::rename(target.c_str(), backup.c_str()) != 0) {
            error = Failure(target);
            forward = false;
            break;
        }
        if (::rename(staged.c_str(), target.c_str()) != 0) {
            error = Failure(target);
            forward = false;
            break;
        }
        if (OnSwitch) OnSwitch(done + 1, journal.Files.size());
    }
    if (forward) return TOutcome::Finished;

    // Back to the old version, in reverse order, each file through the same states.
    bool restored = true;
    for (size_t i = journal.Files.size(); i-- > 0;) {
        const TJournalFile& f = journal.Files[i];
        const std::string staged = at(f.Staged), target = at(f.Target), backup = at(f.Backup);
        // A switched file has its old one under the second name (or had none before).
        if (!Exists(staged) && Exists(target) && (!f.Existed || Exists(backup)) &&
            ::rename(target.c_str(), staged.c_str()) != 0)
            restored = false;
        if (f.Existed && !Exists(target) && Exists(backup) &&
            ::rename(backup.c_str(), target.c_str()) != 0)
            restored = false;
    }
    for (auto it = journal.NewFolders.rbegin(); it != journal.NewFolders.rend(); ++it)
        if (::rmdir(at(*it).c_str()) != 0 && errno != ENOENT) restored = false;
    if (restored) return TOutcome::Undone;
    error += " (old files kept in " + FStagingDir + kBackupFolder + ")";
    return TOutcome::Stuck;
}

// The folder is whole: its state goes to the disk before the journal goes.
void TUpdateInstaller::Close() const {
    SyncFileSystem(FAppDir);
    ::unlink(JournalPath().c_str());
    SyncFolder(FStagingDir);
    ClearStaging();
}

bool TUpdateInstaller::Install(const std::vector<TInstallItem>& items, std::string& error) const {
    error.clear();
    if (HasJournal()) {
        error = JournalPath() + ": an earlier install is not finished";
        return false;
    }
    const auto relative = [this](const std::string& path, std::string& rel) {
        if (path.size() <= FAppDir.size() || path.compare(0, FAppDir.size(), FAppDir) != 0)
            return false;
        rel = path.substr(FAppDir.size());
        return true;
    };
    TUpdateJournal journal;
    std::set<std::string> targets, folders;
    for (const TInstallItem& item : items) {
        TJournalFile f;
        if (!relative(item.Target, f.Target) || !relative(item.Staged, f.Staged) ||
            f.Staged.rfind("Update/", 0) != 0 || !Exists(item.Staged) ||
            FirstComponent(f.Target) == "Update" ||
            FirstComponent(f.Staged.substr(7)) == kJournalName ||
            FirstComponent(f.Staged.substr(7)) + "/" == kBackupFolder ||
            !targets.insert(f.Target).second) {
            errno = EINVAL;
            error = Failure(item.Target);
            ClearStaging();
            return false;
        }
        struct stat old {};
        f.Existed = ::lstat(item.Target.c_str(), &old) == 0;
        if (f.Existed && S_ISDIR(old.st_mode)) {
            errno = EISDIR;
            error = Failure(item.Target);
            ClearStaging();
            return false;
        }
        if (f.Existed && S_ISREG(old.st_mode)) ::chmod(item.Staged.c_str(), old.st_mode & 07777);
        if (item.MakeExecutable) MakeFileExecutable(item.Staged);
        f.Backup = "Update/" + std::string(kBackupFolder) + std::to_string(journal.Files.size());
        // Folders the install makes, parents first, so undoing can remove them again.
        std::vector<std::string> missing;
        for (fs::path p = fs::path(f.Target).parent_path(); !p.empty(); p = p.parent_path())
            if (!Exists(FAppDir + p.string())) missing.push_back(p.string());
        for (auto it = missing.rbegin(); it != missing.rend(); ++it)
            if (folders.insert(*it).second) journal.NewFolders.push_back(*it);
        journal.Files.push_back(std::move(f));
    }
    std::error_code ec;
    fs::remove_all(FStagingDir + kBackupFolder, ec);
    fs::create_directories(FStagingDir + kBackupFolder, ec);
    // The staged bytes reach the disk before a journal may name them.
    SyncFileSystem(FStagingDir);
    if (!WriteFileAtomic(JournalPath(), FormatJournal(journal))) {
        error = Failure(JournalPath());
        ClearStaging();
        return false;
    }
    const TOutcome outcome = Carry(journal, error);
    // The journal stays only when an old file could not be put back.
    if (outcome != TOutcome::Stuck) Close();
    return outcome == TOutcome::Finished;
}

bool TUpdateInstaller::Recover(std::string& error, bool* found) const {
    if (found) *found = false;
    std::string text;
    if (!ReadWholeFile(JournalPath(), text)) {
        if (!HasJournal()) return true;
        error = Failure(JournalPath());
        return false;
    }
    if (found) *found = true;
    const auto journal = ParseJournal(text);
    if (!journal) {
        error = JournalPath() + ": damaged, the update is left as it is";
        return false;
    }
    WriteLog("TUpdateInstaller", "finishing an interrupted install: " + JournalPath());
    const TOutcome outcome = Carry(*journal, error);
    if (outcome == TOutcome::Stuck) return false;
    Close();
    WriteLog("TUpdateInstaller",
             outcome == TOutcome::Finished ? "install finished" : "install undone: " + error);
    return true;
}

bool RecoverInterruptedUpdate(const std::string& appDir, std::string* error) {
    const TUpdateInstaller installer(appDir);
    if (!installer.HasJournal()) return true;
    // A running updater is in the middle of this install; it finishes it.
    TSingleInstanceLock updater("VorixUpdate");
    if (!updater.Acquired()) return true;
    std::string text;
    const bool ok = installer.Recover(text);
    if (!ok) WriteLog("TUpdateInstaller", text);
    if (error) *error = text;
    return ok;
}

} // namespace ovx
