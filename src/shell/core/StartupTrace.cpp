#include "shell/core/StartupTrace.h"

#include "platform/Trace.h"

#include <cstdio>
#include <ctime>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace ovx {
namespace {

double NowBootMs() {
    timespec t{};
    clock_gettime(CLOCK_BOOTTIME, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The process's start on the same clock: field 22 of /proc/self/stat, in clock ticks since
// boot. Read once; the first call comes early in main.
double ProcessStartBootMs() {
    static const double start = [] {
        std::ifstream in("/proc/self/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = stat.rfind(')');
        if (close == std::string::npos) return NowBootMs();
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        // Fields after the name start at 3 (the state); the start time is field 22.
        for (int i = 3; i <= 22 && fields >> field; ++i) {
        }
        const long ticks = sysconf(_SC_CLK_TCK);
        return ticks > 0 ? std::stod(field) * 1000.0 / double(ticks) : NowBootMs();
    }();
    return start;
}

} // namespace

double MsSinceProcessStart() {
    return NowBootMs() - ProcessStartBootMs();
}

void TraceStartup(std::string_view step) {
    WriteLog("Startup", fmt::format("{} at {:.0f} ms", step, MsSinceProcessStart()));
}

void TraceStartupStep(std::string_view step, double began) {
    const double now = MsSinceProcessStart();
    WriteLog("Startup",
             fmt::format("{} took {:.1f} ms, done at {:.0f} ms", step, now - began, now));
}

} // namespace ovx
