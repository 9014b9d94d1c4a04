/*
 * Pins the wire format of the transport packages byte by byte, then the checks a received datagram
 * passes before use. Packages are encoded and compared with literal byte lists, so a change of
 * field order, width or endianness fails even if encoding and decoding still agree with each
 * other. The later tests cover splitting a message into packages, address and text helpers, and
 * port probing, which uses a real UDP socket.
 */
#include "transport/Un_PackProtocol.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

using namespace ovx;

namespace {

using Bytes = std::vector<uint8_t>;

// 192.168.1.20:0x1234 as a wire key: Ip little-endian (20, 1, 168, 192), then the port.
const TIpKey Peer = MakeIpKey(0xC0A80114, 0x1234);
const Bytes PeerBytes = {0x14, 0x01, 0xA8, 0xC0, 0x34, 0x12};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(PackProtocol, DataPackageLayoutDirectAndRelay) {
    TDataPackage d;
    d.Header.packType.CMD = CMD_DATA;
    // The CRC field carries the datagram's total length, not a checksum: 33 bytes of head plus 3
    // of data make 36.
    d.Header.packType.CRC = 36;
    d.Header.swHandle = 0x01020304;
    d.Header.GUID = 0xA1B2C3D4;
    d.Header.requestType = TRequestType::rtStream;
    d.Header.CountDataSize = 0x00010203;
    d.SeqNo = 7;
    d.Position = 0x11223344;
    d.DataSize = 3;
    d.Data[0] = 'x';
    d.Data[1] = 'y';
    d.Data[2] = 'z';
    Bytes expect = {241,  36,   0,    1,    0, 0, 0, 0, 0, 0, 0, // prefix, no relay fields
                    0x04, 0x03, 0x02, 0x01,                      // swHandle
                    0xD4, 0xC3, 0xB2, 0xA1,                      // GUID
                    1,                                           // rtStream
                    0x03, 0x02, 0x01, 0x00,                      // CountDataSize
                    7,    0,    0,                               // SeqNo, swSize, preLost
                    0x44, 0x33, 0x22, 0x11,                      // Position
                    3,    0,                                     // DataSize
                    'x',  'y',  'z'};
    Bytes buf(MaxDataPackSize);
    // Encode writes just the used part of the buffer and returns its length, so the buffer is cut
    // to 36 bytes before comparing.
    ASSERT_EQ(d.Encode(buf.data()), 36u);
    buf.resize(36);
    EXPECT_EQ(buf, expect);

    TDataPackage back = TDataPackage::DecodeHead(expect.data());
    EXPECT_EQ(back.Header.GUID, 0xA1B2C3D4u);
    EXPECT_EQ(back.Header.swHandle, 0x01020304u);
    EXPECT_EQ(back.Position, 0x11223344u);
    EXPECT_EQ(back.DataSize, 3);
    EXPECT_EQ(back.Header.requestType, TRequestType::rtStream);

    // A relay package puts 247 in the first byte and moves the real command to byte 4, followed by
    // the target's six address bytes. A direct package keeps these seven bytes as zeros, so later
    // fields stay at the same offsets.
    d.Header.packType.CMD = CMD_RELAY;
    d.Header.packType.RealPackType = CMD_DATA;
    d.Header.packType.TargetAddrin = Peer;
    // The buffer is now exactly 36 bytes and Encode is not told its size, so DataSize must not
    // grow before this call.
    d.Encode(buf.data());
    Bytes relayPrefix = Concat({{247, 36, 0, 1, 241}, PeerBytes});
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 11), relayPrefix);
    EXPECT_EQ(TPackageType::Decode(buf.data()).TargetAddrin, Peer);
}

