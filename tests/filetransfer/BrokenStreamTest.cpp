// A file stream that stops half-way, sent by a hand-made peer so the break is exact.
#include "LoopbackFixture.h"
#include "common/LoopbackUdp.h"

#include "filetransfer/TransferFile.h"
#include "platform/CodePage.h"
#include "transport/Un_PackProtocol.h"

using namespace ovx;
using namespace ovx::test;

namespace {

// A bare UDP socket speaking just enough of the transport to start messages.
class TRawPeer : public TLoopbackUdp {
public:
    // Package `position` (from 1) of a message of `total` bytes.
    void SendPackage(uint16_t to, uint32_t guid, TRequestType type, const std::string& total,
                     uint32_t position) {
        TDataPackage d;
        d.Header.packType.CMD = CMD_DATA;
        d.Header.swHandle = 7;
        d.Header.GUID = guid;
        d.Header.requestType = type;
        d.Header.CountDataSize = uint32_t(total.size());
        d.SeqNo = 1;
        d.Position = position;
        d.DataSize = PackageDataSizeOf(uint32_t(total.size()), position);
        std::memcpy(d.Data.data(), total.data() + (position - 1) * PackDataSize, d.DataSize);
        d.Header.packType.CRC = uint16_t(d.WireSize());
        uint8_t buf[MaxDataPackSize];
        SendTo(to, buf, d.Encode(buf));
    }
    void SendBreak(uint16_t to, uint32_t guid) {
        TBreakPackage b;
        b.packType.CMD = CMD_SENDBREAK;
        b.packType.CRC = uint16_t(BreakPackSize);
        b.GUID = guid;
        uint8_t buf[BreakPackSize];
        b.Encode(buf);
        SendTo(to, buf, BreakPackSize);
    }
};

using TBrokenStream = TLoopback;

TEST_F(TBrokenStream, ArrivesAsFileTimeOutWithItsFileId) {
    // Short receive time-out and a quick request watch; both are read at start.
    R->SetActive(false);
    R->SuperP2P()->SetTimeout(300);
    R->SuperP2P()->SetRequestWatchInterval(100);
    R->SetActive(true);
    ASSERT_TRUE(R->Active());
    TRawPeer peer;
    R->SetTrustedPort(peer.Port());
    const std::string file = RandomBytes(935 * 5 + 10, 11);
    for (const bool byBreak : {false, true}) {
        const uint32_t fileId = byBreak ? 4002 : 4001;
        const std::string offer = std::to_string(fileId) + "|0|0|0|0|" +
                                  std::to_string(file.size()) + "|0|cut" + std::to_string(fileId) +
                                  ".bin";
        peer.SendPackage(R->port(), 0x5000 + fileId, TRequestType::rtText,
                         Utf8ToUtf16LeBytes(offer), 1);
        ASSERT_TRUE(WaitUntil([&] { return R->RecvTaskCount() == 1; }));
        // Two of six packages, then silence or a sender break.
        peer.SendPackage(R->port(), fileId, TRequestType::rtFile, file, 1);
        peer.SendPackage(R->port(), fileId, TRequestType::rtFile, file, 2);
        ASSERT_TRUE(WaitUntil([&] { return R->RecvTaskCount() == 0; }));
        if (byBreak) peer.SendBreak(R->port(), fileId);
        ASSERT_TRUE(WaitUntil([&] { return RLog.Size(RLog.recvTimeouts) == 1; })) << byBreak;
        {
            std::lock_guard g(RLog.lock);
            EXPECT_EQ(RLog.recvTimeouts[0], fileId);
            RLog.recvTimeouts.clear();
            EXPECT_TRUE(RLog.plainRecvEnds.empty()) << RLog.plainRecvEnds[0];
            EXPECT_TRUE(RLog.received.empty());
        }
        // What arrived stays on disk for a later resume.
        EXPECT_EQ(Dir.Read("recv/cut" + std::to_string(fileId) + ".bin").substr(0, 935 * 2),
                  file.substr(0, 935 * 2));
    }
}

TEST_F(TBrokenStream, StoppingMidTransferClosesTheFile) {
    TRawPeer peer;
    R->SetTrustedPort(peer.Port());
    const std::string file = RandomBytes(935 * 4, 12);
    peer.SendPackage(R->port(), 0x6001, TRequestType::rtText,
                     Utf8ToUtf16LeBytes("4100|0|0|0|0|3740|0|held.bin"), 1);
    ASSERT_TRUE(WaitUntil([&] { return R->RecvTaskCount() == 1; }));
    peer.SendPackage(R->port(), 4100, TRequestType::rtFile, file, 1);
    ASSERT_TRUE(WaitUntil([&] { return R->RecvTaskCount() == 0; }));
    ASSERT_TRUE(WaitUntil([&] { return RLog.HasLog("创建文件|" + RecvDir() + "held.bin"); }));
    // While the transfer runs the file is held; once the service stops, a later offer (or
    // anyone else) can open it again.
    EXPECT_FALSE(OpenTargetFile(RecvDir(), "held.bin").Stream);
    R->SetActive(false);
    EXPECT_TRUE(OpenTargetFile(RecvDir(), "held.bin").Stream);
}

} // namespace
