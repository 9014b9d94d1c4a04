/*
 * Lists the processes found under /proc and compares them by name. ListProcesses takes a fresh
 * listing on each call; KillProcessesByName and IsProcessRunning both filter it through
 * ProcessNameMatches, so they agree on what a name means. Only KillProcessesByName leaves out the
 * calling process.
 */
#include "platform/Process.h"

#include "platform/CodePage.h"

#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace ovx {
namespace {

std::string WithoutExe(std::string name) {
    // Lower case comes first so that ".EXE" is recognised too; a name that is just ".exe" stays
    // whole.
    name = LowerAscii(name);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
        name.resize(name.size() - 4);
    return name;
}

} // namespace

std::vector<TProcessInfo> ListProcesses() {
    std::vector<TProcessInfo> list;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return list;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Entries such as "self" or "meminfo" are not processes: the whole name must be a positive
        // number.
        if (pid <= 0 || *end != '\0') continue;
        // Zombies have ended; they only wait to be reaped.
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string statLine;
        std::getline(stat, statLine);
        // The line reads "12 (name) S ...", and the name may itself contain ')', so the last one
        // is taken; the state letter stands two characters after it.
        const size_t paren = statLine.rfind(')');
        if (paren != std::string::npos && paren + 2 < statLine.size() && statLine[paren + 2] == 'Z')
            continue;
        TProcessInfo info;
        info.pid = pid_t(pid);
        std::ifstream comm("/proc/" + std::string(entry->d_name) + "/comm");
        std::getline(comm, info.name);
        std::error_code ec;
        auto exe =
            std::filesystem::read_symlink("/proc/" + std::string(entry->d_name) + "/exe", ec);
        if (!ec) info.exeName = exe.filename().string();
        list.push_back(std::move(info));
    }
    closedir(proc);
    return list;
}

bool ProcessNameMatches(const TProcessInfo& process, const std::string& name) {
    const std::string wanted = WithoutExe(name);
    if (wanted.empty()) return false;
    // comm is cut to 15 characters by the kernel.
    const std::string comm = WithoutExe(process.name);
    // A full 15-character comm may be a cut name, so a matching start is enough:
    // "averylongprogramname" matches comm "averylongprogra". A shorter comm must be equal.
    return WithoutExe(process.exeName) == wanted || comm == wanted ||
           (comm.size() == 15 && wanted.compare(0, 15, comm) == 0);
}

int KillProcessesByName(const std::string& name) {
    int count = 0;
    const pid_t self = getpid();
    // Counts only the processes that accepted the signal; one that has already gone or may not be
    // signalled is left out.
    for (const auto& process : ListProcesses())
        if (process.pid != self && ProcessNameMatches(process, name) &&
            kill(process.pid, SIGKILL) == 0)
            ++count;
    return count;
}

bool IsProcessRunning(const std::string& name) {
    for (const auto& process : ListProcesses())
        if (ProcessNameMatches(process, name)) return true;
    return false;
}

} // namespace ovx