TEST(PackProtocol, BackAndBreakLayouts) {
    TBackPackage b;
    b.packType.CMD = CMD_BACK;
    // An acknowledgement has a fixed length: 11 bytes of prefix, three 4-byte fields and four
    // NearPacks bytes make 27.
    b.packType.CRC = 27;
    b.GUID = 0x0A0B0C0D;
    b.swHandle = 5;
    b.Position = 9;
    b.NearPacks = {1, 0, 1, 1};
    Bytes expect = {242,  27, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x0D, 0x0C, 0x0B,
                    0x0A, 5,  0, 0, 0, 9, 0, 0, 0, 1, 0, 1,    1};
    Bytes buf(BackPackSize);
    b.Encode(buf.data());
    EXPECT_EQ(buf, expect);
    TBackPackage d = TBackPackage::Decode(expect.data());
    EXPECT_EQ(d.GUID, b.GUID);
    EXPECT_EQ(d.Position, 9u);
    EXPECT_EQ(d.NearPacks, b.NearPacks);

    // Relay form of a completion.
    b.packType.CMD = CMD_RELAY;
    // A completion shares the acknowledgement's layout and differs only in its command, 243
    // instead of 242.
    b.packType.RealPackType = CMD_FINISHED;
    b.packType.TargetAddrin = Peer;
    b.Encode(buf.data());
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 11), Concat({{247, 27, 0, 1, 243}, PeerBytes}));

    TBreakPackage k;
    k.packType.CMD = CMD_SENDBREAK;
    // 11 bytes of prefix plus the 4-byte GUID.
    k.packType.CRC = 15;
    k.GUID = 0xDEADBEEF;
    Bytes kb(BreakPackSize);
    k.Encode(kb.data());
    EXPECT_EQ(kb, (Bytes{245, 15, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEF, 0xBE, 0xAD, 0xDE}));
    EXPECT_EQ(TBreakPackage::Decode(kb.data()).GUID, 0xDEADBEEFu);
}

// Builds a zero-filled datagram that is valid by default. crcDelta makes the length field disagree
// with the real length, and a negative dataSize means the value that fits len. Each field is
// written only if len has room for it, so very short datagrams can be built too.
Bytes Datagram(uint8_t cmd, size_t len, int crcDelta = 0, uint8_t version = 1, int dataSize = -1) {
    Bytes b(len, 0);
    if (len > 0) b[0] = cmd;
    if (len > 2) PutLe16(b.data() + 1, uint16_t(len + crcDelta));
    if (len > 3) b[3] = version;
    if (len >= 33) PutLe16(b.data() + 31, uint16_t(dataSize < 0 ? len - 33 : dataSize));
    return b;
}

TEST(PackProtocol, ReceiptChecksTable) {
    struct Row {
        Bytes dgram;
        TDatagramKind kind;
    };
    // Rows sit on both sides of each limit. Data runs from 33 to 968 bytes, the head plus at most
    // 935, and DataSize must match: 66 + 33 is 99, not 100. Acknowledgements and breaks need their
    // exact length. The 3-byte row has no version byte and must be dropped, not reported as a bad
    // version.
    const Row rows[] = {
        {Datagram(241, 32), TDatagramKind::Drop},
        {Datagram(241, 33), TDatagramKind::Data},
        {Datagram(241, 968), TDatagramKind::Data},
        {Datagram(241, 969), TDatagramKind::Drop},
        {Datagram(241, 100, 0, 1, 66), TDatagramKind::Drop}, // DataSize disagrees with Len
        {Datagram(241, 968, 0, 1, 936), TDatagramKind::Drop},
        {Datagram(242, 26), TDatagramKind::Drop},
        {Datagram(242, 27), TDatagramKind::Back},
        {Datagram(242, 28), TDatagramKind::Drop},
        {Datagram(243, 27), TDatagramKind::Back},
        {Datagram(245, 15), TDatagramKind::SendBreak},
        {Datagram(245, 27), TDatagramKind::Drop},
        {Datagram(246, 27), TDatagramKind::RecvBreak},
        {Datagram(246, 15), TDatagramKind::Drop},
        {Datagram(247, 15), TDatagramKind::Drop},
        {Datagram(247, 27), TDatagramKind::Relay},
        {Datagram(247, 968), TDatagramKind::Relay},
        {Datagram(247, 969), TDatagramKind::Drop},
        {Datagram(244, 27), TDatagramKind::Other},
        {Datagram(99, 8), TDatagramKind::Other},
        {Datagram(99, 8192), TDatagramKind::Other},
        {Datagram(242, 27, +1), TDatagramKind::BadLength},
        {Datagram(242, 27, -1), TDatagramKind::BadLength},
        {Datagram(242, 27, 0, 2), TDatagramKind::BadVersion},
        {Datagram(241, 3), TDatagramKind::Drop},
    };
    for (const Row& r : rows) {
        // Names the row in a failure message, since all rows share one EXPECT line.
        SCOPED_TRACE(::testing::Message() << "cmd " << int(r.dgram.empty() ? 0 : r.dgram[0])
                                          << " len " << r.dgram.size());
        EXPECT_EQ(ClassifyDatagram(r.dgram.data(), r.dgram.size()).Kind, r.kind);
    }
    Bytes v2 = Datagram(242, 27, 0, 2);
    EXPECT_EQ(DatagramCheckLog(ClassifyDatagram(v2.data(), 27), 27),
              "收到不支持的版本包 Version=2");
    // The length field is 27 + 1, which the log text shows as CRC=28 beside the real length.
    Bytes bad = Datagram(242, 27, 1);
    EXPECT_EQ(DatagramCheckLog(ClassifyDatagram(bad.data(), 27), 27), "收到非法包 CRC=28, Len=27");
}

