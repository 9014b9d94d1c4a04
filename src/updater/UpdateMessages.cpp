#include "updater/UpdateMessages.h"

#include "platform/CodePage.h"
#include "transport/Un_PackProtocol.h"
#include "updater/UpdatePaths.h"

#include <cstring>

namespace ovx {
namespace {

void PutU32(std::string& buf, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        buf[offset + size_t(i)] = char(uint8_t(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A fixed UTF-16LE field up to its first zero unit.
std::string ReadTextField(const uint8_t* p, size_t bytes) {
    size_t units = 0;
    while (units * 2 + 1 < bytes && (p[units * 2] != 0 || p[units * 2 + 1] != 0))
        ++units;
    return Utf16LeBytesToUtf8(p, units * 2);
}

} // namespace

std::string BuildFileRequest(const std::string& appName, const std::string& fileName,
                             uint32_t version) {
    std::string buf(kFileRequestSize, '\0');
    buf[0] = char(kFileRequestCmd);
    PutU32(buf, 12, kUpkeeperFileKind);
    StrToBuf(appName, buf.data() + 24, 100);
    StrToBuf(LastPathComponent(fileName), buf.data() + 124, 510);
    PutU32(buf, 634, version);
    return buf;
}

std::optional<TFileRequest> ParseFileRequest(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (size != kFileRequestSize || p[0] != kFileRequestCmd) return std::nullopt;
    TFileRequest r;
    r.FileKind = GetU32(p + 12);
    r.AppName = ReadTextField(p + 24, 100);
    r.FileName = ReadTextField(p + 124, 510);
    r.Version = GetU32(p + 634);
    return r;
}

std::string BuildVersionReply(const TVersionReply& reply) {
    std::string buf(kVersionReplySize, '\0');
    buf[0] = char(kVersionReplyCmd);
    PutU32(buf, 12, reply.Version);
    StrToBuf(reply.Text, buf.data() + 16, 510);
    buf[526] = char(reply.UpdateFlag);
    return buf;
}

std::optional<TVersionReply> ParseVersionReply(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (size != kVersionReplySize || p[0] != kVersionReplyCmd) return std::nullopt;
    TVersionReply r;
    r.Version = GetU32(p + 12);
    r.Text = ReadTextField(p + 16, 510);
    r.UpdateFlag = p[526];
    return r;
}

} // namespace ovx
