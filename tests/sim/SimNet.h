#pragma once
// A simulated network for the transport engine: one clock for every peer, and a link that
// loses, duplicates, delays and reorders datagrams from a seeded generator, so runs are
// deterministic. Datagrams to addresses without a peer are captured for inspection.
#include "transport/Un_P2PCore.h"

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace ovx::sim {

struct TLinkConfig {
    double Loss = 0;      // probability a datagram is lost
    double Duplicate = 0; // probability it arrives twice
    double Reorder = 0;   // probability it is held back by up to ReorderDelay ms
    uint32_t Delay = 1;   // one-way delay, ms
    uint32_t ReorderDelay = 5;
};

struct TCaptured {
    uint32_t Time;
    TIpKey From, To;
    std::vector<uint8_t> Bytes;
};

class TSimNet;

class TSimPeer : public TP2PCore {
public:
    TSimPeer(TSimNet& net, TIpKey key);
    ~TSimPeer() override;
    void Start() {
        StartCore();
        SetActive(true);
    }
    void Stop() {
        SetActive(false);
        StopCore();
    }
    uint32_t Now() const override;
    const TIpKey Key;

protected:
    void SendDatagram(const TIpKey& To, const uint8_t* Data, size_t Len) override;

private:
    TSimNet& FNet;
};

class TSimNet {
public:
    explicit TSimNet(uint32_t seed = 1) : FRng(seed) {}

    TLinkConfig Link;
    uint32_t Clock = 100000; // ms; not 0, so tick arithmetic is exercised
    std::vector<TCaptured> Captured;
    uint64_t Sent = 0, Lost = 0, Delivered = 0;

    void Attach(TSimPeer* peer) { FPeers[KeyOf(peer->Key)] = peer; }
    void Detach(TSimPeer* peer) { FPeers.erase(KeyOf(peer->Key)); }

    void Send(const TIpKey& from, const TIpKey& to, const uint8_t* data, size_t len) {
        ++Sent;
        std::vector<uint8_t> bytes(data, data + len);
        if (!FPeers.count(KeyOf(to))) {
            Captured.push_back({Clock, from, to, std::move(bytes)});
            return;
        }
        if (Chance(Link.Loss)) {
            ++Lost;
            return;
        }
        int copies = Chance(Link.Duplicate) ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            uint32_t at =
                Clock + Link.Delay + (Chance(Link.Reorder) ? 1 + FRng() % Link.ReorderDelay : 0);
            FQueue.emplace(std::make_pair(at, FSeq++), TDatagram{from, to, bytes});
        }
    }

    // Injects a datagram as if it came from `from` (delivered at once).
    void Inject(TSimPeer& to, const TIpKey& from, const std::vector<uint8_t>& bytes) {
        to.DoReadPack(from, bytes.data(), int(bytes.size()));
    }

    // Advances the clock ms by ms: due datagrams are delivered, the recovery timer runs at the
    // tick it asked for, the send sweep every 1000 ms and the request watch every 10000 ms.
    void RunFor(uint32_t ms) {
        for (uint32_t i = 0; i < ms; ++i)
            Step();
    }
    bool RunUntil(const std::function<bool()>& done, uint32_t maxMs) {
        for (uint32_t i = 0; i < maxMs; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }
    size_t InFlight() const { return FQueue.size(); }

private:
    struct TDatagram {
        TIpKey From, To;
        std::vector<uint8_t> Bytes;
    };
    static uint64_t KeyOf(const TIpKey& k) { return (uint64_t(k.Ip) << 16) | k.Port; }
    bool Chance(double p) {
        return p > 0 && std::uniform_real_distribution<double>(0, 1)(FRng) < p;
    }

    void Step() {
        ++Clock;
        while (!FQueue.empty() && FQueue.begin()->first.first <= Clock) {
            TDatagram d = std::move(FQueue.begin()->second);
            FQueue.erase(FQueue.begin());
            auto it = FPeers.find(KeyOf(d.To));
            if (it == FPeers.end()) continue;
            ++Delivered;
            it->second->DoReadPack(d.From, d.Bytes.data(), int(d.Bytes.size()));
        }
        for (auto& [k, p] : FPeers) {
            uint32_t at = 0;
            if (p->RecoveryDue(at) && int32_t(Clock - at) >= 0) p->RecoveryTick();
        }
        ++FSinceSweep;
        ++FSinceWatch;
        if (FSinceSweep >= 1000) {
            FSinceSweep = 0;
            for (auto& [k, p] : FPeers)
                p->SendTimerSweep();
        }
        if (FSinceWatch >= 10000) {
            FSinceWatch = 0;
            for (auto& [k, p] : FPeers)
                p->CleanTimeoutRequests();
        }
    }

    std::mt19937 FRng;
    std::map<std::pair<uint32_t, uint64_t>, TDatagram> FQueue;
    uint64_t FSeq = 0;
    std::map<uint64_t, TSimPeer*> FPeers;
    uint32_t FSinceSweep = 0, FSinceWatch = 0;
};

inline TSimPeer::TSimPeer(TSimNet& net, TIpKey key) : Key(key), FNet(net) {
    net.Attach(this);
}
inline TSimPeer::~TSimPeer() {
    FNet.Detach(this);
    StopCore();
}
inline uint32_t TSimPeer::Now() const {
    return FNet.Clock;
}
inline void TSimPeer::SendDatagram(const TIpKey& To, const uint8_t* Data, size_t Len) {
    FNet.Send(Key, To, Data, Len);
}

} // namespace ovx::sim
