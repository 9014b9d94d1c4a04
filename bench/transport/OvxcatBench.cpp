// Goodput and processor time of `ovxcat send --file` into `ovxcat listen --out` on loopback,
// against the plain one-answer-per-datagram UDP ceiling measured in the same run. The machine
// is shared, so the two alternate over several rounds, the medians are compared and the load
// average is printed with them.
// Usage: bench_ovxcat [megabytes=100] [rounds=5] [path-to-ovxcat]
#include "BenchArgs.h"
#include "UdpCeiling.h"
#include "common/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Ovxcat = OVXCAT_PATH;

struct TRun {
    double seconds = 0, cpu = 0;
    long resent = -1; // retransmitted packages, as the sender reported them
    bool ok = false;
};

// The number after "resent": in the sender's JSON line, or -1.
long ResentOf(const std::string& log) {
    std::ifstream in(log);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    const size_t at = all.find("\"resent\":");
    return at == std::string::npos ? -1 : std::atol(all.c_str() + at + 9);
}

TRun Transfer(const std::string& work, const std::string& source, int round) {
    const std::string dir = work + "/out" + std::to_string(round);
    // Logs of their own per round: with one log for all, the wait for "listening" could read
    // the previous listener's line before the new one had even bound its port, and the first
    // window of the transfer went nowhere (a 3 s stall until it was sent again).
    const std::string log = work + "/listen" + std::to_string(round) + ".log";
    const std::string sendLog = work + "/send" + std::to_string(round) + ".log";
    const int port = 32000 + (getpid() % 1000) * 8 + round % 8;
    const pid_t listener = ovx::bench::Spawn(
        Ovxcat,
        {"listen", "--port", std::to_string(port), "--bind", "127.0.0.1", "--out", dir, "--json"},
        log);
    TRun run;
    if (!ovx::bench::WaitForText(log, "listening", 5000)) return run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t sender = ovx::bench::Spawn(Ovxcat,
                                           {"send", "--to", "127.0.0.1:" + std::to_string(port),
                                            "--file", source, "--bind", "127.0.0.1", "--json"},
                                           sendLog);
    double senderCpu = 0, listenerCpu = 0;
    long rssKb = 0; // not reported here
    const int status = ovx::bench::Reap(sender, rssKb, senderCpu);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool saved = ovx::bench::WaitForText(log, "\"event\":\"stream\"", 10000);
    kill(listener, SIGTERM);
    ovx::bench::Reap(listener, rssKb, listenerCpu);
    run.cpu = senderCpu + listenerCpu;
    run.resent = ResentOf(sendLog);
    std::string received;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".bin") received = e.path().string();
    run.ok = status == 0 && saved && !received.empty() && ovx::bench::SameFile(source, received);
    fs::remove_all(dir);
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void PrintLoad(const char* when) {
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

} // namespace

const char* const Usage =
    "Usage: bench_ovxcat [megabytes=100] [rounds=5] [path-to-ovxcat]\n"
    "  Sends a file of the given whole number of megabytes from `ovxcat send --file` to\n"
    "  `ovxcat listen --out` on loopback, alternating with the plain UDP ceiling, and prints\n"
    "  the median goodput ratio and the processor time per GB of both ends.\n";

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        }
    long mb = 100, rounds = 5;
    if (argc > 1 && !ovx::bench::ParseCount(argv[1], 100000, mb)) {
        std::fprintf(stderr, "bench_ovxcat: bad size '%s' (whole megabytes, 1 or more)\n%s",
                     argv[1], Usage);
        return 2;
    }
    if (argc > 2 && !ovx::bench::ParseCount(argv[2], 1000, rounds)) {
        std::fprintf(stderr, "bench_ovxcat: bad number of rounds '%s'\n%s", argv[2], Usage);
        return 2;
    }
    if (argc > 3) Ovxcat = argv[3];
    if (argc > 4) {
        std::fprintf(stderr, "bench_ovxcat: too many arguments\n%s", Usage);
        return 2;
    }
    char tmpl[] = "/tmp/ovx-catbench-XXXXXX";
    const std::string work = mkdtemp(tmpl);
    const std::string source = work + "/payload.bin";
    const size_t bytes = size_t(mb) * 1000 * 1000;
    {
        std::ofstream out(source, std::ios::binary);
        std::mt19937_64 rng(1);
        std::vector<uint64_t> block(125000);
        for (long i = 0; i < mb; ++i) {
            for (auto& v : block)
                v = rng();
            out.write(reinterpret_cast<const char*>(block.data()), 1000 * 1000);
        }
    }
    std::printf("%ld MB, ovxcat send --file -> ovxcat listen --out, %ld rounds\n", mb, rounds);
    PrintLoad("before");
    std::vector<double> ceiling, ours, cpuPerGB;
    bool allOk = true;
    for (int r = 0; r < rounds; ++r) {
        // Alternate the order so neither always runs on a warmer machine.
        TRun run;
        if (r % 2) ceiling.push_back(ovx::bench::UdpCeilingMBps(bytes));
        run = Transfer(work, source, r);
        if (r % 2 == 0) ceiling.push_back(ovx::bench::UdpCeilingMBps(bytes));
        allOk = allOk && run.ok;
        ours.push_back(double(bytes) / 1e6 / run.seconds);
        cpuPerGB.push_back(run.cpu / (double(bytes) / 1e9));
        std::printf("  round %d: ceiling %7.1f MB/s, ovxcat %7.1f MB/s (%.2fx), CPU %.1f s per GB "
                    "both ends, %ld resent %s\n",
                    r + 1, ceiling.back(), ours.back(), ours.back() / ceiling.back(),
                    cpuPerGB.back(), run.resent, run.ok ? "" : "FAILED");
    }
    fs::remove_all(work);
    PrintLoad("after");
    std::printf("medians: ceiling %.1f MB/s, ovxcat %.1f MB/s, ratio %.2f (target >= 0.85); "
                "CPU %.1f s per GB both ends (target <= 8)\n",
                Median(ceiling), Median(ours), Median(ours) / Median(ceiling), Median(cpuPerGB));
    if (!allOk) std::printf("a transfer failed\n");
    return allOk ? 0 : 1;
}
