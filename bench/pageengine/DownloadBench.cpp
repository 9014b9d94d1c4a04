// Goodput of a download through the browser (a page's download handed to the download
// browser, written into the download folder) against curl fetching the same file from the
// same local server, in the same run; both in alternating rounds, medians compared. Prints
// the memory of the browser (its own process and the engine's helper processes) while the
// file comes in, so growth with the file size would show.
// Usage: bench_download [size-in-MB] [rounds]
#include "pageengine/engine/EngineRuntime.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace ovx;

namespace {

// Serves one file to every connection with sendfile, each on a thread of its own.
class TFileServer {
public:
    // The port in the zeroed address stays 0, so the kernel picks a free one and getsockname reads
    // it back for Url. The socket already listens before the thread starts, so a client may
    // connect as soon as the constructor returns.
    explicit TFileServer(std::string path) : FPath(std::move(path)) {
        FSocket = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(FSocket, 16);
        socklen_t len = sizeof a;
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        FThread = std::thread([this] { Run(); });
    }
    // The join covers only the accept loop. Connection threads are detached and read FPath through
    // this object, so transfers must be over before the server goes.
    ~TFileServer() {
        FStop = true;
        // On Linux this wakes the accept that Run is blocked in, which then fails and ends the
        // loop; without it the join could wait forever.
        shutdown(FSocket, SHUT_RDWR);
        close(FSocket);
        FThread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/big.bin"; }

private:
    void Run() {
        while (!FStop) {
            const int c = accept(FSocket, nullptr, nullptr);
            if (c < 0) break;
            // The new thread owns the connection and Serve closes it, so the loop can accept the
            // next client while a long transfer runs.
            std::thread([this, c] { Serve(c); }).detach();
        }
    }
    void Serve(int c) {
        char buf[4096];
        std::string request;
        // Reads up to the blank line that ends the request headers. The path asked for is not
        // looked at: every request gets the same file.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = read(c, buf, sizeof buf);
            if (n <= 0) break;
            request.append(buf, size_t(n));
        }
        const int fd = open(FPath.c_str(), O_RDONLY);
        struct stat st {};
        fstat(fd, &st);
        // The attachment disposition makes a browser download the answer instead of showing it,
        // and the length tells the client when the file is complete.
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                 "Content-Disposition: attachment; filename=\"big.bin\"\r\n"
                                 "Content-Length: " +
                                 std::to_string(st.st_size) + "\r\nConnection: close\r\n\r\n";
        // sendfile moves offset on by what it sent, so after a partial send the loop carries on
        // from there. Zero or an error ends it.
        if (write(c, head.data(), head.size()) == ssize_t(head.size())) {
            off_t offset = 0;
            while (offset < st.st_size)
                if (sendfile(c, fd, &offset, size_t(st.st_size - offset)) <= 0) break;
        }
        close(fd);
        close(c);
    }

    std::string FPath;
    int FSocket = -1;
    int FPort = 0;
    // Written by the destructor's thread and read by the accept thread, hence atomic.
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// Resident memory in KiB. Gives 0 when the process has already ended or has no VmRSS line, so a
// sum over processes can simply add it.
long RssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "VmRSS:") {
            in >> value;
            return value;
        }
        in.ignore(4096, '\n');
    }
    return 0;
}

// The program and the engine's helper processes it started (renderer, GPU, utility).
long BrowserRssKb() {
    long total = RssKb(getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The command name stands in parentheses and may itself hold spaces or a ')', so parsing
        // starts after the last one: "12 (a b) S 7" gives state S and parent 7.
        const size_t close = line.rfind(')');
        // A process that ended since the listing leaves an empty line and is skipped here.
        if (close == std::string::npos) continue;
        int ppid = 0;
        char state = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid())
            total += RssKb(std::stoi(name));
    }
    return total;
}

