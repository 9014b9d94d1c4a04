#pragma once
// A bound UDP socket whose datagrams are read by shared listen threads and delivered, one at
// a time per endpoint, by a shared worker pool.
#include "transport/UDPSendBatch.h"
#include "transport/Un_PackProtocol.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace ovx {

class TMainLoop;
class TUDPListenThread;
class TUDPServer;

// Datagrams read from one endpoint's socket in one system call, handed to the pool as one job
// and delivered in order. Each buffer holds 16 bytes of peer address, then the datagram.
struct TRecvBatch {
    static constexpr int Capacity = 32;
    int Count = 0;
    uint8_t* Buffers[Capacity];
    int Lens[Capacity];
};

using TOnUDPRead = std::function<void(TUDPServer* UDPServer, const sockaddr_in& PeerAddrIn,
                                      const void* Buffer, int Len)>;
using TOnUDPRead2 = std::function<void(TUDPServer* UDPServer, const std::string& IP, int Port,
                                       const void* Buffer, int Len)>;

// Raised by SetActive(true): "Create Socket Error!" or "Socket Bind Error!".
class ESocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TUDPServer {
public:
    TUDPServer();
    ~TUDPServer();
    TUDPServer(const TUDPServer&) = delete;
    TUDPServer& operator=(const TUDPServer&) = delete;

    bool Active() const { return FServerSocket >= 0; }
    // Opening throws ESocketError; the endpoint then stays closed.
    void SetActive(bool Value);
    const std::string& BindIP() const { return FBindIP; }
    void SetBindIP(const std::string& v) { FBindIP = v; }
    int DefaultPort() const { return FDefaultPort; }
    // Closes an open socket first; used at the next activation.
    void SetDefaultPort(int v);
    // The bound port, 0 while closed.
    int Port() const;
    bool ThreadedEvent() const { return FThreadedEvent; }
    void SetThreadedEvent(bool v) { FThreadedEvent = v; }
    // The loop that runs the read events when ThreadedEvent is false.
    void SetMainLoop(TMainLoop* Loop) { FMainLoop = Loop; }

    void SendBuffer(const sockaddr_in& ClientAddrIn, const void* Buffer, int Len);
    void SendBuffer(const std::string& IP, int Port, const void* Buffer, int Len);
    void SendBuffer(const TIpKey& IpKey, const void* Buffer, int Len);

    TOnUDPRead OnUDPRead;
    TOnUDPRead2 OnUDPRead2;

    // Delivery of received datagrams, in order (run by the pool).
    void Deliver(const TRecvBatch& Batch);
    int Socket() const { return FServerSocket; }
    // The socket takes coalesced reads (UDP_GRO): several datagrams of one size from one
    // sender in one read, which the kernel then need not pass up one by one.
    bool Coalesced() const { return FCoalesced; }
    // A batch of Count datagrams read for this endpoint gets the next sequence number;
    // closing waits until every numbered batch has been delivered or skipped.
    uint64_t JobQueued(int Count) {
        FPendingJobs += Count;
        return FNextSeq++;
    }
    // Datagrams read and not yet delivered. Beyond a bound the listen thread reads and drops
    // what arrives, so a flood cannot queue up memory faster than the endpoint delivers.
    int PendingJobs() const { return FPendingJobs.load(); }
    static constexpr int MaxPendingJobs = 8192;
    std::atomic<uint64_t> DroppedBacklog{0};
    // A worker hands over batch Seq (Dropped: the job never ran; its buffers only go back).
    // Batches are delivered in sequence, one at a time: whichever worker finds the endpoint
    // idle delivers what is due, the others leave their batch and return.
    void Arrive(uint64_t Seq, const TRecvBatch& Batch, bool Dropped);
    TUDPListenThread* ListenThread() const { return FUDPListenThread; }
    // Sends this thread's own batch, and what the delivering thread queued in the outbox
    // unless further datagrams are waiting for delivery (they send it).
    void FlushQueuedSends();
    // A thread's send batch holds (or no longer holds) datagrams for this endpoint; closing
    // waits until no batch does.
    void BatchTaken() { ++FBatchHolders; }
    void BatchReleased() { --FBatchHolders; }

private:
    std::string FBindIP;
    int FDefaultPort = 0;
    std::atomic<int> FServerSocket{-1};
    bool FCoalesced = false; // set before the socket is attached to a listen thread
    sockaddr_in FServerAddrIn{};
    TUDPListenThread* FUDPListenThread = nullptr;
    std::mutex FRecvLock;
    bool FThreadedEvent = true;
    TMainLoop* FMainLoop = nullptr;
    std::atomic<int> FPendingJobs{0};
    std::atomic<int> FBatchHolders{0};
    uint64_t FNextSeq = 0; // listen thread only
    struct TArrived {
        bool Present = false;
        bool Dropped = false;
        TRecvBatch Batch;
    };
    std::mutex FOrderLock;
    std::deque<TArrived> FOrdered;
    // Datagrams sent by whoever delivers; sent when nothing is left to deliver.
    std::unique_ptr<udp::TDatagramBatch> FOutbox;
    void SendOutbox();
    bool DeliveryIdle();
    uint64_t FBase = 0;
    bool FDelivering = false;
};

// Listen threads currently alive, and their endpoint counts in creation order.
int UDPListenThreadCount();
std::vector<int> UDPListenThreadLoads();

} // namespace ovx
