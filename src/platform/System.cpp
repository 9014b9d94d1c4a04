/*
 * Wraps Linux system calls and libcurl in free functions that share no state with one another. The
 * two launchers, StartDetached and ShellOpen, follow one path: a forked child starts a new
 * session, spawns the real program and exits at once, and the parent reads from that exit status
 * whether the spawn worked. What the program itself later returns is not seen. A download is
 * gathered in memory and reaches the disk only after the whole transfer has succeeded.
 */
#include "platform/System.h"

#include "platform/Paths.h"

#include <cerrno>
#include <cpuid.h>
#include <curl/curl.h>
#include <fmt/printf.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <random>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ovx {

std::string MachineIdentifier() {
    // EBX carries the APIC id of the core that runs the instruction; ask the lowest-numbered
    // processor we may run on, as the browser did with its whole process bound to processor 1.
    cpu_set_t previous;
    CPU_ZERO(&previous);
    const bool pinned = sched_getaffinity(0, sizeof previous, &previous) == 0;
    if (pinned) {
        // The kernel refuses a mask that holds no usable processor, so the first call to succeed,
        // counting up from 0, gives the lowest one. Pid 0 means the calling thread, so other
        // threads are not moved.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            if (sched_setaffinity(0, sizeof one, &one) == 0) break;
        }
    }
    // The zeros stay in the result if the processor does not offer leaf 1, because __get_cpuid
    // then writes nothing.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
    if (pinned) sched_setaffinity(0, sizeof previous, &previous);
    return fmt::sprintf("%.8X-%.8X-%.8X-%.8X", eax, ebx, ecx, edx);
}

std::string NewGuidText() {
    std::random_device rd;
    uint8_t b[16];
    // Four 32-bit draws fill the 16 bytes, low byte first.
    for (int i = 0; i < 16; i += 4) {
        const uint32_t r = rd();
        for (int j = 0; j < 4; ++j)
            b[i + j] = uint8_t(r >> (8 * j));
    }
    // The mask keeps the low four random bits: 0xAB becomes 0x0B, then 0x4B, so the third group of
    // the text starts with 4.
    b[6] = uint8_t((b[6] & 0x0F) | 0x40); // version 4
    // Only the top two bits are fixed: 0xFF becomes 0x3F, then 0xBF, so the fourth group starts
    // with 8, 9, A or B.
    b[8] = uint8_t((b[8] & 0x3F) | 0x80); // variant 1
    return fmt::sprintf("{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                        b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11],
                        b[12], b[13], b[14], b[15]);
}

bool InternetConnected() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    // Entries without an address are passed over, and the walk ends at the first match. No host is
    // contacted.
    for (ifaddrs* a = list; a != nullptr && !connected; a = a->ifa_next)
        connected =
            a->ifa_addr != nullptr && (a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK);
    freeifaddrs(list);
    return connected;
}

namespace {

size_t AppendToString(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    // libcurl aborts the transfer when the callback reports fewer bytes than it was given.
    return size * count;
}

} // namespace

bool DownloadUrlToFile(const std::string& url, const std::string& fileName) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return false;
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // Without this an HTTP status of 400 or above would count as success and the error page would
    // be saved as the file.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendToString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // The write is skipped after a failed transfer, so an existing file keeps its content.
    return rc == CURLE_OK && WriteFileAtomic(fileName, body);
}

bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& workingDir) {
    // A double fork leaves the program to init, so no zombie stays with us.
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        setsid();
        // The directory is changed in the child, so ours stays as it is. _exit skips the exit
        // handlers and stdio buffers inherited from the parent, which would otherwise run or be
        // flushed twice.
        if (!workingDir.empty() && chdir(workingDir.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t grandchild = 0;
        const int rc =
            posix_spawn(&grandchild, program.c_str(), nullptr, nullptr, argv.data(), environ);
        _exit(rc == 0 ? 0 : 127);
    }
    int status = 0;
    // A signal can interrupt the wait; the loop then waits again for the same child.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ShellOpen(const std::string& target) {
    // posix_spawnp searches PATH; the target is one argument, never shell text.
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        setsid();
        const char* argv[] = {"xdg-open", target.c_str(), nullptr};
        pid_t grandchild = 0;
        const int rc = posix_spawnp(&grandchild, "xdg-open", nullptr, nullptr,
                                    const_cast<char**>(argv), environ);
        _exit(rc == 0 ? 0 : 127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace ovx
