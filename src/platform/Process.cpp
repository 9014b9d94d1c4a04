/*
 * Finds processes by reading /proc and ends the ones that run a given file in a given folder. A
 * listing turns the numeric entries into records, and the search narrows them by user, file name
 * and resolved folder. Ending works on the pids found first: it sends SIGTERM, polls until they
 * are gone or the time is up, then searches again before it kills. Nothing is kept between calls,
 * so each search walks /proc anew.
 */
#include "platform/Process.h"

#include "platform/CodePage.h"

#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ovx {
namespace fs = std::filesystem;

namespace {

std::string WithoutExe(std::string name) {
    name = LowerAscii(name);
    // The length test leaves a name that is only ".exe" whole; "Viewer.EXE" becomes "viewer".
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
        name.resize(name.size() - 4);
    return name;
}

// Zombies have ended; they only wait to be reaped.
bool IsLive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The command name stands in parentheses and may itself contain ')' or blanks, so the last ')'
    // marks its end. The state letter follows after one blank: in "12 (a) b) Z 1" it is the Z.
    const size_t paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() || line[paren + 2] != 'Z';
}

std::string Canonical(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(path, ec);
    return ec ? fs::path(path).lexically_normal().string() : p.string();
}

} // namespace

std::vector<TProcessInfo> ListProcesses() {
    std::vector<TProcessInfo> list;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return list;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // strtol gives 0 for entries such as "self", and the end check refuses names that only
        // begin with digits.
        if (pid <= 0 || *end != '\0' || !IsLive(pid_t(pid))) continue;
        const std::string dir = "/proc/" + std::string(entry->d_name);
        TProcessInfo info;
        info.pid = pid_t(pid);
        struct stat st {};
        // The process may end between these steps; it is then left out.
        if (::stat(dir.c_str(), &st) != 0) continue;
        info.uid = st.st_uid;
        std::ifstream comm(dir + "/comm");
        std::getline(comm, info.name);
        std::error_code ec;
        const fs::path exe = fs::read_symlink(dir + "/exe", ec);
        if (!ec) info.exePath = exe.string();
        list.push_back(std::move(info));
    }
    closedir(proc);
    return list;
}

bool ProcessNameMatches(const TProcessInfo& process, const std::string& name) {
    const std::string wanted = WithoutExe(name);
    std::string file = fs::path(process.exePath).filename().string();
    // A program whose file was replaced or removed while it runs.
    constexpr std::string_view deleted = " (deleted)";
    if (file.size() > deleted.size() && file.ends_with(deleted))
        file.resize(file.size() - deleted.size());
    // Without the empty test, an empty name would match processes whose exe link could not be
    // read.
    return !wanted.empty() && WithoutExe(file) == wanted;
}

std::vector<pid_t> FindProgramProcesses(const std::string& folder, const std::string& name) {
    std::vector<pid_t> found;
    const pid_t self = getpid();
    const uid_t user = geteuid();
    const std::string wantedFolder = Canonical(folder);
    for (const auto& process : ListProcesses()) {
        if (process.pid == self || process.uid != user || process.exePath.empty()) continue;
        if (!ProcessNameMatches(process, name)) continue;
        if (Canonical(fs::path(process.exePath).parent_path().string()) == wantedFolder)
            found.push_back(process.pid);
    }
    return found;
}

int EndProgramProcesses(const std::string& folder, const std::string& name,
                        std::chrono::milliseconds grace) {
    // These pids bound the whole run: a process started later is not signalled, even if the second
    // search finds it.
    const std::vector<pid_t> targets = FindProgramProcesses(folder, name);
    for (pid_t pid : targets)
        kill(pid, SIGTERM);
    const auto anyLeft = [&targets] {
        for (pid_t pid : targets)
            if (IsLive(pid)) return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (anyLeft() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // What did not close in time is ended, and only while its pid still runs the program, so
    // a pid reused meanwhile is left alone.
    for (pid_t pid : FindProgramProcesses(folder, name))
        for (pid_t target : targets)
            if (pid == target) kill(pid, SIGKILL);
    // SIGKILL takes effect a little later, so this waits up to 40 times 50 ms, 2 seconds.
    for (int wait = 0; wait < 40 && anyLeft(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return int(targets.size());
}

} // namespace ovx
