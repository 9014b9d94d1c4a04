#pragma once
// A simulated network for the transport engine: one clock for every peer, and a link that
// loses, duplicates, delays and reorders datagrams from a seeded generator, so runs are
// deterministic. Datagrams to addresses without a peer are captured for inspection.
#include "transport/Un_P2PCore.h"

#include <algorithm>
#include <cmath>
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
    // A bottleneck each way: datagrams per ms it passes (0 = no limit), and how many may wait
    // before it (0 = no limit); one arriving at a full queue is dropped.
    double Rate = 0;
    uint32_t QueueLimit = 0;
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
    uint64_t NowMicros() const override;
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
    // Steps shorter than a millisecond let paced sends and the bottleneck's departures fall
    // between ticks; the peers' millisecond clock still moves a whole tick at a time.
    uint32_t StepMicros = 1000;
    uint32_t SubMicros = 0; // within the current millisecond
    uint64_t Micros() const { return uint64_t(Clock) * 1000 + SubMicros; }
    std::vector<TCaptured> Captured;
    uint64_t Sent = 0, Lost = 0, Delivered = 0, Overflow = 0;
    // Sees every datagram as it is delivered (before the peer takes it).
    std::function<void(const TIpKey& From, const TIpKey& To, const std::vector<uint8_t>& Bytes)>
        OnDeliver;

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
        const double now = double(Micros()) / 1000; // ms
        double leaves = now;
        if (Link.Rate > 0) {
            double& free = FLinkFree[{KeyOf(from), KeyOf(to)}];
            const double start = std::max(now, free);
            if (Link.QueueLimit && (start - now) * Link.Rate >= Link.QueueLimit) {
                ++Overflow;
                return;
            }
            free = start + 1 / Link.Rate;
            leaves = free;
        }
        int copies = Chance(Link.Duplicate) ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            const uint64_t at =
                uint64_t(std::ceil(leaves * 1000)) + uint64_t(Link.Delay) * 1000 +
                (Chance(Link.Reorder) ? uint64_t(1 + FRng() % Link.ReorderDelay) * 1000 : 0);
            FQueue.emplace(std::make_pair(at, FSeq++), TDatagram{from, to, bytes});
        }
    }

    // Injects a datagram as if it came from `from` (delivered at once).
    void Inject(TSimPeer& to, const TIpKey& from, const std::vector<uint8_t>& bytes) {
        to.DoReadPack(from, bytes.data(), int(bytes.size()));
    }

    // Advances the clock step by step: due datagrams are delivered, the recovery timer runs
    // at the tick (or microsecond) it asked for, the send sweep every 1000 ms and the request
    // watch every 10000 ms.
    void RunFor(uint32_t ms) {
        const uint64_t end = Micros() + uint64_t(ms) * 1000;
        while (Micros() < end)
            Step();
    }
    bool RunUntil(const std::function<bool()>& done, uint32_t maxMs) {
        const uint64_t end = Micros() + uint64_t(maxMs) * 1000;
        while (Micros() < end) {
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
        SubMicros += StepMicros;
        const bool tick = SubMicros >= 1000;
        if (tick) {
            SubMicros -= 1000;
            ++Clock;
        }
        while (!FQueue.empty() && FQueue.begin()->first.first <= Micros()) {
            TDatagram d = std::move(FQueue.begin()->second);
            FQueue.erase(FQueue.begin());
            auto it = FPeers.find(KeyOf(d.To));
            if (it == FPeers.end()) continue;
            ++Delivered;
            if (OnDeliver) OnDeliver(d.From, d.To, d.Bytes);
            it->second->DoReadPack(d.From, d.Bytes.data(), int(d.Bytes.size()));
        }
        for (auto& [k, p] : FPeers) {
            uint32_t at = 0;
            uint64_t paceAt = 0;
            if ((p->RecoveryDue(at) && int32_t(Clock - at) >= 0) ||
                (p->PacingDue(paceAt) && paceAt <= Micros()))
                p->RecoveryTick();
        }
        if (!tick) return;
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
    std::map<std::pair<uint64_t, uint64_t>, TDatagram> FQueue; // by arrival (us)
    uint64_t FSeq = 0;
    std::map<uint64_t, TSimPeer*> FPeers;
    std::map<std::pair<uint64_t, uint64_t>, double> FLinkFree; // when each way's bottleneck is free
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
inline uint64_t TSimPeer::NowMicros() const {
    return FNet.Micros();
}
inline void TSimPeer::SendDatagram(const TIpKey& To, const uint8_t* Data, size_t Len) {
    FNet.Send(Key, To, Data, Len);
}

} // namespace ovx::sim
