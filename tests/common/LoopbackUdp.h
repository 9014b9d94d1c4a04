#pragma once
// A bare UDP socket on a free port of 127.0.0.1, for tests that play a peer by hand.
#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovx::test {

class TLoopbackUdp {
public:
    TLoopbackUdp() : FFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a = Loopback(0);
        ::bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
    }
    ~TLoopbackUdp() { ::close(FFd); }
    TLoopbackUdp(const TLoopbackUdp&) = delete;
    TLoopbackUdp& operator=(const TLoopbackUdp&) = delete;

    int Fd() const { return FFd; }
    uint16_t Port() const { return FPort; }
    void SendTo(uint16_t port, const void* data, size_t len) const {
        const sockaddr_in a = Loopback(port);
        ::sendto(FFd, data, len, 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    }

private:
    static sockaddr_in Loopback(uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        return a;
    }

    int FFd;
    uint16_t FPort = 0;
};

// A port nobody on 127.0.0.1 is bound to at the moment of asking.
inline uint16_t FreeUdpPort() {
    return TLoopbackUdp().Port();
}

} // namespace ovx::test
