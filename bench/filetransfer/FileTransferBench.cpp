// Goodput of a 256 MB file through ovxcat on loopback: the file conversation (offer, then
// "listen --trust --recv-dir") against the transport's own file stream ("send --task-id",
// then "listen --out") measured in the same run, plus the peak memory of each receiver.
// The machine is shared, so both paths run several rounds in alternating order and the
// medians are compared. Usage: bench_filetransfer [size-in-MB] [rounds] [path-to-ovxcat]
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

// Path of the program that plays both ends of a transfer. main may replace it from the third
// argument before the first Transfer; after that it is only read, by the listener's start and the
// sender's alike.
std::string Ovxcat = OVXCAT_PATH;

struct TRun {
    double seconds = 0;
    // Peak resident memory of the listener in KiB as Reap gives it; main divides by 1024 for
    // printing.
    long receiverKb = 0;
    double cpu = 0; // sender and receiver together
    double senderCpu = 0;
    // Stays false until exit status, report and file contents have all been checked, so an early
    // return counts as a failed transfer.
    bool ok = false;
};

// One transfer: a listener, a sender timed from start to exit, the listener stopped.
TRun Transfer(bool conversation, const std::string& work, const std::string& source, int round) {
    // Each round owns a block of 8 ports and the conversation starts 4 above the stream, so no two
    // transfers of a run share a port. With a process id of 4005, round 1 and the conversation:
    // 31000 + 5 * 2 + 8 + 4 = 31022 for the listener and 31023 for the sender.
    const int listenPort = 31000 + (getpid() % 2000) * 2 + round * 8 + (conversation ? 4 : 0);
    const int sendPort = listenPort + 1;
    const std::string dir = work + (conversation ? "/recv" : "/out") + std::to_string(round);
    const std::string log = work + "/listen.log";
    std::vector<std::string> listen = {"listen", "--port",    std::to_string(listenPort),
                                       "--bind", "127.0.0.1", "--json"};
    // The trust entry names the sender by address and port, so it must match the --port and --bind
    // values given to the offer below.
    if (conversation)
        listen.insert(listen.end(),
                      {"--trust", "127.0.0.1:" + std::to_string(sendPort), "--recv-dir", dir});
    else
        listen.insert(listen.end(), {"--out", dir});
    const pid_t listener = ovx::bench::Spawn(Ovxcat, listen, log);
    TRun run;
    // The sender must find a listener that is already up, so its start waits up to 5 s, in 10 ms
    // polls, for this text in the log.
    if (!ovx::bench::WaitForText(log, "listening", 5000)) return run;
    const std::string to = "127.0.0.1:" + std::to_string(listenPort);
    std::vector<std::string> send =
        conversation ? std::vector<std::string>{"offer",  "--to",     to,
                                                "--file", source,     "--file-id",
                                                "7",      "--port",   std::to_string(sendPort),
                                                "--bind", "127.0.0.1"}
                     : std::vector<std::string>{"send",      "--to", to,       "--file",   source,
                                                "--task-id", "7",    "--bind", "127.0.0.1"};
    // Taken before the fork, so the time covers the sender's program start and exit as well as the
    // transfer.
    const auto start = std::chrono::steady_clock::now();
    const pid_t sender = ovx::bench::Spawn(Ovxcat, send, work + "/send.log");
    long senderKb = 0;
    double senderCpu = 0, receiverCpu = 0;
    const int status = ovx::bench::Reap(sender, senderKb, senderCpu);
    // Read as soon as the sender is reaped and before the wait for the report, so the 10 ms
    // polling of the log adds nothing to the time.
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The receiver reports the file right after the sender's last acknowledgement.
    const bool reported = ovx::bench::WaitForText(log, "\"event\":\"file\"", 10000);
    kill(listener, SIGTERM);
    // Peak memory and processor time come from wait4 and are final only once the listener has
    // ended, hence the signal first. Its exit status is ignored, as it was stopped on purpose.
    ovx::bench::Reap(listener, run.receiverKb, receiverCpu);
    run.cpu = senderCpu + receiverCpu;
    run.senderCpu = senderCpu;
    // The conversation keeps the source's file name, payload.bin, while the stream's file is named
    // after the task id 7 passed to the sender.
    const std::string received =
        conversation ? dir + "/" + fs::path(source).filename().string() : dir + "/task-7.bin";
    // The files are compared only after the two cheaper checks have passed.
    run.ok = status == 0 && reported && ovx::bench::SameFile(source, received);
    // Each received copy is as large as the payload, so it is removed before the next transfer.
    fs::remove_all(dir);
    return run;
}

} // namespace

