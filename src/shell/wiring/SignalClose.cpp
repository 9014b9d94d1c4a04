#include "shell/wiring/SignalClose.h"

#include "platform/Trace.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovx {
namespace {

// The handler may only do async-signal-safe work: it writes the signal number into a socket
// the event loop watches (the self-pipe).
int GSignalFds[2] = {-1, -1};

void OnSignal(int signal) {
    const char byte = char(signal);
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(GSignalFds[1], &byte, 1);
    errno = saved;
}

void SetHandler(int signal, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

void EndAtOnce(int) {
    ::_exit(0);
}

} // namespace

void EndOnSignalUntilTheWindowExists() {
    SetHandler(SIGTERM, EndAtOnce);
    SetHandler(SIGINT, EndAtOnce);
}

TSignalClose::TSignalClose(std::function<void()> close, QObject* parent)
    : QObject(parent), FClose(std::move(close)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, GSignalFds) != 0) {
        WriteLog("信号处理：", "socketpair failed");
        return;
    }
    FNotifier = new QSocketNotifier(GSignalFds[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (::read(GSignalFds[0], buffer, sizeof buffer) > 0) {
        }
        if (FClosing) return;
        FClosing = true;
        // A second signal ends the process as the user asked; a close that hangs (a page's
        // dialog, a stuck helper) ends it after the grace time.
        SetHandler(SIGTERM, SIG_DFL);
        SetHandler(SIGINT, SIG_DFL);
        ::alarm(kGraceSeconds);
        WriteLog("信号处理：", "closing on a signal");
        if (FClose) FClose();
    });
    SetHandler(SIGTERM, OnSignal);
    SetHandler(SIGINT, OnSignal);
}

TSignalClose::~TSignalClose() {
    SetHandler(SIGTERM, SIG_DFL);
    SetHandler(SIGINT, SIG_DFL);
    delete FNotifier;
    FNotifier = nullptr;
    for (int& fd : GSignalFds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

} // namespace ovx
