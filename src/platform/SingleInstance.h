#pragma once
// A named lock held for the life of the object and released by the kernel when the process
// ends (an abstract-namespace Unix socket), the stand-in for a named mutex.
#include <string>

namespace ovx {

class TSingleInstanceLock {
public:
    explicit TSingleInstanceLock(const std::string& name);
    ~TSingleInstanceLock();
    TSingleInstanceLock(const TSingleInstanceLock&) = delete;
    TSingleInstanceLock& operator=(const TSingleInstanceLock&) = delete;
    // False when another process holds the name.
    bool Acquired() const { return FFd >= 0; }

private:
    int FFd = -1;
};

} // namespace ovx
