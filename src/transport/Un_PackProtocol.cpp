/*
 * Converts the transport's packages to and from fixed byte layouts, checks raw datagrams, and
 * holds helpers for IPv4 text, names and UDP ports. The package types share one 11-byte prefix,
 * and each Encode and Decode handles that first and its own fields after it. The decoders read
 * fixed offsets without knowing the length, so ClassifyDatagram has to accept a datagram before
 * one is called. Offsets appear in both directions and must change together.
 */
#include "transport/Un_PackProtocol.h"

#include "platform/CodePage.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <fmt/printf.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace ovx {

void EncodeIpKey(uint8_t* p, const TIpKey& key) {
    PutLe32(p, key.Ip);
    PutLe16(p + 4, key.Port);
}

TIpKey DecodeIpKey(const uint8_t* p) {
    return TIpKey{GetLe32(p), GetLe16(p + 4)};
}

// CRC is no checksum: ClassifyDatagram compares it with the length of the whole datagram.
void TPackageType::Encode(uint8_t* p) const {
    p[0] = CMD;
    PutLe16(p + 1, CRC);
    p[3] = Version;
    p[4] = RealPackType;
    EncodeIpKey(p + 5, TargetAddrin);
}

TPackageType TPackageType::Decode(const uint8_t* p) {
    TPackageType t;
    t.CMD = p[0];
    t.CRC = GetLe16(p + 1);
    t.Version = p[3];
    t.RealPackType = p[4];
    t.TargetAddrin = DecodeIpKey(p + 5);
    return t;
}

void TDataPackageHeader::Encode(uint8_t* p) const {
    packType.Encode(p);
    PutLe32(p + 11, swHandle);
    PutLe32(p + 15, GUID);
    p[19] = uint8_t(requestType);
    PutLe32(p + 20, CountDataSize);
}

TDataPackageHeader TDataPackageHeader::Decode(const uint8_t* p) {
    TDataPackageHeader h;
    h.packType = TPackageType::Decode(p);
    h.swHandle = GetLe32(p + 11);
    h.GUID = GetLe32(p + 15);
    h.requestType = TRequestType(p[19]);
    h.CountDataSize = GetLe32(p + 20);
    return h;
}

// Returns the length of the finished datagram, so 100 payload bytes give DataPackHeadSize + 100.
// The buffer p must have room for that many bytes.
size_t TDataPackage::Encode(uint8_t* p) const {
    Header.Encode(p);
    p[24] = SeqNo;
    p[25] = swSize;
    p[26] = preLost;
    PutLe32(p + 27, Position);
    PutLe16(p + 31, DataSize);
    size_t n = DataSize <= PackDataSize ? DataSize : PackDataSize;
    std::memcpy(p + DataPackHeadSize, Data.data(), n);
    return DataPackHeadSize + n;
}

// Leaves Data unfilled; the caller finds the payload at p + DataPackHeadSize.
TDataPackage TDataPackage::DecodeHead(const uint8_t* p) {
    TDataPackage d;
    d.Header = TDataPackageHeader::Decode(p);
    d.SeqNo = p[24];
    d.swSize = p[25];
    d.preLost = p[26];
    d.Position = GetLe32(p + 27);
    d.DataSize = GetLe16(p + 31);
    return d;
}

void TBackPackage::Encode(uint8_t* p) const {
    packType.Encode(p);
    // GUID comes before swHandle here, the reverse of the order in a data package head.
    PutLe32(p + 11, GUID);
    PutLe32(p + 15, swHandle);
    PutLe32(p + 19, Position);
    std::memcpy(p + 23, NearPacks.data(), 4);
}

TBackPackage TBackPackage::Decode(const uint8_t* p) {
    TBackPackage b;
    b.packType = TPackageType::Decode(p);
    b.GUID = GetLe32(p + 11);
    b.swHandle = GetLe32(p + 15);
    b.Position = GetLe32(p + 19);
    std::memcpy(b.NearPacks.data(), p + 23, 4);
    return b;
}

void TBreakPackage::Encode(uint8_t* p) const {
    packType.Encode(p);
    // GUID sits at offset 11 as in a back package, but nothing follows it.
    PutLe32(p + 11, GUID);
}

TBreakPackage TBreakPackage::Decode(const uint8_t* p) {
    TBreakPackage b;
    b.packType = TPackageType::Decode(p);
    b.GUID = GetLe32(p + 11);
    return b;
}

