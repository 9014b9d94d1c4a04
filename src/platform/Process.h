#pragma once
// Processes from /proc. The updater ends the program it replaces: only the current user's
// processes whose executable is that program's file in the program folder, never another
// install's or another user's process of the same name.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ovx {

struct TProcessInfo {
    pid_t pid = 0;
    uid_t uid = 0;       // owner of /proc/<pid> (the effective user)
    std::string name;    // comm
    std::string exePath; // target of /proc/<pid>/exe, empty when unreadable
};

std::vector<TProcessInfo> ListProcesses();
// A name matches the executable's file name without letter case; a ".exe" suffix on either
// side is ignored.
bool ProcessNameMatches(const TProcessInfo& process, const std::string& name);
// The current user's processes, other than this one, running the file `name` in `folder`
// (that folder itself, not one below it).
std::vector<pid_t> FindProgramProcesses(const std::string& folder, const std::string& name);
// Asks those processes to end (SIGTERM: they run their close sequence), gives them `grace`
// to go, then ends what is left with SIGKILL. Returns how many there were.
int EndProgramProcesses(const std::string& folder, const std::string& name,
                        std::chrono::milliseconds grace = std::chrono::seconds(5));

} // namespace ovx
