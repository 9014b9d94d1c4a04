#pragma once
// A program started by a test: its output lines are collected on a thread so the test can
// wait for a line, and it is ended when the object goes.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace ovx::test {

class TChildProcess {
public:
    // Output: which stream is collected (the other goes to the test's stderr).
    enum class TOutput { Stdout, Stderr };
    TChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& environment = {},
                  TOutput output = TOutput::Stdout);
    ~TChildProcess();

    pid_t Pid() const { return FPid; }
    bool Started() const { return FPid > 0; }
    // Waits until a line containing `part` was printed (the count-th such line).
    bool WaitForLine(const std::string& part, std::chrono::milliseconds timeout,
                     int count = 1) const;
    std::vector<std::string> Lines() const;
    // Waits until the program's output stream has closed, so Lines() holds all of it.
    bool WaitForOutputEnd(std::chrono::milliseconds timeout) const;
    bool HasLine(const std::string& part) const;
    // Waits for the exit; the exit code, or -1 on time-out / a signal.
    int WaitForExit(std::chrono::milliseconds timeout);
    bool Running();
    void Signal(int signal);

private:
    void ReadLines(int fd);
    pid_t FPid = -1;
    bool FExited = false;
    int FStatus = 0;
    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    std::vector<std::string> FLines;
    bool FOutputEnded = false;
    std::thread FReader;
};

} // namespace ovx::test
