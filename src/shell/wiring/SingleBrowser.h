#pragma once
// One browser per user and configuration folder: the first start holds a lock beside a local
// socket in the user's runtime folder; a later start hands its addresses and files to it
// through that socket and ends, so two processes never write the same session or settings.
#include <chrono>
#include <string>
#include <vector>

namespace ovx {

// The socket of the browser that uses userConfigDir: in $XDG_RUNTIME_DIR, or a private folder
// of this user under /tmp when there is none. Empty when no folder only this user can reach
// is to be had.
std::string BrowserSocketPath(const std::string& userConfigDir);

// Arguments as the running browser must read them: relative file names made absolute (its
// working folder is another), line breaks dropped (they end an argument on the socket).
std::vector<std::string> HandOverArguments(const std::vector<std::string>& arguments,
                                           const std::string& workingDir);

enum class TStartRole {
    First,      // this process is the browser; nobody else runs with this configuration
    HandedOver, // the running browser took the arguments
    NoAnswer,   // a browser runs but did not answer in time
    Unguarded,  // no private socket folder: run without the guard
};

class TSingleBrowser {
public:
    explicit TSingleBrowser(std::string socketPath);
    ~TSingleBrowser();
    TSingleBrowser(const TSingleBrowser&) = delete;
    TSingleBrowser& operator=(const TSingleBrowser&) = delete;

    // Takes the lock (First) or gives the arguments to the browser that holds it, waiting up
    // to wait for it to answer. A browser that is closing lets go of the lock meanwhile, and
    // this process becomes the first.
    TStartRole Claim(const std::vector<std::string>& arguments, std::chrono::milliseconds wait);
    const std::string& SocketPath() const { return FSocketPath; }

    // The request's first line; the running browser ignores connections without it.
    static constexpr char kGreeting[] = "ORBIVEX-OPEN 1";
    static constexpr char kAnswer[] = "OK";

private:
    bool TryLock();
    // 1: taken; 0: the browser closed the connection (it is closing); -1: no answer in time.
    int HandOver(const std::vector<std::string>& arguments,
                 std::chrono::steady_clock::time_point deadline);

    std::string FSocketPath;
    int FLock = -1;
};

} // namespace ovx
