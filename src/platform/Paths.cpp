#include "platform/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ovx {
namespace fs = std::filesystem;

std::string IncludeTrailingPathDelimiter(std::string path) {
    if (path.empty() || path.back() != '/') path.push_back('/');
    return path;
}

std::string ProgramDir() {
    if (const char* dir = std::getenv("ORBIVEX_PROGRAM_DIR"); dir != nullptr && *dir != '\0')
        return IncludeTrailingPathDelimiter(dir);
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the text is built from the returned length n.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return WorkingDir();
    return IncludeTrailingPathDelimiter(fs::path(std::string(buffer, size_t(n))).parent_path());
}

std::string WorkingDir() {
    std::error_code ec;
    return IncludeTrailingPathDelimiter(fs::current_path(ec).string());
}

namespace {

std::string XdgDir(const char* variable, const char* fallbackBelowHome) {
    // Only an absolute path counts; a relative or empty value falls through to the folder below
    // HOME.
    if (const char* dir = std::getenv(variable); dir != nullptr && *dir == '/')
        return IncludeTrailingPathDelimiter(dir);
    const char* home = std::getenv("HOME");
    return IncludeTrailingPathDelimiter(std::string(home ? home : "/tmp") + "/" +
                                        fallbackBelowHome);
}

std::string Ensure(const std::string& dir) {
    std::error_code ec;
    // The error is dropped and the path returned regardless, so a caller notices a missing folder
    // only when opening a file in it.
    fs::create_directories(dir, ec);
    return dir;
}

} // namespace

std::string UserConfigDir() {
    return Ensure(XdgDir("XDG_CONFIG_HOME", ".config") + "Orbivex/");
}

std::string FavoritesDir() {
    return Ensure(XdgDir("XDG_DATA_HOME", ".local/share") + "Orbivex/Favorites/");
}

bool WriteFileAtomic(const std::string& path, std::string_view data, int mode) {
    const fs::path target(path);
    // The temporary name must fit wherever the final name fits (255 bytes on most file
    // systems), so only the start of a long name goes into it.
    const std::string stem = target.filename().string().substr(0, 200);
    std::string tmpl = (target.parent_path() / ("." + stem + ".XXXXXX")).string();
    if (target.parent_path().empty()) tmpl = "." + stem + ".XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0) return false;
    // Keep the existing file's permissions unless the caller asks for others.
    struct stat st {};
    if (mode >= 0)
        fchmod(fd, mode_t(mode));
    else if (stat(path.c_str(), &st) == 0)
        fchmod(fd, st.st_mode & 07777);
    else
        fchmod(fd, 0644);
    const char* p = data.data();
    size_t left = data.size();
    int error = 0;
    while (left > 0 && error == 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    // A full disk may only show at fsync or close, when the file system allocates late.
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(tmpl.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(tmpl.c_str());
        errno = error;
        return false;
    }
    // The rename lives in the folder: without this a power cut can bring back the old file,
    // or no file at all where there was none before.
    return SyncFolder(target.parent_path().empty() ? "." : target.parent_path().string());
}

bool SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

bool SyncFileSystem(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = syncfs(fd) == 0;
    close(fd);
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    // An empty file sets the fail bit on buffer, not on in, so it still gives an empty text and
    // true.
    buffer << in.rdbuf();
    data = buffer.str();
    return !in.bad();
}

} // namespace ovx
