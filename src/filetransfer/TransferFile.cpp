#include "filetransfer/TransferFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovx {

namespace {

// Closes a descriptor unless released.
struct TFdGuard {
    int fd;
    ~TFdGuard() {
        if (fd >= 0) ::close(fd);
    }
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

// Asks the open descriptor, not the path, so the answer holds for the very file that will be used.
bool IsRegularFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Opening a name below an already opened folder, never through a symbolic link and never
// blocking on a FIFO; only regular files are kept, locked exclusively.
int OpenBelow(int dirFd, const std::string& Name, int ExtraFlags) {
    TFdGuard fd{::openat(dirFd, Name.c_str(),
                         O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | ExtraFlags, 0644)};
    // The guard closes nothing here, so errno still holds the reason from openat; OpenTargetFile
    // checks it for EEXIST.
    if (fd.fd < 0) return -1;
    if (!IsRegularFile(fd.fd) || ::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) return -1;
    ::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
    return fd.release();
}

int OpenFolder(const std::string& Folder) {
    return ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Keeps the target directly inside its folder: "a/b", ".." and an empty name are refused.
bool IsSingleComponent(const std::string& Name) {
    return !Name.empty() && Name != "." && Name != ".." && Name.find('/') == std::string::npos;
}

} // namespace

TFdStream::~TFdStream() {
    // Flushing comes first and closing last, so OnClose finds the held-back bytes already passed
    // on and the descriptor still open.
    Flush();
    if (OnClose) OnClose(this);
    if (FFd >= 0) ::close(FFd);
}

void TFdStream::SetWriteBuffer(size_t Bytes) {
    Flush();
    FPendingCap = Bytes;
    FPending.clear();
}

bool TFdStream::Flush() {
    if (!FPending.empty() && !FFailed)
        WriteThrough(FPendingAt, FPending.data(), int64_t(FPending.size()));
    FPending.clear();
    return !FFailed;
}

int64_t TFdStream::Read(void* Buffer, int64_t Count) {
    const int64_t n = ReadAt(FPosition, Buffer, Count);
    FPosition += n;
    return n;
}

int64_t TFdStream::Write(const void* Buffer, int64_t Count) {
    const int64_t n = WriteAt(FPosition, Buffer, Count);
    FPosition += n;
    return n;
}

int64_t TFdStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    const int64_t base = Origin == TSeekOrigin::soBeginning ? 0
                         : Origin == TSeekOrigin::soCurrent ? FPosition
                                                            : Size();
    // Also catches a Size of -1. The position stays unchanged on failure; -10 from the end of a
    // 100-byte file gives 90.
    if (base < 0 || base + Offset < 0) return -1;
    FPosition = base + Offset;
    return FPosition;
}

int64_t TFdStream::Size() {
    // Held-back bytes may lie beyond the current end of the file and must count.
    Flush();
    struct stat st {};
    return ::fstat(FFd, &st) == 0 ? int64_t(st.st_size) : -1;
}

bool TFdStream::SetSize(int64_t NewSize) {
    return Flush() && NewSize >= 0 && ::ftruncate(FFd, NewSize) == 0;
}

int64_t TFdStream::ReadAt(int64_t Offset, void* Buffer, int64_t Count) {
    Flush();
    int64_t done = 0;
    while (Offset >= 0 && done < Count) {
        const ssize_t n =
            ::pread(FFd, static_cast<char*>(Buffer) + done, size_t(Count - done), Offset + done);
        if (n < 0 && errno == EINTR) continue;
        // End of file and errors both end the loop, so the caller sees them as a count below the
        // one asked for.
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t TFdStream::WriteAt(int64_t Offset, const void* Buffer, int64_t Count) {
    if (FFailed || Count <= 0 || Offset < 0) return 0;
    if (FPendingCap == 0) return WriteThrough(Offset, Buffer, Count);
    const bool continues = !FPending.empty() && Offset == FPendingAt + int64_t(FPending.size());
    // With a cap of 4096 and 935-byte writes in order, four fill 3740 bytes; a fifth would make
    // 4675, so the block is flushed and a new one starts with the fifth.
    if (!continues || FPending.size() + size_t(Count) > FPendingCap) {
        if (!Flush()) return 0;
        if (size_t(Count) > FPendingCap) return WriteThrough(Offset, Buffer, Count);
        FPendingAt = Offset;
    }
    const auto* bytes = static_cast<const uint8_t*>(Buffer);
    FPending.insert(FPending.end(), bytes, bytes + Count);
    // Accepted does not mean written: a failure of these bytes shows up only in a later Flush or
    // write.
    return Count;
}

int64_t TFdStream::WriteThrough(int64_t Offset, const void* Buffer, int64_t Count) {
    int64_t done = 0;
    while (Offset >= 0 && done < Count) {
        const ssize_t n = ::pwrite(FFd, static_cast<const char*>(Buffer) + done,
                                   size_t(Count - done), Offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Reported once: the caller learns why the file stays short.
            const int error = n < 0 ? errno : EIO;
            if (!FFailed) {
                FFailed = true;
                FError = error;
                if (OnWriteError) OnWriteError(error);
            }
            break;
        }
        done += n;
    }
    return done;
}

std::unique_ptr<TFdStream> OpenSendFile(const std::string& Path) {
    TFdGuard fd{::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (fd.fd < 0 || !IsRegularFile(fd.fd)) return nullptr;
    // A writer holding the file exclusively keeps it from being sent half-written.
    if (::flock(fd.fd, LOCK_SH | LOCK_NB) != 0) return nullptr;
    ::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<TFdStream>(fd.release());
}

TTargetOpen OpenTargetFile(const std::string& Folder, const std::string& Name) {
    TTargetOpen result;
    if (!IsSingleComponent(Name)) return result;
    TFdGuard dir{OpenFolder(Folder)};
    if (dir.fd < 0) return result;
    struct stat st {};
    const bool exists = ::fstatat(dir.fd, Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    int fd = -1;
    if (!exists) {
        // O_EXCL makes creation fail if the name has appeared since the check, so a new file is
        // never confused with an existing one.
        fd = OpenBelow(dir.fd, Name, O_CREAT | O_EXCL);
        // Someone else created it in between: reopen it like an existing file.
        if (fd < 0 && errno == EEXIST) {
            fd = OpenBelow(dir.fd, Name, 0);
            result.Existed = fd >= 0;
        }
    } else {
        fd = OpenBelow(dir.fd, Name, 0);
        result.Existed = true;
    }
    if (fd >= 0) result.Stream = std::make_unique<TFdStream>(fd);
    return result;
}

std::unique_ptr<TFdStream> CreateTargetFile(const std::string& Folder, const std::string& Name) {
    if (!IsSingleComponent(Name)) return nullptr;
    TFdGuard dir{OpenFolder(Folder)};
    if (dir.fd < 0) return nullptr;
    // Lock first, empty afterwards, so a file in use is never cut.
    TFdGuard fd{OpenBelow(dir.fd, Name, O_CREAT)};
    if (fd.fd < 0 || ::ftruncate(fd.fd, 0) != 0) return nullptr;
    return std::make_unique<TFdStream>(fd.release());
}

size_t ReceiveFileBudget() {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 1024;
    // A limit of 1024 gives (1024 - 16) / 2 = 504. Limits up to 16 give 1, which also avoids
    // wrapping below zero in the unsigned subtraction.
    const rlim_t spare = r.rlim_cur > 16 ? (r.rlim_cur - 16) / 2 : 1;
    return size_t(std::clamp<rlim_t>(spare, 1, 1024));
}

bool ForceFolder(const std::string& Folder) {
    std::error_code ec;
    std::filesystem::create_directories(Folder, ec);
    // create_directories returns false for a folder that already exists, so the outcome is judged
    // by what is there now.
    return std::filesystem::is_directory(Folder, ec);
}

} // namespace ovx