// Needs at least one value. With an even count it takes the upper middle one: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const long mb = argc > 1 ? std::atol(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    // Chromium refuses to run as root with its sandbox on; the variable has to be set before the
    // engine starts.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    PrepareChromiumRuntime({});
    QApplication app(argc, argv);

    const fs::path dir = fs::temp_directory_path() / ("ovx-dlbench-" + std::to_string(getpid()));
    fs::create_directories(dir / "app");
    const std::string source = (dir / "big.bin").string();
    {
        // The inner block closes the stream, so the whole file is on disk before the server
        // reports its size.
        std::ofstream out(source, std::ios::binary);
        std::vector<char> block(1 << 20);
        for (long i = 0; i < mb; ++i) {
            // The block number shifts the pattern from one megabyte to the next. The j >> 9 part
            // changes every 512 bytes; without it the low byte of j * 7 would repeat every 256.
            for (size_t j = 0; j < block.size(); ++j)
                block[j] = char((i * 131 + j * 7) ^ (j >> 9));
            out.write(block.data(), std::streamsize(block.size()));
        }
    }
    const double bytes = double(mb << 20);
    TFileServer server(source);

    TEngineProfiles profiles(QString{});
    std::vector<double> browserSeconds, curlSeconds, handOverSeconds;
    long rssBefore = 0, rssPeak = 0, rssAfter = 0;
    std::vector<long> rssAtQuarter(4, 0);
    {
        TDcefBrowser browser(profiles, (dir / "app").string() + "/");
        browser.Options().TerminateAppWhenAllPageClosed = false;
        browser.resize(800, 600);
        browser.show();
        browser.AddPage(ktWebKit, "about:blank", true, true, "100%");
        // Handles events for 1.5 s so that start-up work does not count in the idle memory figure.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1500)
            app.processEvents(QEventLoop::AllEvents, 20);
        rssBefore = BrowserRssKb();

        for (int round = 0; round < rounds; ++round) {
            // curl and the browser take turns first, so neither always gets the warmer cache.
            auto runCurl = [&] {
                const std::string out = (dir / "curl.bin").string();
                const std::string cmd = "curl -s -o '" + out + "' '" + server.Url() + "'";
                QElapsedTimer t;
                t.start();
                const int rc = std::system(cmd.c_str());
                // Stored whether or not curl succeeds, since the round's summary reads the last
                // entry. The time includes starting the shell and curl.
                curlSeconds.push_back(t.nsecsElapsed() / 1e9);
                if (rc != 0 || fs::file_size(out) != uintmax_t(bytes))
                    std::fprintf(stderr, "curl failed\n");
                fs::remove(out);
            };
            auto runBrowser = [&] {
                auto& manager = browser.DownloadManager();
                // The count before the request is also the index at which this round's new item is
                // looked up.
                const int before = manager.ItemsCount();
                QElapsedTimer t;
                t.start();
                browser.DownloadFile(server.Url());
                TDcefDownloadItem* item = nullptr;
                QElapsedTimer sample;
                sample.start();
                // Despite its name, this is when the download first shows in the list; it stays -1
                // if it never does.
                double firstByte = -1;
                // Block between events as the program's own loop does: a spinning loop here
                // would take a core from the engine's download threads. The timer wakes the
                // loop for the memory samples.
                QTimer wake;
                wake.start(50);
                while (true) {
                    app.processEvents(QEventLoop::WaitForMoreEvents);
                    if (!item && manager.ItemsCount() > before)
                        item = manager.GetDownloadItem(before);
                    if (item && firstByte < 0) firstByte = t.nsecsElapsed() / 1e9;
                    // BrowserRssKb walks all of /proc on the timed thread, so it runs at most
                    // every 50 ms, plus once at completion so that a very quick download still
                    // gets a sample.
                    if (item && (sample.elapsed() >= 50 || item->Complete())) {
                        sample.restart();
                        // Whole quarters received: 110 of 200 MB gives 440 / 200 = 2, which fills
                        // the 25% and 50% entries. Filled entries are kept, so later rounds do not
                        // change them, while the peak covers all rounds.
                        const int quarter = int(item->ReceivedBytes() * 4 / int64_t(bytes));
                        const long rss = BrowserRssKb();
                        rssPeak = std::max(rssPeak, rss);
                        // A fast download can pass a quarter between two samples: the sample
                        // after it stands for it.
                        for (int q = 1; q <= std::min(quarter, 4); ++q)
                            if (rssAtQuarter[q - 1] == 0) rssAtQuarter[q - 1] = rss;
                    }
                    if (item && (item->Complete() || item->Canceled())) break;
                    // Gives up after ten minutes, so a stalled download cannot hang the run.
                    if (t.elapsed() > 600000) break;
                }
                browserSeconds.push_back(t.nsecsElapsed() / 1e9);
                handOverSeconds.push_back(firstByte);
                if (!item || !item->Complete() ||
                    fs::file_size(item->FullPath()) != uintmax_t(bytes))
                    std::fprintf(stderr, "browser download failed\n");
                else
                    fs::remove(item->FullPath());
                // The item pointer came from the manager, so the list is cleared only after its
                // last use.
                manager.Clear();
            };
            if (round % 2 == 0) {
                runCurl();
                runBrowser();
            } else {
                runBrowser();
                runCurl();
            }
            std::printf("round %d: browser %.2f s, curl %.2f s\n", round + 1, browserSeconds.back(),
                        curlSeconds.back());
        }
        // Taken while the browser still exists, with the downloads cleared; it is destroyed at the
        // end of this block.
        rssAfter = BrowserRssKb();
    }
    const double b = Median(browserSeconds), c = Median(curlSeconds);
    std::printf("file %ld MB, %d rounds (medians)\n", mb, rounds);
    std::printf("browser download path: %.2f s  %.0f MB/s\n", b, bytes / b / (1 << 20));
    std::printf("curl                 : %.2f s  %.0f MB/s\n", c, bytes / c / (1 << 20));
    // Both fetch the same number of bytes, so the goodput ratio is the inverse ratio of times:
    // curl 2 s and browser 4 s give 0.50x, and above 1 the browser is faster.
    std::printf("ratio browser/curl goodput: %.2fx\n", c / b);
    std::printf(
        "of the browser's time, until the download was in the list: %.2f s (the page's request "
        "handed over to the download browser)\n",
        Median(handOverSeconds));
    std::printf(
        "browser memory (own + engine helpers, RSS MB): idle %.0f, at 25%% %.0f, 50%% %.0f, "
        "75%% %.0f, 100%% %.0f, peak %.0f, after %.0f\n",
        rssBefore / 1024.0, rssAtQuarter[0] / 1024.0, rssAtQuarter[1] / 1024.0,
        rssAtQuarter[2] / 1024.0, rssAtQuarter[3] / 1024.0, rssPeak / 1024.0, rssAfter / 1024.0);
    fs::remove_all(dir);
    return 0;
}
