#pragma once
// A small HTTP server on 127.0.0.1 that stands in for the maker's web site: it records the
// request target of every request (one line per request, in a file) and answers with a
// short page. Tests read the file to see what the browser's web sign-in asked for.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace ovx {

class TSignInPage {
public:
    // Listens on 127.0.0.1:port (0 picks a free port); Port() is 0 when that failed.
    TSignInPage(uint16_t port, std::string logFile);
    ~TSignInPage();
    TSignInPage(const TSignInPage&) = delete;
    TSignInPage& operator=(const TSignInPage&) = delete;
    uint16_t Port() const { return FPort; }

private:
    void Run();
    void Serve(int client);

    int FSocket = -1;
    uint16_t FPort = 0;
    std::string FLogFile;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

} // namespace ovx
