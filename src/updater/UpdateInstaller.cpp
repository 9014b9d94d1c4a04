#include "updater/UpdateInstaller.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ovx {
namespace fs = std::filesystem;

namespace {

// True when every replaced file has its old content back.
bool RollBack(const std::vector<TReplaced>& done) {
    bool restored = true;
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        if (it->Backup.empty())
            ::unlink(it->Target.c_str());
        else if (::rename(it->Backup.c_str(), it->Target.c_str()) != 0)
            restored = false;
    }
    return restored;
}

} // namespace

TUpdateInstaller::TUpdateInstaller(std::string appDir)
    : FAppDir(std::move(appDir)), FStagingDir(FAppDir + "Update/") {}

void TUpdateInstaller::ClearStaging() const {
    std::error_code ec;
    fs::remove_all(FStagingDir, ec);
}

bool MakeFileExecutable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    const mode_t mode = st.st_mode & 07777;
    return ::chmod(path.c_str(), mode | ((mode & 0444) >> 2)) == 0;
}

void TUpdateInstaller::Abandon(const std::vector<TReplaced>& done, std::string& error) const {
    // The staged files are of no further use; the old files' second names are kept only
    // when one of them could not be put back.
    if (RollBack(done))
        ClearStaging();
    else
        error += " (old files kept in " + FStagingDir + ".previous/)";
}

bool TUpdateInstaller::Install(const std::vector<TInstallItem>& items, std::string& error) const {
    const std::string backupDir = FStagingDir + ".previous/";
    std::vector<TReplaced> done;
    int index = 0;
    for (const TInstallItem& item : items) {
        std::error_code ec;
        fs::create_directories(fs::path(item.Target).parent_path(), ec);
        struct stat old {};
        const bool existed = ::lstat(item.Target.c_str(), &old) == 0;
        if (existed && S_ISREG(old.st_mode)) ::chmod(item.Staged.c_str(), old.st_mode & 07777);
        if (item.MakeExecutable) MakeFileExecutable(item.Staged);
        TReplaced step{item.Target, {}};
        if (existed) {
            // A second name for the old file, so it can come back if a later move fails.
            step.Backup = backupDir + std::to_string(index++);
            fs::create_directories(backupDir, ec);
            if (::link(item.Target.c_str(), step.Backup.c_str()) != 0) {
                fs::copy_file(item.Target, step.Backup, fs::copy_options::overwrite_existing, ec);
                if (ec) {
                    error = item.Target + ": " + ec.message();
                    Abandon(done, error);
                    return false;
                }
                ::chmod(step.Backup.c_str(), old.st_mode & 07777);
            }
        }
        if (::rename(item.Staged.c_str(), item.Target.c_str()) != 0) {
            error = item.Target + ": " + std::strerror(errno);
            Abandon(done, error);
            return false;
        }
        done.push_back(std::move(step));
    }
    ClearStaging();
    return true;
}

} // namespace ovx
