#pragma once
// Process-wide machinery shared by every UDP endpoint: listen threads (each waits on up to 20
// sockets), the worker pool and the spare receive buffers.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ovx {

class TUDPServer;
struct TRecvBatch;
class TIOCPThreadPool;
class TIOCPWorker;

// 16 bytes of peer address followed by up to 8192 bytes of datagram.
constexpr size_t RecvBufferSize = 8208;

class TUDPListenThread {
public:
    TUDPListenThread();
    ~TUDPListenThread();
    void AddUDPServer(TUDPServer* AUDPServer);
    void RemoveUDPServer(TUDPServer* AUDPServer);
    int UDPServerCount();

private:
    void Execute();
    void ReadServer(TUDPServer* server);
    // The same for a socket that takes coalesced reads (UDP_GRO): one read may hold several
    // datagrams of one size, which are cut apart into receive buffers.
    void ReadCoalesced(TUDPServer* server);
    // Hands the datagrams of Batch to the pool as one job and empties it.
    void Queue(TUDPServer* server, TRecvBatch& Batch);

    std::mutex FLock; // the endpoint list
    std::vector<TUDPServer*> FUDPServerList;
    std::vector<uint8_t*> FStash;          // receive buffers ready for the next read
    std::unique_ptr<uint8_t[]> FCoalesced; // read space for coalesced reads, made on first use
    int FEpoll;
    int FWakeFd;
    std::atomic<bool> FTerminated{false};
    std::thread FThread;
};

namespace udp {
// Registers/unregisters an endpoint with the shared machinery (first creates, last frees).
void AddRef();
void Release();
// Chooses a listen thread for an opened endpoint / removes it from its thread.
TUDPListenThread* Attach(TUDPServer* server);
void Detach(TUDPServer* server, TUDPListenThread* thread);
TIOCPThreadPool* Pool();
uint8_t* TakeBuffer();
void ReturnBuffer(uint8_t* buffer);
void ReturnBuffers(uint8_t* const* buffers, int count);
int ListenThreadCount();
// Endpoint counts of the listen threads, in creation order (for tests).
std::vector<int> ListenThreadLoads();
} // namespace udp

} // namespace ovx
