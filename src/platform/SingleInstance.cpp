/*
 * Holds a per-name lock by binding a Unix socket in Linux's abstract namespace; the kernel frees
 * the name when the descriptor closes, even after a crash, so no stale file remains.
 */
#include "platform/SingleInstance.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ovx {

TSingleInstanceLock::TSingleInstanceLock(const std::string& name) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string abstractName = "Orbivex." + name;
    const size_t length = std::min(abstractName.size(), sizeof address.sun_path - 1);
    // sun_path[0] stays zero, which marks the name as abstract.
    std::memcpy(address.sun_path + 1, abstractName.data(), length);
    // Every counted byte belongs to the name, so the size must end exactly after it.
    const socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0) {
        close(fd);
        return;
    }
    FFd = fd;
}

TSingleInstanceLock::~TSingleInstanceLock() {
    if (FFd >= 0) close(FFd);
}

} // namespace ovx