int main(int argc, char** argv) {
    const long mb = argc > 1 ? std::atol(argv[1]) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 4;
    if (argc > 3) Ovxcat = argv[3];
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/ovx-ftbench-XXXXXX";
    const std::string work = mkdtemp(tmpl);
    const std::string source = work + "/payload.bin";
    {
        std::ofstream out(source, std::ios::binary);
        // The fixed seed gives the same payload in every run of the same size.
        std::mt19937_64 rng(1);
        // 131072 values of 8 bytes are exactly the 1 MiB written per step.
        std::vector<uint64_t> block(1 << 17);
        for (long i = 0; i < mb; ++i) {
            for (auto& v : block)
                v = rng();
            out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
        }
    }
    // The size argument counts units of 1048576 bytes, but rates are printed in units of 1e6
    // bytes: 256 gives 268435456 bytes, which in 4 s is 67.1 MB/s.
    const double bytes = double(mb) * (1 << 20);
    std::printf("%ld MB through ovxcat on loopback, %d rounds\n", mb, rounds);
    std::vector<double> fileSecs, streamSecs, fileCpu, streamCpu;
    long fileKb = 0, streamKb = 0;
    bool allOk = true;
    for (int r = 0; r < rounds; ++r) {
        // Alternate the order so neither path always runs on a warmer machine.
        for (const bool conversation :
             r % 2 ? std::vector{true, false} : std::vector{false, true}) {
            const TRun run = Transfer(conversation, work, source, r);
            allOk = allOk && run.ok;
            std::printf("  round %d %-22s %7.2f s %8.1f MB/s  cpu %5.2f s (sender %5.2f s)  "
                        "receiver peak %6.1f MB %s\n",
                        r, conversation ? "file conversation" : "transport file stream",
                        run.seconds, bytes / 1e6 / run.seconds, run.cpu, run.senderCpu,
                        run.receiverKb / 1024.0, run.ok ? "" : "FAILED");
            (conversation ? fileCpu : streamCpu).push_back(run.cpu);
            (conversation ? fileSecs : streamSecs).push_back(run.seconds);
            long& kb = conversation ? fileKb : streamKb;
            kb = std::max(kb, run.receiverKb);
        }
    }
    // Done before the result is judged, so a failed run also removes its work folder.
    fs::remove_all(work);
    if (!allOk) {
        std::printf("a transfer failed\n");
        return 1;
    }
    // An even count averages the two middle values: 1, 2, 3 and 5 s give 2.5 s. The copy keeps the
    // caller's order; at least one value is needed.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    // These are times, so the smallest one gives the best rate.
    auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    const double fileRate = bytes / 1e6 / median(fileSecs);
    const double streamRate = bytes / 1e6 / median(streamSecs);
    std::printf("transport file stream: median %.1f MB/s, best %.1f MB/s (receiver peak %.1f MB)\n",
                streamRate, bytes / 1e6 / best(streamSecs), streamKb / 1024.0);
    std::printf("file conversation:     median %.1f MB/s, best %.1f MB/s (receiver peak %.1f MB)\n",
                fileRate, bytes / 1e6 / best(fileSecs), fileKb / 1024.0);
    std::printf("ratio file/stream (medians): %.3f (target >= 0.90)\n", fileRate / streamRate);
    // Processor time is less disturbed by other load on the machine than wall time.
    std::printf("processor time, both processes (medians): stream %.2f s, file %.2f s, ratio "
                "%.3f\n",
                median(streamCpu), median(fileCpu), median(fileCpu) / median(streamCpu));
    std::printf("receiver peak / file size: %.3f\n", fileKb / 1024.0 / double(mb));
    return 0;
}
