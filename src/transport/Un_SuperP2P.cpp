#include "transport/Un_SuperP2P.h"

#include "platform/MainLoop.h"
#include "platform/Trace.h"
#include "transport/UDPSendBatch.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <climits>
#include <pthread.h>

namespace ovx {

TSuperP2P::TSuperP2P(TMainLoop* MainLoop) : FMainLoop(MainLoop) {
    if (!FMainLoop) {
        FOwnLoop = std::make_unique<TThreadMainLoop>();
        FMainLoop = FOwnLoop.get();
    }
    FUDPServer = std::make_unique<TUDPServer>();
    FUDPServer->SetThreadedEvent(true);
    FUDPServer->SetMainLoop(FMainLoop);
    // The raw address form of the read event saves a text round trip per datagram.
    FUDPServer->OnUDPRead = [this](TUDPServer*, const sockaddr_in& peer, const void* buf, int len) {
        DoReadPack(MakeIpKey(ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port)),
                   static_cast<const uint8_t*>(buf), len);
    };
}

TSuperP2P::~TSuperP2P() {
    if (Active()) Stop();
    StopRecovery();
    FUDPServer->SetActive(false);
    FUDPServer.reset();
    FOwnLoop.reset();
}

uint16_t TSuperP2P::port() const {
    return uint16_t(FUDPServer->Port());
}

void TSuperP2P::SendDatagram(const TIpKey& To, const uint8_t* Data, size_t Len) {
    FUDPServer->SendBuffer(To, Data, int(Len));
}

void TSuperP2P::OutputBatchBegin() {
    udp::OpenBatch();
}

void TSuperP2P::OutputBatchEnd() {
    udp::CloseBatch();
}

void TSuperP2P::FlushOutput() {
    FUDPServer->FlushQueuedSends();
}

void TSuperP2P::Start() {
    SetActive(false);
    try {
        FUDPServer->SetActive(false);
        if (FBindIP.empty()) FBindIP = "0.0.0.0";
        FUDPServer->SetBindIP(FBindIP);
        FUDPServer->SetDefaultPort(FPort);
        FUDPServer->SetActive(true);
        StartCore();
    } catch (const std::exception& e) {
        WriteLog("TSuperP2P.Start", e.what());
        FUDPServer->SetActive(false);
        return;
    }
    FSendTimer = FMainLoop->StartTimer(1000, [this] {
        std::lock_guard g(FTimerLock);
        udp::TSendBatchScope batch; // the sweep's retransmissions leave together
        if (Active()) SendTimerSweep();
    });
    StartRequestWatch();
    SetActive(true);
    StopRecovery();
    FRecoveryStop = false;
    FRecoveryThread = std::thread([this] {
        pthread_setname_np(pthread_self(), "ovx-recovery");
        RecoveryLoop();
    });
}

void TSuperP2P::WakeRecovery() {
    {
        // Taken so the wake cannot fall between the loop's look at the due tick and its wait.
        std::lock_guard g(FRecoveryLock);
    }
    FRecoveryWake.notify_one();
}

void TSuperP2P::RecoveryLoop() {
    std::unique_lock g(FRecoveryLock);
    while (!FRecoveryStop) {
        uint32_t at = 0;
        uint64_t paceAt = 0;
        const bool timer = RecoveryDue(at), paced = PacingDue(paceAt);
        if (!timer && !paced) {
            FRecoveryWake.wait(g);
            continue;
        }
        int64_t wait = INT64_MAX; // microseconds
        if (timer) wait = int64_t(int32_t(at - Now())) * 1000;
        if (paced) wait = std::min<int64_t>(wait, int64_t(paceAt) - int64_t(NowMicros()));
        if (wait > 0) {
            FRecoveryWake.wait_for(g, std::chrono::microseconds(wait));
            continue;
        }
        g.unlock();
        {
            std::lock_guard t(FTimerLock);
            udp::TSendBatchScope batch; // what the pass resends leaves together
            if (Active()) RecoveryTick();
        }
        g.lock();
    }
}

void TSuperP2P::StopRecovery() {
    {
        std::lock_guard g(FRecoveryLock);
        FRecoveryStop = true;
    }
    FRecoveryWake.notify_one();
    if (FRecoveryThread.joinable()) FRecoveryThread.join();
}

void TSuperP2P::StartRequestWatch() {
    FReqWatchTimer = FMainLoop->StartTimer(FRequestWatchInterval, [this] {
        std::lock_guard g(FTimerLock);
        if (!Active()) return;
        if (!UpdaterFlavour()) {
            CleanTimeoutRequests();
            return;
        }
        // The updater pauses its watch while a pass runs, so the next pass comes a full
        // interval after this one ends. The timer is replaced once its tick has returned.
        try {
            CleanTimeoutRequests();
        } catch (...) {
        }
        FMainLoop->Post([this, alive = std::weak_ptr<int>(FAlive), ran = FReqWatchTimer] {
            if (alive.expired()) return; // the component is gone
            std::lock_guard g(FTimerLock);
            if (FReqWatchTimer != ran || !Active()) return;
            FMainLoop->StopTimer(ran);
            StartRequestWatch();
        });
    });
}

void TSuperP2P::Stop() {
    SetActive(false);
    StopRecovery();
    FMainLoop->StopTimer(FSendTimer);
    FMainLoop->StopTimer(FReqWatchTimer);
    FUDPServer->SetActive(false);
    // A sweep already running finishes before the tables go.
    std::lock_guard g(FTimerLock);
    StopCore();
}

} // namespace ovx
