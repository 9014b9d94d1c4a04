/*
 * Runs a program with one of its output streams on a pipe and lets a test wait for a line, for the
 * stream's end or for the exit. The constructor spawns the child and starts a reader thread, which
 * fills FLines and wakes the waiters under FLock. FPid, FExited and FStatus have no lock, so
 * waiting for the exit, signalling and asking whether it runs belong on one thread. WaitForExit
 * collects the exit once and later calls answer from the stored status.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ovx::test {

TChildProcess::TChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment,
                             TOutput output) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // An inherited variable is dropped when the caller names it too, so the child never gets
        // two entries for that name.
        if (environment.count(entry.substr(0, entry.find('='))) == 0) env.push_back(entry);
    }
    for (const auto& [name, value] : environment)
        env.push_back(name + "=" + value);
    std::vector<char*> envp, argv;
    // envp and argv point into these strings, so env and args must be complete before the first
    // pointer is taken; a later push_back could move them.
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = arguments;
    args.insert(args.begin(), program);
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1],
                                     output == TOutput::Stdout ? STDOUT_FILENO : STDERR_FILENO);
    if (posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The reader sees end of file only when no write end is left, so the parent gives up its own.
    // The child's dup2 copy does not carry O_CLOEXEC and survives the exec.
    close(pipeFds[1]);
    FReader = std::thread([this, fd = pipeFds[0]] { ReadLines(fd); });
}

TChildProcess::~TChildProcess() {
    // A polite stop first, so the program can clean up after itself.
    if (Running()) {
        Signal(SIGTERM);
        if (WaitForExit(std::chrono::seconds(3)) == -1 && Running()) {
            Signal(SIGKILL);
            WaitForExit(std::chrono::seconds(5));
        }
    }
    if (FReader.joinable()) FReader.join();
}

void TChildProcess::ReadLines(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, size_t(n));
        for (size_t p; (p = pending.find('\n')) != std::string::npos;) {
            std::lock_guard<std::mutex> lock(FLock);
            FLines.push_back(pending.substr(0, p));
            pending.erase(0, p + 1);
            FChanged.notify_all();
        }
    }
    close(fd);
    std::lock_guard<std::mutex> lock(FLock);
    // Text after the last newline still counts as a line.
    if (!pending.empty()) FLines.push_back(pending);
    FOutputEnded = true;
    FChanged.notify_all();
}

bool TChildProcess::WaitForLine(const std::string& part, std::chrono::milliseconds timeout,
                                int count) const {
    std::unique_lock<std::mutex> lock(FLock);
    return FChanged.wait_for(lock, timeout, [&] {
        int seen = 0;
        for (const auto& line : FLines)
            seen += line.find(part) != std::string::npos;
        return seen >= count;
    });
}

std::vector<std::string> TChildProcess::Lines() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FLines;
}

bool TChildProcess::HasLine(const std::string& part) const {
    for (const auto& line : Lines())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

bool TChildProcess::WaitForOutputEnd(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(FLock);
    return FChanged.wait_for(lock, timeout, [this] { return FOutputEnded; });
}

int TChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!FExited && FPid > 0) {
        // WNOHANG makes this a poll: with a time-out of 0 the kernel is asked once and the call
        // returns.
        const pid_t r = waitpid(FPid, &FStatus, WNOHANG);
        if (r == FPid) {
            FExited = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return FExited && WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1;
}

bool TChildProcess::Running() {
    if (FPid <= 0 || FExited) return false;
    // -1 also stands for death by a signal, so FExited is what tells an ended child from a running
    // one.
    return WaitForExit(std::chrono::milliseconds(0)) == -1 && !FExited;
}

void TChildProcess::Signal(int signal) {
    // After the exit was collected the pid may belong to another process, so it is no longer
    // signalled.
    if (FPid > 0 && !FExited) kill(FPid, signal);
}

} // namespace ovx::test
