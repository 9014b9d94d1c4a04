// Goodput of the transport against baselines measured in the same run on loopback:
// TCP with 935-byte writes, plain UDP with one 27-byte answer per 968-byte datagram (the
// ceiling of this protocol's shape), ENet reliable 935-byte packets; then one rtStream message
// between two processes (with CPU time per GB), 1-package messages from 20 senders to one
// receiver, and the simulated link under loss and with a 50 ms round trip, in both timings.
// Usage: bench_transport_goodput [megabytes=100] [ours [times]|many [runs]|sim]   (only that
// part); --help explains.
#include "BenchArgs.h"
#include "UdpCeiling.h"
#include "sim/SimNet.h"
#include "transport/Un_SuperP2P.h"

#include "platform/MainLoop.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <enet/enet.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ovx;
using namespace ovx::bench;
using Clock = std::chrono::steady_clock;

namespace {

// Payload of each throughput run. main() sets it once from the arguments before any thread or
// child exists; both ends read it to know when they have everything, so it must not change during
// a run.
size_t Bytes = 100u * 1000 * 1000;

double Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// One connection with a receiving thread in the same process; returns millions of payload bytes
// per second.
double TcpMBps() {
    int ls = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(ls, 1);
    // The socket was bound to port 0, so the system picked the port, and it has to be asked for
    // before the sender can connect.
    uint16_t port = PortOf(ls);
    std::thread rx([&] {
        int c = accept(ls, nullptr, nullptr);
        std::vector<char> buf(65536);
        size_t got = 0;
        while (got < Bytes) {
            ssize_t n = recv(c, buf.data(), buf.size(), 0);
            if (n <= 0) break;
            got += size_t(n);
        }
        close(c);
    });
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = Loopback(port);
    connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
    char chunk[935] = {1};
    // Started after the connection stands, so the handshake is not measured.
    auto t = Clock::now();
    for (size_t sent = 0; sent < Bytes;) {
        // send may take less than offered, so the count goes by its result. The last write is
        // shorter: 100,000,000 bytes are 106,951 writes of 935 and one of 815, if each is taken
        // whole.
        ssize_t n = send(s, chunk, std::min<size_t>(935, Bytes - sent), 0);
        if (n <= 0) break;
        sent += size_t(n);
    }
    shutdown(s, SHUT_WR);
    // Joining before the clock is read makes the time run until the receiver has read the data,
    // not just until the sender has handed it to the kernel.
    rx.join();
    double secs = Since(t);
    close(s);
    close(ls);
    return Bytes / 1e6 / secs;
}

double UdpCeilingMBps() {
    return bench::UdpCeilingMBps(Bytes);
}

// The same shape with batched system calls: the receiver answers each batch it reads with one
// sendmmsg of 27-byte answers; the sender keeps 128 unanswered and tops up with sendmmsg.
double UdpBatchedCeilingMBps() {
    TUdpPair p;
    const int rs = p.Receiver, ss = p.Sender;
    sockaddr_in toR = p.ToReceiver, toS = p.ToSender;
    // Rounded up to whole datagrams: 100,000,000 bytes need 106,952 of them. Both ends count to
    // this number.
    const size_t count = (Bytes + 934) / 935;
    constexpr int Batch = 64;
    std::thread rx([&] {
        static char bufs[Batch][2048];
        char ack[27] = {};
        mmsghdr in[Batch], out[Batch];
        iovec inIov[Batch], outIov[Batch];
        // The headers are filled in once and used for every batch. All answers point at the same
        // 27 bytes, since their content does not matter here.
        for (int i = 0; i < Batch; ++i) {
            inIov[i] = {bufs[i], sizeof bufs[i]};
            in[i] = {};
            in[i].msg_hdr.msg_iov = &inIov[i];
            in[i].msg_hdr.msg_iovlen = 1;
            outIov[i] = {ack, sizeof ack};
            out[i] = {};
            out[i].msg_hdr.msg_name = &toS;
            out[i].msg_hdr.msg_namelen = sizeof toS;
            out[i].msg_hdr.msg_iov = &outIov[i];
            out[i].msg_hdr.msg_iovlen = 1;
        }
        for (size_t got = 0; got < count;) {
            // MSG_WAITFORONE blocks for the first datagram and then takes only what is already
            // there, so a batch never waits to be filled.
            int n = recvmmsg(rs, in, Batch, MSG_WAITFORONE, nullptr);
            if (n <= 0) break;
            got += size_t(n);
            // One answer for each datagram just read, which is what lets the sender count answers
            // as deliveries.
            sendmmsg(rs, out, unsigned(n), 0);
        }
    });
    static char data[Batch][968];
    char acks[Batch][64];
    mmsghdr out[Batch], in[Batch];
    iovec outIov[Batch], inIov[Batch];
    for (int i = 0; i < Batch; ++i) {
        outIov[i] = {data[i], 968};
        out[i] = {};
        out[i].msg_hdr.msg_name = &toR;
        out[i].msg_hdr.msg_namelen = sizeof toR;
        out[i].msg_hdr.msg_iov = &outIov[i];
        out[i].msg_hdr.msg_iovlen = 1;
        inIov[i] = {acks[i], sizeof acks[i]};
        in[i] = {};
        in[i].msg_hdr.msg_iov = &inIov[i];
        in[i].msg_hdr.msg_iovlen = 1;
    }
    size_t sent = 0, acked = 0;
    auto t = Clock::now();
    while (acked < count) {
        // The smallest of the free window, the datagrams left and the batch size: with 200 sent
        // and 100 answered, 128 - 100 leaves room for 28. sent never runs more than 128 ahead of
        // acked, so the unsigned subtraction does not wrap.
        size_t room = std::min<size_t>({128 - (sent - acked), count - sent, size_t(Batch)});
        if (room > 0) {
            // The call may send fewer than asked; only those are counted, and the rest go in a
            // later turn.
            int n = sendmmsg(ss, out, unsigned(room), 0);
            if (n > 0) sent += size_t(n);
        }
        // Blocks until at least one answer is in, so answers set the pace of the loop.
        int n = recvmmsg(ss, in, Batch, MSG_WAITFORONE, nullptr);
        if (n > 0) acked += size_t(n);
    }
    double secs = Since(t);
    rx.join();
    // Only the 935 payload bytes of each 968-byte datagram count, so the figure compares with the
    // other contenders.
    return count * 935 / 1e6 / secs;
}

double EnetMBps() {
    enet_initialize();
    ENetAddress addr{};
    addr.host = ENET_HOST_ANY;
    addr.port = 0;
    ENetHost* server = enet_host_create(&addr, 1, 1, 0, 0);
    ENetAddress bound{};
    // Port 0 lets the system choose; the client needs the port that was really bound.
    enet_socket_get_address(server->socket, &bound);
    std::atomic<bool> done{false};
    std::thread rx([&] {
        size_t got = 0;
        ENetEvent ev;
        while (got < Bytes) {
            // The connect event arrives here as well and is passed over; only received packets
            // count, and each one must be destroyed by the receiver.
            if (enet_host_service(server, &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) {
                got += ev.packet->dataLength;
                enet_packet_destroy(ev.packet);
            }
        }
        done = true;
        while (enet_host_service(server, &ev, 10) >= 0 && done.load() && false) {
        }
    });
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetAddress to{};
    enet_address_set_host(&to, "127.0.0.1");
    to.port = bound.port;
    ENetPeer* peer = enet_host_connect(client, &to, 1, 0);
    ENetEvent ev;
    // Nothing is sent before the connect event, and the clock starts only after this loop.
    while (enet_host_service(client, &ev, 100) >= 0 && ev.type != ENET_EVENT_TYPE_CONNECT) {
    }
    char chunk[935] = {2};
    size_t sent = 0;
    auto t = Clock::now();
    // Runs until the receiver has everything, not until the last packet is queued: the client must
    // go on being serviced for its packets, answers and repeats to move.
    while (!done) {
        // Queues no more while 1 MiB is waiting or in flight, or 1024 commands are queued, so the
        // payload is not piled up in memory at once.
        while (sent < Bytes && peer->reliableDataInTransit + peer->totalWaitingData < (1u << 20) &&
               enet_list_size(&peer->outgoingCommands) < 1024) {
            // Every packet is a full 935 bytes, the last one too, so the total received reaches at
            // least Bytes.
            enet_peer_send(peer, 0, enet_packet_create(chunk, 935, ENET_PACKET_FLAG_RELIABLE));
            sent += 935;
        }
        enet_host_service(client, &ev, 1);
    }
    double secs = Since(t);
    rx.join();
    enet_host_destroy(client);
    enet_host_destroy(server);
    enet_deinitialize();
    return Bytes / 1e6 / secs;
}

// User plus system time, of this process or of its children that have ended and been waited for,
// depending on who.
double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One rtStream message from this process to a forked receiver.
double OursMBps(double& cpuPerGB, uint64_t& resent) {
    // Two pipes join the processes: the child sends its port through the first and word of the
    // finished message through the second.
    int ready[2], fin[2];
    if (pipe(ready) != 0 || pipe(fin) != 0) return 0;
    // The fork comes before either side makes its loop and transport, because a child inherits
    // only the thread that called fork.
    pid_t child = fork();
    if (child == 0) {
        TThreadMainLoop loop;
        TSuperP2P rx(&loop);
        rx.SetBindIP("127.0.0.1");
        rx.Start();
        uint16_t port = rx.port();
        std::atomic<bool> got{false};
        // Set before the port is handed over, so the sender cannot start until the receiver is
        // ready to notice the end. Only a message of the full size counts.
        rx.OnRecvFinished = [&](TRequest* r, TResponse*) {
            got = r->getStream()->Size() == int64_t(Bytes);
        };
        (void)!write(ready[1], &port, sizeof port);
        while (!got)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        char ok = 1;
        (void)!write(fin[1], &ok, 1);
        // The receiver stays up a little after reporting, so the sender's last packages can still
        // be answered.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        rx.Stop();
        // Leaves without the parent's exit handlers and without flushing the output buffers copied
        // by the fork, which would print the parent's text twice.
        _exit(0);
    }
    uint16_t port = 0;
    (void)!read(ready[0], &port, sizeof port);
    TThreadMainLoop loop;
    TSuperP2P tx(&loop);
    tx.SetBindIP("127.0.0.1");
    tx.Start();
    auto payload = std::make_unique<TMemoryStream>();
    payload->SetSize(int64_t(Bytes));
    std::memset(payload->Memory(), 0x5A, Bytes);
    // Taken after the payload is filled, so making the data counts neither as processor time nor
    // in the clock.
    double cpu0 = CpuSeconds(RUSAGE_SELF);
    auto t = Clock::now();
    tx.SendStream("127.0.0.1", port, std::move(payload), 0, 0, TRequestType::rtStream, true);
    char ok = 0;
    (void)!read(fin[0], &ok, 1);
    // The time ends when the child's word arrives, so it spans the send call to the complete
    // message at the other process.
    double secs = Since(t);
    double cpuSelf = CpuSeconds(RUSAGE_SELF) - cpu0;
    int status = 0;
    // A child's processor time is added to this total only when it is waited for, and the total
    // keeps growing from round to round. Reading it before and after waitpid gives this child
    // alone.
    double children0 = CpuSeconds(RUSAGE_CHILDREN);
    waitpid(child, &status, 0);
    double cpuChild = CpuSeconds(RUSAGE_CHILDREN) - children0;
    // Both ends together, scaled to 10^9 bytes: 0.2 s for a 100 MB message is 2.0 s per GB.
    cpuPerGB = (cpuSelf + cpuChild) / (Bytes / 1e9);
    resent = tx.Counters.DataResent.load();
    tx.Stop();
    return ok ? Bytes / 1e6 / secs : 0;
}

// Sender and receiver of the 1-package test run in one process and read the same steady clock, so
// two of these values can be subtracted.
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// 1-package messages from 20 components to one. Paced: every sender sends at a fixed rate
// (0 = as fast as its window of InFlight undelivered messages allows). Prints the delivered
// rate and the latency from the send call to the receiver's event.
struct TManyResult {
    double Rate = 0, P50 = 0, P99 = 0;
    double CpuUsPerMsg = 0; // processor time of the whole process (both ends) per message
    bool All = false;
};

// Each sender thread stamps its messages with the send time; the receiver's event takes the
// latency from the stamp and reports the delivery back to the thread through its TSender.
// totalRate is shared among the 20 senders, 0 means unpaced, and the inFlight window holds in both
// cases.
TManyResult ManySenders(double totalRate, int inFlight, int perSender, const char* title) {
    const int senders = 20;
    TThreadMainLoop loop;
    TSuperP2P rx(&loop);
    rx.SetBindIP("127.0.0.1");
    rx.Start();
    const uint16_t rxPort = rx.port();
    std::vector<std::unique_ptr<TSuperP2P>> tx;
    std::vector<uint16_t> ports;
    for (int i = 0; i < senders; ++i) {
        tx.push_back(std::make_unique<TSuperP2P>(&loop));
        tx.back()->SetBindIP("127.0.0.1");
        tx.back()->Start();
        // The position of a port in this list is the sender's index, which the receiver's event
        // uses to find the right TSender.
        ports.push_back(tx.back()->port());
    }
    struct TSender {
        std::mutex m;
        std::condition_variable cv;
        int delivered = 0;
        int waitingFor = -1; // the sender sleeps until this many are delivered
    };
    // Made in its final size: a TSender holds a mutex and cannot be moved, so this vector must not
    // grow.
    std::vector<TSender> state(senders);
    std::mutex m;
    std::vector<double> latency;
    // Room for every message up front, so the list is not moved in the middle of the timed run.
    latency.reserve(size_t(senders * perSender));
    rx.OnRecvFinished = [&](TRequest* r, TResponse*) {
        int64_t sentNs = 0;
        // The first 8 bytes of each message are the send time written by the sender thread.
        r->getStream()->ReadAt(0, &sentNs, 8);
        double us = (NowNs() - sentNs) / 1000.0;
        {
            std::lock_guard g(m);
            latency.push_back(us);
        }
        auto it = std::find(ports.begin(), ports.end(), r->port());
        if (it == ports.end()) return;
        TSender& s = state[size_t(it - ports.begin())];
        bool wake;
        {
            std::lock_guard g(s.m);
            ++s.delivered;
            // Decided under the lock, while the wake-up itself follows after it is released, so
            // the woken thread does not run straight into a held mutex.
            wake = s.waitingFor >= 0 && s.delivered >= s.waitingFor;
        }
        if (wake) s.cv.notify_one();
    };
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    auto t = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < senders; ++i)
        threads.emplace_back([&, i] {
            TSender& s = state[size_t(i)];
            auto next = Clock::now();
            // The total rate is split over the senders: at 20000/s each one sends every 1e9 * 20 /
            // 20000 = 1,000,000 ns.
            auto gap =
                std::chrono::nanoseconds(totalRate > 0 ? int64_t(1e9 * senders / totalRate) : 0);
            for (int k = 0; k < perSender; ++k) {
                {
                    // With the window full, sleep until half of it is delivered (fewer
                    // wake-ups of the benchmark's own threads).
                    std::unique_lock g(s.m);
                    // k messages have been sent by now, so k - delivered are still under way. With
                    // a window of 16, k = 16 and none delivered, the thread sleeps until 16 - 8 =
                    // 8 have arrived.
                    if (k - s.delivered >= inFlight) {
                        s.waitingFor = k - inFlight / 2;
                        s.cv.wait(g, [&] { return s.delivered >= s.waitingFor; });
                        s.waitingFor = -1;
                    }
                }
                if (totalRate > 0) {
                    // The next time is counted from the planned one, not from now, so a late
                    // wake-up does not lower the rate for good.
                    next += gap;
                    std::this_thread::sleep_until(next);
                }
                // Stamped after the waits for window and pace, so the latency holds only the way
                // from the send call to the event.
                int64_t now = NowNs();
                // 8 bytes of time and 92 of filling: 100 bytes, the same as the datagrams of the
                // plain UDP baseline.
                auto payload = std::make_unique<TMemoryStream>(
                    std::string(reinterpret_cast<char*>(&now), 8) + std::string(92, 'x'));
                tx[size_t(i)]->SendStream("127.0.0.1", rxPort, std::move(payload), 0, 0,
                                          TRequestType::rtStream, true);
            }
        });
    for (auto& th : threads)
        th.join();
    const size_t total = size_t(senders * perSender);
    auto count = [&] {
        std::lock_guard g(m);
        return latency.size();
    };
    // The threads have only sent everything; delivery may still be going on. The wait ends after
    // 60 s from the start, and messages missing then show up in the printed count.
    while (count() < total && Since(t) < 60)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    double secs = Since(t);
    const double cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
    std::lock_guard g(m);
    std::sort(latency.begin(), latency.end());
    // Takes the entry at the rounded-down position of the sorted list: of 100,000 values, p99 is
    // at index 98,999. An empty list gives 0.
    auto pct = [&](double p) {
        return latency.empty() ? 0 : latency[size_t(p * double(latency.size() - 1))];
    };
    const double cpuPerMsg = latency.empty() ? 0 : cpu * 1e6 / double(latency.size());
    uint64_t resent = 0;
    for (auto& c : tx)
        resent += c->Counters.DataResent;
    std::printf("%s: %zu of %zu delivered, %.0f msg/s, latency p50 %.0f us, p99 %.0f us, CPU %.1f "
                "us per message, %llu resent\n",
                title, latency.size(), total, double(latency.size()) / secs, pct(0.5), pct(0.99),
                cpuPerMsg, (unsigned long long)resent);
    TManyResult result{double(latency.size()) / secs, pct(0.5), pct(0.99), cpuPerMsg,
                       latency.size() == total};
    // The event uses locals of this function, so it is taken off before they go out of scope.
    rx.OnRecvFinished = nullptr;
    for (auto& c : tx)
        c->Stop();
    rx.Stop();
    return result;
}

// The baseline of the 1-package case: 20 plain UDP sockets, each keeping inFlight 100-byte
// datagrams unanswered, one socket answering every datagram with 27 bytes (one system call
// per datagram each way, no reliability). Messages per second.
double UdpManySenders(int inFlight, int perSender) {
    const int senders = 20;
    int rs = socket(AF_INET, SOCK_DGRAM, 0);
    // Asks for a 4 MiB receive buffer, since all 20 senders write to this one socket and an
    // overfull buffer drops datagrams.
    int big = 4 << 20;
    setsockopt(rs, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    sockaddr_in a = Loopback(0);
    bind(rs, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const sockaddr_in toR = Loopback(PortOf(rs));
    const size_t total = size_t(senders * perSender);
    std::thread rx([&] {
        char buf[2048], ack[27] = {};
        for (size_t i = 0; i < total; ++i) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            // The sender's address comes with each datagram and is where the answer goes, so the
            // receiver needs no list of senders.
            if (recvfrom(rs, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len) <= 0)
                break;
            sendto(rs, ack, sizeof ack, 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    });
    auto t = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < senders; ++i)
        threads.emplace_back([&] {
            int s = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in me = Loopback(0);
            bind(s, reinterpret_cast<sockaddr*>(&me), sizeof me);
            char data[100] = {}, ack[64];
            int sent = 0, answered = 0;
            while (answered < perSender) {
                // Fills the window, then takes one answer per turn: after the first 16 datagrams,
                // each answer lets one more go out.
                while (sent < perSender && sent - answered < inFlight) {
                    sendto(s, data, sizeof data, 0, reinterpret_cast<const sockaddr*>(&toR),
                           sizeof toR);
                    ++sent;
                }
                if (recv(s, ack, sizeof ack, 0) > 0) ++answered;
            }
            close(s);
        });
    for (auto& th : threads)
        th.join();
    double secs = Since(t);
    rx.join();
    close(rs);
    return double(total) / secs;
}

// Runs of the two cases with targets, beside the plain UDP baseline of each run; medians.
void ManySendersRuns(int runs) {
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("load average before: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    std::vector<double> udp, most, rate20, p50, p99, cpu;
    bool all = true;
    for (int r = 0; r < runs; ++r) {
        // The same window and message count as the unpaced run below, so the two rates can be set
        // against each other.
        udp.push_back(UdpManySenders(16, 5000));
        std::printf("plain UDP, 20 senders, 16 in flight each, one answer per datagram: %.0f "
                    "msg/s\n",
                    udp.back());
        TManyResult m = ManySenders(0, 16, 5000, "20 senders, 16 in flight each (most)");
        // Paced well under the top rate, so the latencies show the transport and not a full queue.
        // 2000 messages at 1000/s per sender take about 2 s.
        TManyResult p = ManySenders(20000, 64, 2000, "20 senders, paced at 20000/s in total");
        most.push_back(m.Rate);
        cpu.push_back(m.CpuUsPerMsg);
        rate20.push_back(p.Rate);
        p50.push_back(p.P50);
        p99.push_back(p.P99);
        // One message missing in one run is enough to change the verdict in the summary.
        all = all && m.All && p.All;
    }
    // Needs at least one run, which ParseCount guarantees for the count given to this part.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    getloadavg(load, 3);
    std::printf("load average after: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    std::printf(
        "medians of %d runs: plain UDP %.0f msg/s; ours %.0f msg/s (%.2fx, target >= "
        "40000/s), %s, CPU %.1f us per message; at 20000/s p50 %.0f us (target < 1000), p99 %.0f "
        "us (target < 5000)\n",
        runs, median(udp), median(most), median(most) / median(udp),
        all ? "every message delivered" : "SOME MESSAGES LOST", median(cpu), median(p50),
        median(p99));
}

// The message counts fall with the rate, so each paced line takes about 2 s: 4000 messages at
// 2000/s per sender, down to 100 at 50/s.
void ManySenders() {
    ManySenders(0, 16, 5000, "20 senders, 1-package messages, 16 in flight each (most)");
    ManySenders(40000, 64, 4000, "20 senders, 1-package messages, paced at 40000/s in total");
    ManySenders(20000, 64, 2000, "20 senders, 1-package messages, paced at 20000/s in total");
    ManySenders(10000, 64, 1000, "20 senders, 1-package messages, paced at 10000/s in total");
    ManySenders(1000, 64, 100, "20 senders, 1-package messages, paced at 1000/s in total");
}

// One message over the simulated link with the given timing; for a round trip long enough
// that the window limits the rate (128 packages in flight), the goodput is set against what
// the window allows.
void SimLoss(double loss, uint32_t delayMs, TSendTiming timing, size_t bytes) {
    sim::TSimNet net(3);
    net.Link.Loss = loss;
    // The delay applies to each direction, so 25 here is a round trip of 50 ms.
    net.Link.Delay = delayMs;
    sim::TSimPeer a(net, MakeIpKey(0x0A000001, 1)), b(net, MakeIpKey(0x0A000002, 2));
    a.SetSendTiming(timing);
    a.Start();
    b.Start();
    bool done = false, intact = false;
    // Completion is judged at both ends: the sender reports that it has finished, the receiver
    // that the size is right. Both must hold for "complete".
    a.OnSendStreamFinished = [&](uint32_t, const std::string&, uint16_t, uint32_t, TStream*) {
        done = true;
    };
    b.OnRecvFinished = [&](TRequest* r, TResponse*) {
        intact = r->getStream()->Size() == int64_t(bytes);
    };
    auto s = std::make_unique<TMemoryStream>();
    s->SetSize(int64_t(bytes));
    // The network's own clock in milliseconds, so the results do not depend on how fast this
    // machine runs the simulation.
    uint32_t t0 = net.Clock;
    a.SendStream("10.0.0.2", 2, std::move(s), 0, 0, TRequestType::rtStream, true);
    // Gives up after an hour of simulated time, so a transfer that never ends is printed as NOT
    // complete.
    net.RunUntil([&] { return done; }, 3600000);
    const double secs = (net.Clock - t0) / 1000.0;
    // Repeats are shown relative to the first count: 50 repeats over 1000 data datagrams print as
    // 5.00%.
    uint64_t first = a.Counters.DataSent, again = a.Counters.DataResent;
    std::printf("simulated link, %4.1f%% loss each way, %3u ms round trip, %-10s timing: %s "
                "%.0f MB in %7.2f s simulated, %5.2f%% extra data datagrams",
                loss * 100, 2 * delayMs, timing == TSendTiming::stFixed ? "fixed" : "round-trip",
                done && intact ? "complete" : "NOT complete", bytes / 1e6, secs,
                100.0 * again / double(first));
    if (delayMs >= 10) {
        // One full window per round trip is the most that can pass: 128 * 935 bytes every 50 ms is
        // 2.39 MB/s. Below a 10 ms delay the comparison is left out.
        const double allowed = 128.0 * 935 / (2 * delayMs / 1000.0) / 1e6;
        std::printf(", goodput %.2f MB/s = %.2f of the window's %.2f MB/s", bytes / 1e6 / secs,
                    bytes / 1e6 / secs / allowed, allowed);
    }
    std::printf("\n");
}

void SimLinks() {
    // Both timings go through the same links and sizes, so their lines compare one to one.
    for (TSendTiming t : {TSendTiming::stFixed, TSendTiming::stRoundTrip}) {
        SimLoss(0.01, 1, t, Bytes);
        SimLoss(0.05, 1, t, Bytes);
        SimLoss(0.10, 1, t, Bytes);
        // A wide-area round trip: the window, not the link, sets the pace.
        SimLoss(0.00, 25, t, std::min<size_t>(Bytes, 20000000));
        // At most 20 MB at the long round trip, because the window holds the rate down: at 2.39
        // MB/s that is already over 8 s of simulated time.
        SimLoss(0.01, 25, t, std::min<size_t>(Bytes, 20000000));
    }
}

const char* const Usage =
    "Usage: bench_transport_goodput [megabytes=100] [ours [times=1] | many [runs=3] | sim]\n"
    "  Without a part: TCP, the plain UDP ceiling, batched UDP, ENet and one rtStream message\n"
    "  between two processes (3 rounds each, medians), then 1-package messages from 20\n"
    "  senders and the simulated lossy link.\n"
    "  ours:  only the rtStream message, the given number of times.\n"
    "  many:  only the 1-package runs (megabytes unused), medians of the given runs.\n"
    "  sim:   only the simulated link (1, 5 and 10 % loss at 2 ms; 0 and 1 % at 50 ms round\n"
    "         trip), with the fixed and the round-trip timing.\n";

// Names the bad argument, prints the usage and returns 2, which main() passes on as the exit code.
int Refuse(const char* what, const char* text) {
    std::fprintf(stderr, "bench_transport_goodput: bad %s '%s'\n%s", what, text, Usage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Looked for in every position before anything is parsed, so "--help" is not refused as a bad
    // size.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        }
    if (argc > 4) return Refuse("argument", argv[4]);
    double mb = 100;
    if (argc > 1 && !ParsePositive(argv[1], 100000, mb)) return Refuse("size", argv[1]);
    // Megabytes are 10^6 bytes and may be a fraction: 0.5 gives 500,000 bytes.
    Bytes = size_t(mb * 1e6);
    std::string only = argc > 2 ? argv[2] : "";
    if (!only.empty() && only != "ours" && only != "many" && only != "sim")
        return Refuse("part", argv[2]);
    // The default depends on the part; ParseCount replaces it only when a valid count is given.
    long times = only == "many" ? 3 : 1;
    // The simulated part takes no count, so one given there is refused instead of being ignored.
    if (argc > 3 && (only == "sim" || !ParseCount(argv[3], 1000, times)))
        return Refuse("count", argv[3]);
    if (only == "many") {
        ManySendersRuns(int(times));
        return 0;
    }
    if (only == "sim") {
        SimLinks();
        return 0;
    }
    if (only == "ours") {
        for (long i = 0; i < times; ++i) {
            double cpu = 0;
            uint64_t resent = 0;
            double ours = OursMBps(cpu, resent);
            std::printf("TSuperP2P rtStream, two processes: %7.1f MB/s, %.1f CPU-s per GB, %llu "
                        "retransmissions\n",
                        ours, cpu, (unsigned long long)resent);
        }
        return 0;
    }
    // Three rounds, each measuring every contender once, so a busy moment of the machine hits
    // all of them; the medians are compared.
    std::printf("payload %.0f MB, loopback, same run, 3 rounds (MB/s)\n", Bytes / 1e6);
    std::printf("%-44s %9s %9s %9s %9s\n", "", "round 1", "round 2", "round 3", "median");
    const int rounds = 3;
    std::vector<double> tcp, udp, udpBatched, enet, ours, cpu;
    for (int r = 0; r < rounds; ++r) {
        tcp.push_back(TcpMBps());
        udp.push_back(UdpCeilingMBps());
        udpBatched.push_back(UdpBatchedCeilingMBps());
        enet.push_back(EnetMBps());
        double cpuPerGB = 0;
        uint64_t resent = 0;
        ours.push_back(OursMBps(cpuPerGB, resent));
        cpu.push_back(cpuPerGB);
        // Printed only when something was sent again, as a hint that this round's figure includes
        // repeats.
        if (resent)
            std::printf("(round %d: %llu retransmissions)\n", r + 1, (unsigned long long)resent);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto row = [&](const char* name, const std::vector<double>& v) {
        // Reads exactly three values, so the rounds above, the heading and this line have to
        // change together.
        std::printf("%-44s %9.1f %9.1f %9.1f %9.1f\n", name, v[0], v[1], v[2], median(v));
    };
    row("TCP, 935-byte writes", tcp);
    row("UDP, 27-byte answer per datagram (ceiling)", udp);
    row("UDP, same shape, sendmmsg/recvmmsg", udpBatched);
    row("ENet reliable 935-byte packets", enet);
    row("TSuperP2P rtStream, two processes", ours);
    row("  CPU-seconds per GB, both ends", cpu);
    double o = median(ours);
    // Each ratio is ours over the other, so above 1 means the transport is faster than that
    // contender.
    std::printf("ratios of medians: ours/UDP ceiling %.2f, ours/ENet %.2f, ours/TCP %.2f, "
                "ours/batched UDP %.2f\n",
                o / median(udp), o / median(enet), o / median(tcp), o / median(udpBatched));
    ManySenders();
    SimLinks();
    return 0;
}
