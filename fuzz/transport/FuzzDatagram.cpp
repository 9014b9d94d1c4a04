// Feeds arbitrary datagrams to the receipt checks, the record decoders and a running engine
// (receiving sessions, acknowledgement handling, relay) on the simulated link.
#include "sim/SimNet.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace ovx;

namespace {
struct TRig {
    sim::TSimNet net;
    sim::TSimPeer peer{net, MakeIpKey(0x0A000001, 1000)};
    TRig() {
        peer.Start();
        peer.SetRelay(true);
        // A message in flight so acknowledgements find a window.
        peer.SendString("10.0.0.9", 9000, "payload under test");
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TRig rig;
    if (size > MaxDatagramSize) return 0;
    TDatagramCheck c = ClassifyDatagram(data, size);
    if (size >= DataPackHeadSize) (void)TDataPackage::DecodeHead(data);
    if (size >= BackPackSize) (void)TBackPackage::Decode(data);
    if (size >= BreakPackSize) (void)TBreakPackage::Decode(data);
    (void)DatagramCheckLog(c, size);
    const TIpKey from = MakeIpKey(0x0A000009, 9000);
    rig.peer.DoReadPack(from, data, int(size));
    // A repaired copy (version 1, length field right, data size matching) reaches the sessions,
    // the acknowledgement handling and the relay instead of stopping at the first checks.
    if (size >= 4) {
        std::vector<uint8_t> fixed(data, data + size);
        fixed[3] = 1;
        PutLe16(fixed.data() + 1, uint16_t(size));
        if (size >= DataPackHeadSize && size <= MaxDataPackSize)
            PutLe16(fixed.data() + 31, uint16_t(size - 33));
        rig.peer.DoReadPack(from, fixed.data(), int(size));
    }
    if (rig.net.Captured.size() > 10000) rig.net.Captured.clear();
    static unsigned n = 0;
    if (++n % 1000 == 0) rig.net.RunFor(1000); // sweeps, time-outs, releases
    return 0;
}