TEST(PackProtocol, PackageArithmetic) {
    // Package numbers start at 1. An exact multiple of 935 ends with a full package, not an empty
    // one; one byte more adds a package of size 1, and the one before it stays full.
    for (uint32_t k : {1u, 2u, 7u, 1000u}) {
        EXPECT_EQ(PackageCountOf(935 * k), k);
        EXPECT_EQ(PackageDataSizeOf(935 * k, k), 935);
        EXPECT_EQ(PackageCountOf(935 * k + 1), k + 1);
        EXPECT_EQ(PackageDataSizeOf(935 * k + 1, k + 1), 1);
        EXPECT_EQ(PackageDataSizeOf(935 * k + 1, k), 935);
    }
    EXPECT_EQ(PackageCountOf(1), 1u);
    // The largest 32-bit size: 4593547 full packages leave 850 bytes for one more. Rounding up as
    // (size + 934) / 935 in 32 bits would wrap and give 0.
    EXPECT_EQ(PackageCountOf(0xFFFFFFFFu), 4593548u);
}

TEST(PackProtocol, AddressAndTextHelpers) {
    for (const char* t : {"0.0.0.0", "127.0.0.1", "192.168.1.20", "255.255.255.255", "10.0.200.3"})
        EXPECT_EQ(IpToStr(StrToIp(t)), t);
    // The first number lands in the highest byte, so the value is in host order, unlike the bytes
    // on the wire.
    EXPECT_EQ(StrToIp("192.168.1.20"), 0xC0A80114u);
    EXPECT_THROW(StrToIp("192.168.x.1"), std::invalid_argument);
    uint32_t ip = 0;
    EXPECT_FALSE(TryStrToIp("localhost", ip));
    EXPECT_TRUE(TryStrToIp("127.0.0.1", ip));
    EXPECT_EQ(ip, 0x7F000001u);

    TIpKey k = MakeIpKey(1, 2);
    EXPECT_EQ(k, (TIpKey{1, 2}));

    uint8_t buf[8];
    // The 0xAA filler shows where StrToBuf stops writing.
    std::memset(buf, 0xAA, sizeof buf);
    StrToBuf("ab\xE4\xB8\xAD", buf, 5); // "ab中", cut to 5 bytes
    // The limit counts bytes and may split a character: 中 is 2D 4E in UTF-16LE, and only 2D fits.
    EXPECT_EQ(Bytes(buf, buf + 8), (Bytes{'a', 0, 'b', 0, 0x2D, 0xAA, 0xAA, 0xAA}));
    std::memset(buf, 0xAA, sizeof buf);
    StrToBuf("a", buf, 6);
    // Text shorter than the limit is padded with zeros up to it.
    EXPECT_EQ(Bytes(buf, buf + 8), (Bytes{'a', 0, 0, 0, 0, 0, 0xAA, 0xAA}));

    // Both kinds of slash separate names, even within one path.
    EXPECT_EQ(ExtractLastName("C:\\dir/sub\\file.txt"), "file.txt");
    EXPECT_EQ(ExtractLastName("/tmp/dir/file.bin"), "file.bin");
    EXPECT_EQ(ExtractLastName("plain"), "plain");
    EXPECT_EQ(ExtractLastName(""), "");

    std::string text;
    EXPECT_TRUE(HostToIp("127.0.0.1", text));
    EXPECT_EQ(text, "127.0.0.1");
    // The .invalid ending is reserved and should not resolve, so this covers a failed lookup.
    EXPECT_FALSE(HostToIp("no-such-host.invalid", text));
}

TEST(PackProtocol, PortProbing) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    // The port stays 0, so the system picks a free one, and getsockname then reads back which it
    // was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    uint16_t taken = ntohs(a.sin_port);
    EXPECT_TRUE(IsPortInUse(taken));
    uint16_t free = FindFreePort(taken);
    // The socket still holds the starting port, so the search has to move upwards. Closing it
    // earlier would make these checks meaningless.
    EXPECT_GT(free, taken);
    EXPECT_FALSE(IsPortInUse(free));
    close(s);
}

} // namespace
