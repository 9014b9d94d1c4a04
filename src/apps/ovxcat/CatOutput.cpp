/*
 * Turns events into single stdout lines, draws the progress bar on stderr, parses addresses and
 * waits for a stop signal. One mutex from OutputLock covers both output streams, so a bar update
 * never lands in the middle of an event line. The signal handler only sets an atomic flag, which
 * WaitForStop polls.
 */
#include "apps/ovxcat/CatOutput.h"

#include "transport/Un_PackProtocol.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace ovx::cat {

namespace {

// Never set back to false: once a signal has come, each later WaitForStop returns immediately.
std::atomic<bool> StopRequested{false};
void OnSignal(int) {
    StopRequested = true;
}

} // namespace

std::mutex& OutputLock() {
    static std::mutex lock;
    return lock;
}

void Emit(bool json, const nlohmann::json& j, const std::string& plain) {
    std::lock_guard g(OutputLock());
    // Indent -1 keeps the JSON on one line, and the replace handler substitutes invalid UTF-8,
    // which a received text may hold, where dump would otherwise throw.
    const std::string line =
        json ? j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) : plain;
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Addr(const std::string& ip, int port) {
    return ip + ":" + std::to_string(port);
}

bool SplitAddr(const std::string& text, std::string& ip, uint16_t& port) {
    const size_t c = text.rfind(':');
    if (c == std::string::npos) return false;
    ip = text.substr(0, c);
    uint32_t n = 0;
    // ip has already been overwritten here, so callers must not use it after a false result.
    if (!TryStrToIp(ip, n)) return false;
    const std::string p = text.substr(c + 1);
    // At most five digits keeps stol from overflowing; "99999" passes here and fails the range
    // test below.
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long v = std::stol(p);
    if (v < 1 || v > 65535) return false;
    port = uint16_t(v);
    return true;
}

TProgress::TProgress(const char* what, std::chrono::milliseconds showAfter)
    : FWhat(what), FShowAfter(showAfter), FStart(std::chrono::steady_clock::now()),
      FTerminal(isatty(2)) {}

void TProgress::Update(double fraction, int64_t bytes) {
    if (!FTerminal) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - FStart < FShowAfter || now - FLast < std::chrono::milliseconds(100)) return;
    FLast = now;
    // The floor of one millisecond avoids a division by zero when showAfter is 0.
    const double secs = std::max(1e-3, std::chrono::duration<double>(now - FStart).count());
    // The bar is 30 characters wide: a fraction of 0.5 gives 15 marks.
    const int filled = int(fraction * 30);
    std::lock_guard g(OutputLock());
    std::fprintf(stderr, "\r%s [%-30s] %5.1f%% %8.1f MB/s", FWhat,
                 std::string(size_t(filled), '#').c_str(), fraction * 100,
                 double(bytes) / 1e6 / secs);
    FShown = true;
}

void TProgress::Done() {
    // FShown is cleared below, so the destructor's own call after an explicit Done adds no second
    // line break.
    if (FShown) {
        std::lock_guard g(OutputLock());
        std::fputc('\n', stderr);
    }
    FShown = false;
}

void CatchStopSignals() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}

void WaitForStop() {
    while (!StopRequested)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

} // namespace ovx::cat
