/*
 * Serves HTTP on a loopback socket, one client at a time on its own thread, and logs the request
 * targets. The constructor listens and starts Run, which hands each connection to Serve. On
 * failure no thread starts and the port stays 0.
 */
#include "SignInPage.h"

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovx {

TSignInPage::TSignInPage(uint16_t port, std::string logFile) : FLogFile(std::move(logFile)) {
    FSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FSocket < 0) return;
    const int one = 1;
    setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // getsockname fills in the port really bound, which matters when 0 was asked for.
    if (bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(FSocket, 8) != 0 ||
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(FSocket);
        FSocket = -1;
        return;
    }
    FPort = ntohs(a.sin_port);
    FThread = std::thread([this] { Run(); });
}

TSignInPage::~TSignInPage() {
    // The thread must end before the socket closes, or Run could poll a closed descriptor. An idle
    // Run sees the flag within about 100 ms; a client being served can delay it longer.
    FStop = true;
    if (FThread.joinable()) FThread.join();
    if (FSocket >= 0) close(FSocket);
}

void TSignInPage::Run() {
    while (!FStop) {
        pollfd p{FSocket, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const int client = accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) Serve(client);
    }
}

void TSignInPage::Serve(int client) {
    // Only the request line matters; read until the end of the headers or 16 KiB.
    std::string request;
    char buffer[2048];
    // The size is tested before each read, so a request can end up to 2047 bytes past the limit. A
    // client silent for 2 seconds ends the loop, and whatever came is used.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
        pollfd p{client, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) break;
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, size_t(n));
    }
    const size_t lineEnd = request.find("\r\n");
    const std::string line = request.substr(0, lineEnd);
    const size_t sp1 = line.find(' ');
    const size_t sp2 = line.rfind(' ');
    // For "GET /login?a=1 HTTP/1.1" the spaces are at 3 and 14, so the 10 characters from 4 are
    // logged. A line with fewer than two spaces logs nothing but still gets the reply.
    if (sp1 != std::string::npos && sp2 > sp1) {
        std::ofstream(FLogFile, std::ios::app) << line.substr(sp1 + 1, sp2 - sp1 - 1) << '\n';
    }
    const std::string body = "<html><body>signed in</body></html>";
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // The log line is already written by now, so a client holding the reply can read it.
    // MSG_NOSIGNAL turns a vanished client into an error instead of a process-ending signal.
    send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    close(client);
}

} // namespace ovx
