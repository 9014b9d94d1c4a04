// What a [URL] section of many hosts adds to the profile reads of the browser's start-up:
// TConfigIni::Load, TInternetOptions::Load (every remembered host), and the lookups of the
// first pages' engines, on a Config.ini with 100 000 hosts against one with none. Each round
// reads a freshly written file (nothing parsed before), the two files alternate, and the
// medians are printed with the load average.
// Usage: bench_profile [hosts] [rounds]
#include "config/AppConfig.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "winintegration/InternetOptions.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

std::string ConfigText(int hosts) {
    std::string text = "[Setting]\r\nDefaultEngine=IE\r\nAutoDown=1\r\nNoImage=0\r\n"
                       "[Config]\r\nCertIP=127.0.0.1\r\n[UpdateConfig]\r\nVersion=5\r\n[URL]\r\n";
    for (int i = 0; i < hosts; ++i)
        text += "host" + std::to_string(i) + ".example.org=" + (i % 2 ? "Webkit" : "IE") + "\r\n";
    text += "[Search]\r\nURL=https://www.bing.com/search?q={searchTerms}\r\n";
    return text;
}

// A new file (a new inode) with a modification time in the past, as a user's Config.ini is.
void WriteFresh(const std::string& path, const std::string& text) {
    ovx::WriteFileAtomic(path, text);
    const timeval old[2] = {{1700000000, 0}, {1700000000, 0}};
    utimes(path.c_str(), old);
}

double ReadAsAtStartUp(const std::string& path, const ovx::TRegistry& hkcu) {
    const auto t0 = clock_type::now();
    ovx::TConfigIni config(path);
    const ovx::TAppConfig app = config.Load();
    const ovx::TInternetOptions options = ovx::TInternetOptions::Load(config.Ini(), hkcu);
    // The engine of each of the first pages and the search address.
    size_t found = options.EngineMemory.size() + size_t(app.Version);
    for (int i = 0; i < 20; ++i)
        found += config.Ini()
                     .ReadString("URL", "HOST" + std::to_string(i * 4999) + ".example.org")
                     .size();
    found += config.Ini().ReadString("Search", "URL").size();
    const auto t1 = clock_type::now();
    if (found == 0) std::puts("");
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int hosts = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    char tmpl[] = "/tmp/ovx-bench-profile-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    const std::string dir = tmpl;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    const ovx::TRegistry hkcu(ovx::THive::HKCU);
    const std::string full = ConfigText(hosts), empty = ConfigText(0);
    std::vector<double> withHosts, without;
    for (int r = 0; r < rounds; ++r) {
        WriteFresh(dir + "/empty.ini", empty);
        without.push_back(ReadAsAtStartUp(dir + "/empty.ini", hkcu));
        WriteFresh(dir + "/full.ini", full);
        withHosts.push_back(ReadAsAtStartUp(dir + "/full.ini", hkcu));
    }
    const double e = Median(without), f = Median(withHosts);
    std::printf(
        "start-up profile reads: empty [URL] %.2f ms, %d hosts (%zu KB) %.2f ms: adds %.2f ms"
        " (ratio %.1f)\n",
        e, hosts, full.size() / 1024, f, f - e, f / e);
    std::ifstream load("/proc/loadavg");
    std::string avg;
    std::getline(load, avg);
    std::printf("rounds %d, load average %s\n", rounds, avg.c_str());
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
