#pragma once
// Output and address helpers shared by ovxcat's commands. All lines go through Emit, so
// events from different threads and commands never interleave on stdout.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace ovx::cat {

// Held while writing any output line (stdout events, the stderr progress bar).
std::mutex& OutputLock();
// One line: the JSON object with --json, the plain text otherwise.
void Emit(bool json, const nlohmann::json& j, const std::string& plain);
std::string Addr(const std::string& ip, int port);
// "IP:PORT" with a dotted IPv4 address and a decimal port 1..65535.
bool SplitAddr(const std::string& text, std::string& ip, uint16_t& port);

// A one-line progress bar on stderr, only on a terminal, at most ten times a second and only
// once showAfter has passed since it was made.
class TProgress {
public:
    explicit TProgress(const char* what,
                       std::chrono::milliseconds showAfter = std::chrono::seconds(1));
    ~TProgress() { Done(); }
    void Update(double fraction, int64_t bytes);
    // Ends the bar's line, if one was drawn.
    void Done();

private:
    const char* FWhat;
    std::chrono::milliseconds FShowAfter;
    std::chrono::steady_clock::time_point FStart, FLast;
    bool FShown = false;
    bool FTerminal; // asked once: updates come every few packages
};

// From here on SIGINT and SIGTERM end WaitForStop instead of the program.
void CatchStopSignals();
// Returns once one of those signals came.
void WaitForStop();

} // namespace ovx::cat
