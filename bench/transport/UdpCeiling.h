#pragma once
// The ceiling of this protocol's shape on loopback, measured in the benchmark's own run:
// 968-byte datagrams, each answered by a 27-byte datagram, at most 128 unanswered, one
// system call per datagram each way.
#include <arpa/inet.h>
#include <chrono>
#include <cstddef>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ovx::bench {

inline sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

inline uint16_t PortOf(int s) {
    sockaddr_in a{};
    socklen_t l = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
    return ntohs(a.sin_port);
}

// Two bound UDP sockets on loopback with roomy receive buffers.
struct TUdpPair {
    int Receiver = socket(AF_INET, SOCK_DGRAM, 0), Sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in ToReceiver{}, ToSender{};
    TUdpPair() {
        int big = 4 << 20;
        for (int s : {Receiver, Sender}) {
            setsockopt(s, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
            sockaddr_in a = Loopback(0);
            bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        ToReceiver = Loopback(PortOf(Receiver));
        ToSender = Loopback(PortOf(Sender));
    }
    ~TUdpPair() {
        close(Receiver);
        close(Sender);
    }
};

// MB/s of payload (935 bytes per datagram) for Bytes of payload.
inline double UdpCeilingMBps(size_t Bytes) {
    TUdpPair p;
    const int rs = p.Receiver, ss = p.Sender;
    sockaddr_in toR = p.ToReceiver, toS = p.ToSender;
    size_t count = (Bytes + 934) / 935;
    std::thread rx([&] {
        char buf[2048], ack[27] = {};
        for (size_t i = 0; i < count; ++i) {
            if (recv(rs, buf, sizeof buf, 0) <= 0) break;
            sendto(rs, ack, 27, 0, reinterpret_cast<sockaddr*>(&toS), sizeof toS);
        }
    });
    char data[968] = {};
    char ack[64];
    size_t sent = 0, acked = 0;
    auto t = std::chrono::steady_clock::now();
    while (acked < count) {
        while (sent < count && sent - acked < 128) {
            sendto(ss, data, 968, 0, reinterpret_cast<sockaddr*>(&toR), sizeof toR);
            ++sent;
        }
        if (recv(ss, ack, sizeof ack, 0) > 0) ++acked;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    rx.join();
    return double(count) * 935 / 1e6 / secs;
}

} // namespace ovx::bench
