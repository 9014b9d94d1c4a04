// A file over UDT, for the namespace bench (built by netns_delay.sh against libudt, not by the
// project's build): `udt_copy recv PORT OUT` takes one file and answers one byte once it is
// written; `udt_copy send HOST PORT FILE` sends it and returns when the answer comes.
#include <udt/udt.h>

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Returns 1 so that callers can end with `return Fail(...)`. It must run before any other UDT
// call, which could replace the last error it prints.
int Fail(const char* what) {
    std::fprintf(stderr, "udt_copy: %s: %s\n", what, UDT::getlasterror().getErrorMessage());
    return 1;
}

// Called before bind or connect, because UDT fixes buffer sizes at that point. The accepted socket
// takes its settings from the listener, so it needs no call of its own.
void Tune(UDTSOCKET s) {
    const int buffer = 64 << 20;
    UDT::setsockopt(s, 0, UDT_SNDBUF, &buffer, sizeof buffer);
    UDT::setsockopt(s, 0, UDT_RCVBUF, &buffer, sizeof buffer);
    UDT::setsockopt(s, 0, UDP_SNDBUF, &buffer, sizeof buffer);
    UDT::setsockopt(s, 0, UDP_RCVBUF, &buffer, sizeof buffer);
}

// One send may take only part of what it is offered, so the loop advances by the count returned.
// Capping each call at 1 MiB keeps the int cast in range: 2.5 MiB needs at least three calls. With
// n = 0 it succeeds without sending.
bool SendAll(UDTSOCKET s, const char* p, int64_t n) {
    while (n > 0) {
        const int r = UDT::send(s, p, int(std::min<int64_t>(n, 1 << 20)), 0);
        if (r == UDT::ERROR) return false;
        p += r;
        n -= r;
    }
    return true;
}

bool RecvAll(UDTSOCKET s, char* p, int64_t n) {
    while (n > 0) {
        const int r = UDT::recv(s, p, int(std::min<int64_t>(n, 1 << 20)), 0);
        if (r == UDT::ERROR) return false;
        p += r;
        n -= r;
    }
    return true;
}

int Receive(int port, const char* out) {
    UDTSOCKET l = UDT::socket(AF_INET, SOCK_STREAM, 0);
    Tune(l);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = INADDR_ANY;
    if (UDT::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) == UDT::ERROR) return Fail("bind");
    if (UDT::listen(l, 1) == UDT::ERROR) return Fail("listen");
    // Printed only once the socket listens, and flushed because stdout to a file or pipe is
    // buffered, so whoever waits for this line can start the sender.
    std::printf("ready\n");
    std::fflush(stdout);
    sockaddr_in peer{};
    int len = sizeof peer;
    UDTSOCKET s = UDT::accept(l, reinterpret_cast<sockaddr*>(&peer), &len);
    if (s == UDT::INVALID_SOCK) return Fail("accept");
    // The length travels as 8 raw bytes in host order, so both ends must share endianness.
    int64_t size = 0;
    if (!RecvAll(s, reinterpret_cast<char*>(&size), sizeof size)) return Fail("recv");
    std::vector<char> data(static_cast<size_t>(size));
    if (!RecvAll(s, data.data(), size)) return Fail("recv");
    // The temporary stream is closed at the end of this statement, so the file is written out
    // before the answer goes.
    std::ofstream(out, std::ios::binary).write(data.data(), size);
    const char done = 1;
    if (!SendAll(s, &done, 1)) return Fail("send");
    char bye;
    // Closing at once could drop the answer byte still in flight. The result is ignored since an
    // error is the normal end here.
    UDT::recv(s, &bye, 1, 0); // until the sender closes
    UDT::close(s);
    UDT::close(l);
    return 0;
}

int Send(const char* host, int port, const char* file) {
    std::ifstream in(file, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    UDTSOCKET s = UDT::socket(AF_INET, SOCK_STREAM, 0);
    Tune(s);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, host, &a.sin_addr);
    if (UDT::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == UDT::ERROR)
        return Fail("connect");
    const int64_t size = int64_t(data.size());
    // An empty file sends just the 8-byte length.
    if (!SendAll(s, reinterpret_cast<const char*>(&size), sizeof size) ||
        !SendAll(s, data.data(), size))
        return Fail("send");
    char done = 0;
    if (UDT::recv(s, &done, 1, 0) == UDT::ERROR || done != 1) return Fail("answer");
    UDT::close(s);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    UDT::startup();
    int rc = 2;
    if (argc == 4 && std::strcmp(argv[1], "recv") == 0)
        rc = Receive(std::atoi(argv[2]), argv[3]);
    else if (argc == 5 && std::strcmp(argv[1], "send") == 0)
        rc = Send(argv[2], std::atoi(argv[3]), argv[4]);
    else
        std::fprintf(stderr, "usage: udt_copy recv PORT OUT | send HOST PORT FILE\n");
    UDT::cleanup();
    return rc;
}
