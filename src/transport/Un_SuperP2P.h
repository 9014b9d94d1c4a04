#pragma once
// The reliable message transport over UDP as the rest of the program sees it: one endpoint,
// texts and streams sent through sliding windows, incoming messages reassembled, an optional
// relay, everything reported through events (see TP2PCore for the send calls and events).
#include "transport/UDPServer.h"
#include "transport/Un_P2PCore.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ovx {

class TMainLoop;
class TThreadMainLoop;

class TSuperP2P : public TP2PCore {
public:
    // The timers run on MainLoop (the UI thread); without one the component runs its own
    // loop thread.
    explicit TSuperP2P(TMainLoop* MainLoop = nullptr);
    ~TSuperP2P() override;

    // Opens the endpoint and starts the timers; on a socket error the component stays
    // inactive (check Active()).
    void Start();
    void Stop();

    const std::string& BindIP() const { return FBindIP; }
    void SetBindIP(const std::string& v) { FBindIP = v; }
    // The bound port while running; SetPort sets the port bound by the next Start (0 = any).
    uint16_t port() const;
    void SetPort(uint16_t v) { FPort = v; }
    TUDPServer* UDPServer() { return FUDPServer.get(); }
    // Interval of the request watch (10000 ms; the updater uses 20000 ms).
    void SetRequestWatchInterval(uint32_t ms) { FRequestWatchInterval = ms; }
    TMainLoop* MainLoop() const { return FMainLoop; }

protected:
    void SendDatagram(const TIpKey& To, const uint8_t* Data, size_t Len) override;
    void StartRequestWatch();
    void OutputBatchBegin() override;
    void OutputBatchEnd() override;
    void FlushOutput() override;
    void WakeRecovery() override;

private:
    std::unique_ptr<TThreadMainLoop> FOwnLoop;
    TMainLoop* FMainLoop;
    std::unique_ptr<TUDPServer> FUDPServer;
    std::string FBindIP;
    uint16_t FPort = 0;
    uint32_t FRequestWatchInterval = 10000;
    uint64_t FSendTimer = 0;
    uint64_t FReqWatchTimer = 0;
    std::recursive_mutex FTimerLock;
    // Runs the round-trip timers: sleeps until the tick the windows armed, and without end
    // while nothing is in flight.
    void RecoveryLoop();
    void StopRecovery();
    std::thread FRecoveryThread;
    std::mutex FRecoveryLock;
    std::condition_variable FRecoveryWake;
    bool FRecoveryStop = false;
    std::shared_ptr<int> FAlive = std::make_shared<int>(0); // for calls posted to the loop
};

} // namespace ovx
