#include "shell/core/ProcessorAffinity.h"

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace ovx {
namespace {

cpu_set_t gAllowedBefore;

// Runs in a forked child before anything else: a helper process gets back every processor.
void RestoreInChild() {
    sched_setaffinity(0, sizeof gAllowedBefore, &gAllowedBefore);
}

// Binds the threads not yet on `one`; returns how many were bound in this pass.
int BindPass(const cpu_set_t& one) {
    int bound = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return 0;
    while (dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.') continue;
        const pid_t tid = pid_t(std::stoi(e->d_name));
        cpu_set_t now;
        if (sched_getaffinity(tid, sizeof now, &now) == 0 && CPU_EQUAL(&now, &one)) continue;
        if (sched_setaffinity(tid, sizeof one, &one) == 0) ++bound;
    }
    closedir(tasks);
    return bound;
}

} // namespace

bool BindOwnThreadsToFirstProcessor() {
    static bool atForkInstalled = false;
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed))
        ++first;
    if (first == CPU_SETSIZE) return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (!atForkInstalled) {
        gAllowedBefore = allowed;
        pthread_atfork(nullptr, nullptr, RestoreInChild);
        atForkInstalled = true;
    }
    if (sched_setaffinity(0, sizeof one, &one) != 0) return false;
    // A thread may start while the list is read; threads started by bound threads are bound
    // already, so a few passes catch the rest.
    for (int pass = 0; pass < 3 && BindPass(one) > 0; ++pass) {
    }
    return true;
}

} // namespace ovx
