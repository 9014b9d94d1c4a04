#pragma once
// Processes by name, from /proc: a name matches a process's `comm` or its executable's file
// name without letter case, and a ".exe" suffix on either side is ignored.
#include <string>
#include <sys/types.h>
#include <vector>

namespace ovx {

struct TProcessInfo {
    pid_t pid = 0;
    std::string name;    // comm
    std::string exeName; // file name of /proc/<pid>/exe, empty when unreadable
};

std::vector<TProcessInfo> ListProcesses();
bool ProcessNameMatches(const TProcessInfo& process, const std::string& name);
// Ends (SIGKILL) every process matching name except this one; returns how many were ended.
int KillProcessesByName(const std::string& name);
bool IsProcessRunning(const std::string& name);

} // namespace ovx
