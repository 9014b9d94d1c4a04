/*
 * Decides whether this process becomes the browser or passes its arguments to one already running.
 * BrowserSocketPath names the meeting point from the configuration folder, and Claim then
 * alternates between trying the lock beside it and talking to the socket until one works or time
 * runs out. The lock alone decides who is first; the socket just carries the arguments. The
 * arguments should go through HandOverArguments beforehand, because the request is split by lines.
 */
#include "shell/wiring/SingleBrowser.h"

#include "platform/Trace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace ovx {
namespace {

// A folder that exists, is this user's and nobody else may enter.
bool PrivateFolder(const std::string& dir) {
    struct stat st = {};
    // lstat looks at a link itself, so a symbolic link is refused even when it leads to a private
    // folder. The mask rejects any right for group or others: 0700 passes, 0750 leaves 050 and
    // fails.
    if (::lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && PrivateFolder(runtime)) return runtime;
    const std::string own = "/tmp/orbivex-" + std::to_string(::getuid());
    ::mkdir(own.c_str(), 0700);
    // The result of mkdir does not matter, as the folder may exist from an earlier start. This
    // check decides, and turns down one that belongs to another user.
    return PrivateFolder(own) ? own : std::string();
}

// FNV-1a: the same folder gives the same name in every build.
std::string NameOf(const std::string& text) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // Sixteen hexadecimal digits and the closing zero.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may accept just a part, hence the loop. MSG_NOSIGNAL makes a closed peer an error
        // return instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

} // namespace

std::string BrowserSocketPath(const std::string& userConfigDir) {
    const std::string folder = RuntimeFolder();
    if (folder.empty()) return {};
    std::error_code ec;
    // Links and dots are resolved and trailing slashes cut, so different spellings of one folder
    // lead to the same lock. A lone "/" is kept.
    std::filesystem::path config = std::filesystem::weakly_canonical(userConfigDir, ec);
    if (ec) config = userConfigDir;
    std::string key = config.string();
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    const std::string path = folder + "/Orbivex-" + NameOf(key);
    // A Unix socket's name has room for 107 bytes.
    return path.size() < sizeof(sockaddr_un::sun_path) ? path : std::string();
}

std::vector<std::string> HandOverArguments(const std::vector<std::string>& arguments,
                                           const std::string& workingDir) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    for (std::string arg : arguments) {
        std::erase_if(arg, [](char c) { return c == '\n' || c == '\r'; });
        // An empty line ends the request on the socket, so an empty argument would cut off those
        // after it.
        if (arg.empty()) continue;
        std::error_code ec;
        const fs::path path(arg);
        // With the working folder /home/a, an existing "b.html" becomes "/home/a/b.html".
        // Addresses with "://" and words that name no file stay as typed.
        if (arg.find("://") == std::string::npos && path.is_relative() &&
            fs::exists(fs::path(workingDir) / path, ec))
            arg = (fs::path(workingDir) / path).lexically_normal().string();
        out.push_back(std::move(arg));
    }
    return out;
}

TSingleBrowser::TSingleBrowser(std::string socketPath) : FSocketPath(std::move(socketPath)) {}

TSingleBrowser::~TSingleBrowser() {
    // The kernel lets go of the lock with the descriptor.
    if (FLock >= 0) ::close(FLock);
}

bool TSingleBrowser::TryLock() {
    // The descriptor is kept between attempts. If it is still negative after a false result, the
    // file could not be opened; otherwise another process holds the lock. Claim relies on this
    // difference.
    if (FLock < 0) {
        FLock = ::open((FSocketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FLock < 0) return false;
    }
    return ::flock(FLock, LOCK_EX | LOCK_NB) == 0;
}

TStartRole TSingleBrowser::Claim(const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds wait) {
    if (FSocketPath.empty()) return TStartRole::Unguarded;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // The lock is tried before the clock is looked at, so even a wait of zero gets one full
        // attempt.
        if (TryLock()) return TStartRole::First;
        if (FLock < 0) {
            WriteLog("Single browser", "cannot open the lock: " + std::string(strerror(errno)));
            return TStartRole::Unguarded;
        }
        const int handed = HandOver(arguments, deadline);
        if (handed > 0) return TStartRole::HandedOver;
        if (handed < 0 || std::chrono::steady_clock::now() >= deadline) return TStartRole::NoAnswer;
        // Not listening yet (still starting) or closing: ask again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

int TSingleBrowser::HandOver(const std::vector<std::string>& arguments,
                             std::chrono::steady_clock::time_point deadline) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    struct Closer {
        int Fd;
        ~Closer() { ::close(Fd); }
    } closer{fd};
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The copy includes the closing zero and needs a path of at most 107 bytes, which
    // BrowserSocketPath guarantees for the paths it returns.
    std::memcpy(address.sun_path, FSocketPath.c_str(), FSocketPath.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 0;
    std::string request = std::string(kGreeting) + "\n";
    for (const std::string& arg : arguments)
        request += arg + "\n";
    request += "\n";
    if (!SendAll(fd, request)) return 0;
    std::string reply;
    for (;;) {
        // The remaining time is worked out anew each round, so interruptions and replies arriving
        // in pieces cannot stretch the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return -1;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
        char buffer[64];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        // The peer closed before a full line arrived. Returning 0 lets Claim try the lock again.
        if (n <= 0) return 0;
        reply.append(buffer, size_t(n));
        if (reply.find('\n') != std::string::npos)
            return reply.substr(0, reply.find('\n')) == kAnswer ? 1 : 0;
    }
}

} // namespace ovx