// Checks run from general to specific: size, version, length field, then the size each command
// needs. A known command of the wrong size leaves Kind at its default and so gets no kind of its
// own.
TDatagramCheck ClassifyDatagram(const uint8_t* data, size_t len) {
    TDatagramCheck r;
    // Too short to carry the prefix fields read below: nothing to check against.
    if (len < 4 || len > MaxDatagramSize) return r;
    if (data[3] != 1) {
        r.Kind = TDatagramKind::BadVersion;
        r.Version = data[3];
        return r;
    }
    // The length field counts the whole datagram including the prefix, so a truncated or padded
    // one is caught here.
    uint16_t crc = GetLe16(data + 1);
    if (crc != len) {
        r.Kind = TDatagramKind::BadLength;
        r.CRC = crc;
        return r;
    }
    switch (data[0]) {
    case CMD_DATA:
        if (len >= DataPackHeadSize && len <= MaxDataPackSize) {
            // Offset 31 may be read only because the length test above has passed. The payload
            // size must then account for exactly the bytes after the head.
            uint16_t dataSize = GetLe16(data + 31);
            if (dataSize <= PackDataSize && DataPackHeadSize + dataSize == len)
                r.Kind = TDatagramKind::Data;
        }
        break;
    case CMD_BACK:
    case CMD_FINISHED:
        if (len == BackPackSize) r.Kind = TDatagramKind::Back;
        break;
    case CMD_SENDBREAK:
        if (len == BreakPackSize) r.Kind = TDatagramKind::SendBreak;
        break;
    case CMD_RECVBREAK:
        if (len == BackPackSize) r.Kind = TDatagramKind::RecvBreak;
        break;
    case CMD_RELAY:
        // The upper bound protects DoRelay, which copies the datagram into a buffer of
        // MaxDataPackSize bytes.
        if (len >= BackPackSize && len <= MaxDataPackSize) r.Kind = TDatagramKind::Relay;
        break;
    default:
        r.Kind = TDatagramKind::Other;
        break;
    }
    return r;
}

// Kinds other than the two faulty ones give an empty text.
std::string DatagramCheckLog(const TDatagramCheck& check, size_t len) {
    if (check.Kind == TDatagramKind::BadVersion)
        return fmt::sprintf("收到不支持的版本包 Version=%d", check.Version);
    if (check.Kind == TDatagramKind::BadLength)
        return fmt::sprintf("收到非法包 CRC=%d, Len=%d", check.CRC, int(len));
    return {};
}

TIpKey MakeIpKey(uint32_t Ip, uint16_t Port) {
    TIpKey k{};
    k.Ip = Ip;
    k.Port = Port;
    return k;
}

std::string IpToStr(uint32_t Ip) {
    return fmt::format("{}.{}.{}.{}", Ip >> 24, (Ip >> 16) & 0xFF, (Ip >> 8) & 0xFF, Ip & 0xFF);
}

uint32_t StrToIp(std::string_view Text) {
    uint32_t ip = 0;
    int i = 0;
    size_t start = 0;
    while (true) {
        size_t dot = Text.find('.', start);
        std::string_view part =
            Text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        long long v = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
        // Comparing end with the end of the part rejects trailing characters, as in "1a"; an empty
        // part, as in "1..2", fails too.
        if (part.empty() || ec != std::errc() || end != part.data() + part.size())
            throw std::invalid_argument("'" + std::string(part) + "' is not a valid integer value");
        // The first four parts get shifts of 24, 16, 8 and 0. A fifth gets -8 and is shifted right
        // instead, and from the eighth on nothing is added, since shifting a 32-bit value by 32 or
        // more is undefined.
        int shift = 24 - 8 * i;
        if (shift >= 0)
            ip += uint32_t(v) << shift;
        else if (shift > -32)
            ip += uint32_t(v) >> -shift;
        ++i;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return ip;
}

bool TryStrToIp(std::string_view Text, uint32_t& Ip) {
    in_addr a{};
    // inet_pton needs a terminated string, which a string_view does not promise.
    std::string t(Text);
    if (inet_pton(AF_INET, t.c_str(), &a) != 1) return false;
    Ip = ntohl(a.s_addr);
    return true;
}

// Fills a fixed field of Count bytes: longer text is cut, shorter text is followed by zeros. Text
// that fills the field leaves no terminating zero.
void StrToBuf(std::string_view Text, void* Buffer, size_t Count) {
    std::memset(Buffer, 0, Count);
    std::string bytes = Utf8ToUtf16LeBytes(Text);
    std::memcpy(Buffer, bytes.data(), bytes.size() < Count ? bytes.size() : Count);
}

// A slash counts only when there is no backslash at all, so "a\b/c" gives "b/c". A path ending in
// its separator gives an empty name.
std::string ExtractLastName(std::string_view Path) {
    size_t pos = Path.rfind('\\');
    if (pos == std::string_view::npos) pos = Path.rfind('/');
    if (pos == std::string_view::npos) return std::string(Path);
    return std::string(Path.substr(pos + 1));
}

// Uses the first IPv4 address the resolver returns and may block while it looks. Text changes only
// on success.
bool HostToIp(const std::string& Host, std::string& Text) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (Host.empty() || getaddrinfo(Host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
    auto* sin = reinterpret_cast<sockaddr_in*>(res->ai_addr);
    uint32_t ip = ntohl(sin->sin_addr.s_addr);
    // The address has been copied to ip by now; sin points into the list freed here.
    freeaddrinfo(res);
    Text = fmt::sprintf("%d.%d.%d.%d", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
    return true;
}

bool IsPortInUse(uint16_t Port) {
    int s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(Port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    // errno is read before close, which could overwrite it. Only EADDRINUSE counts as in use;
    // other failures to bind give false.
    bool inUse = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == EADDRINUSE;
    close(s);
    return inUse;
}

uint16_t FindFreePort(uint16_t Start) {
    // The counter is 32 bits wide so that it can pass 65535 and end the loop; a 16-bit one would
    // wrap to 0 and go on forever.
    for (uint32_t p = Start; p <= 65535; ++p)
        if (!IsPortInUse(uint16_t(p))) return uint16_t(p);
    return 0;
}

} // namespace ovx
