#pragma once
// A bound UDP socket whose datagrams are read by shared listen threads and delivered, one at
// a time per endpoint, by a shared worker pool.
#include "transport/Un_PackProtocol.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace ovx {

class TMainLoop;
class TUDPListenThread;
class TUDPServer;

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

    // Delivery of one received datagram (run by the pool).
    void Deliver(const sockaddr_in& Peer, const uint8_t* Data, int Len);
    int Socket() const { return FServerSocket; }
    // Jobs queued for this endpoint and not yet run; closing waits for them.
    void JobQueued() { ++FPendingJobs; }
    void JobDone() { --FPendingJobs; }
    TUDPListenThread* ListenThread() const { return FUDPListenThread; }

private:
    std::string FBindIP;
    int FDefaultPort = 0;
    std::atomic<int> FServerSocket{-1};
    sockaddr_in FServerAddrIn{};
    TUDPListenThread* FUDPListenThread = nullptr;
    std::mutex FRecvLock;
    bool FThreadedEvent = true;
    TMainLoop* FMainLoop = nullptr;
    std::atomic<int> FPendingJobs{0};
};

// Listen threads currently alive, and their endpoint counts in creation order.
int UDPListenThreadCount();
std::vector<int> UDPListenThreadLoads();

} // namespace ovx
