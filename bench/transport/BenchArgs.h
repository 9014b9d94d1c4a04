#pragma once
// Strict reading of the benchmarks' numeric arguments: a size or count that does not parse
// whole, or is out of range, is refused rather than read as 0 (which would run rounds that
// can only fail).
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ovx::bench {

// A decimal number in (0, max], the whole text.
inline bool ParsePositive(const char* text, double max, double& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v <= 0 || v > max) return false;
    out = v;
    return true;
}

// A whole number in [1, max], the whole text.
inline bool ParseCount(const char* text, long max, long& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < 1 || v > max) return false;
    out = v;
    return true;
}

} // namespace ovx::bench
