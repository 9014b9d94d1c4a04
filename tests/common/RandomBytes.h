#pragma once
// Test payloads: the same seed gives the same bytes.
#include <cstddef>
#include <random>
#include <string>

namespace ovx::test {

inline std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(rng());
    return s;
}

} // namespace ovx::test
