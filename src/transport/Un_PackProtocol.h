#pragma once
// Wire records of the reliable datagram transport. Every record is packed little-endian and
// encoded/decoded field by field, so nothing depends on host byte order or struct padding.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace ovx {

// IPv4 address (a.b.c.d = a<<24|b<<16|c<<8|d) and UDP port; 6 bytes on the wire.
struct TIpKey {
    uint32_t Ip = 0;
    uint16_t Port = 0;
    bool operator==(const TIpKey&) const = default;
    bool IsZero() const { return Ip == 0 && Port == 0; }
};

// Datagram kinds (CMD byte).
enum : uint8_t {
    CMD_DIRECT = 240,    // a message that is not relayed (never on the wire)
    CMD_DATA = 241,      // data package
    CMD_BACK = 242,      // acknowledgement of one package
    CMD_FINISHED = 243,  // every package has arrived
    CMD_LOST = 244,      // reserved, handed to the application
    CMD_SENDBREAK = 245, // the sender abandoned the message
    CMD_RECVBREAK = 246, // the receiver refuses the message
    CMD_RELAY = 247,     // relay form
};

enum class TRequestType : uint8_t { rtText = 0, rtStream = 1, rtFile = 2 };

constexpr size_t IpKeySize = 6;
constexpr size_t PackageTypeSize = 11;
constexpr size_t DataHeaderSize = 24;
constexpr size_t DataPackHeadSize = 33;
constexpr size_t PackDataSize = 935;
constexpr size_t MaxDataPackSize = DataPackHeadSize + PackDataSize; // 968
constexpr size_t BackPackSize = 27;
constexpr size_t BreakPackSize = 15;
constexpr size_t MaxDatagramSize = 8192;

inline uint16_t GetLe16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t GetLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The 11-byte prefix of every transport datagram.
struct TPackageType {
    uint8_t CMD = 0;
    uint16_t CRC = 0; // total datagram length
    uint8_t Version = 1;
    uint8_t RealPackType = 0;
    TIpKey TargetAddrin;

    void Encode(uint8_t* p) const;
    static TPackageType Decode(const uint8_t* p);
};

// Describes the whole message; repeated in every data package.
struct TDataPackageHeader {
    TPackageType packType;
    uint32_t swHandle = 0;
    uint32_t GUID = 0;
    TRequestType requestType = TRequestType::rtText;
    uint32_t CountDataSize = 0;

    void Encode(uint8_t* p) const;
    static TDataPackageHeader Decode(const uint8_t* p);
};

struct TDataPackage {
    TDataPackageHeader Header;
    uint8_t SeqNo = 0;
    uint8_t swSize = 0;
    uint8_t preLost = 0;
    uint32_t Position = 0;
    uint16_t DataSize = 0;
    std::array<uint8_t, PackDataSize> Data{};

    size_t WireSize() const { return DataPackHeadSize + DataSize; }
    // Writes WireSize() bytes; returns that count.
    size_t Encode(uint8_t* p) const;
    // Decodes the fixed fields only (no length checks); Data is not copied.
    static TDataPackage DecodeHead(const uint8_t* p);
};

// Acknowledgement (242), completion (243) and receiver break (246).
struct TBackPackage {
    TPackageType packType;
    uint32_t GUID = 0;
    uint32_t swHandle = 0;
    uint32_t Position = 0;
    std::array<uint8_t, 4> NearPacks{};

    void Encode(uint8_t* p) const;
    static TBackPackage Decode(const uint8_t* p);
};

// Sender break (245).
struct TBreakPackage {
    TPackageType packType;
    uint32_t GUID = 0;

    void Encode(uint8_t* p) const;
    static TBreakPackage Decode(const uint8_t* p);
};

// Packages of a message of n payload bytes, and the payload bytes of package p (from 1).
inline uint32_t PackageCountOf(uint32_t n) {
    return uint32_t((uint64_t(n) + PackDataSize - 1) / PackDataSize);
}
inline uint16_t PackageDataSizeOf(uint32_t n, uint32_t p) {
    return uint64_t(n) < uint64_t(p) * PackDataSize ? uint16_t(n % PackDataSize)
                                                    : uint16_t(PackDataSize);
}

void EncodeIpKey(uint8_t* p, const TIpKey& key);
TIpKey DecodeIpKey(const uint8_t* p);

// How a received datagram is to be handled, after the receipt checks.
enum class TDatagramKind {
    Drop,       // silently dropped
    BadVersion, // dropped with the version trace line
    BadLength,  // dropped with the length trace line
    Data,       // 241: to the receiving sessions
    Back,       // 242/243: to the sending side
    SendBreak,  // 245
    RecvBreak,  // 246
    Relay,      // 247
    Other,      // not a transport kind: to OnRecvOtherData
};

struct TDatagramCheck {
    TDatagramKind Kind = TDatagramKind::Drop;
    int Version = 0; // for BadVersion
    int CRC = 0;     // for BadLength
};

// Applies the receipt checks (version, length field, per-kind length rules) to one datagram.
TDatagramCheck ClassifyDatagram(const uint8_t* data, size_t len);
// The trace line for BadVersion/BadLength ("" otherwise).
std::string DatagramCheckLog(const TDatagramCheck& check, size_t len);
constexpr const char* DoReadPackModule = "TSuperP2P.DoReadPack";

TIpKey MakeIpKey(uint32_t Ip, uint16_t Port);
std::string IpToStr(uint32_t Ip);
// Throws std::invalid_argument when a part is not a decimal number.
uint32_t StrToIp(std::string_view Text);
// Like StrToIp, but false for anything that is not a dotted IPv4 address.
bool TryStrToIp(std::string_view Text, uint32_t& Ip);
// Zero-fills Count bytes, then copies up to Count bytes of the text's UTF-16LE code units.
void StrToBuf(std::string_view Text, void* Buffer, size_t Count);
std::string ExtractLastName(std::string_view Path);
bool HostToIp(const std::string& Host, std::string& Text);
bool IsPortInUse(uint16_t Port);
uint16_t FindFreePort(uint16_t Start);

} // namespace ovx
