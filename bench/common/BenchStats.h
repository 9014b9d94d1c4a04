#pragma once
// What every benchmark prints with its figures: medians of its rounds and the machine's load.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace ovx::bench {

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The three load averages of /proc/loadavg, as one text.
inline std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

} // namespace ovx::bench
