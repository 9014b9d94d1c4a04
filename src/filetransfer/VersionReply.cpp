/*
 * Writes and reads one fixed binary message; both directions use the same offsets and have to be
 * changed together.
 */
#include "filetransfer/VersionReply.h"

#include "filetransfer/Utf16Field.h"
#include "transport/Un_PackProtocol.h"

namespace ovx {

std::string BuildVersionReply(const TVersionReply& reply) {
    std::string buf(kVersionReplySize, '\0');
    buf[0] = char(kVersionReplyCmd);
    PutLe32(reinterpret_cast<uint8_t*>(buf.data() + 12), reply.Version);
    // The text field fills bytes 16 to 525, directly before the flag at 526.
    StrToBuf(reply.Text, buf.data() + 16, 510);
    buf[526] = char(reply.UpdateFlag);
    return buf;
}

std::optional<TVersionReply> ParseVersionReply(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    // The size is tested first, so no byte of an empty buffer is read.
    if (size != kVersionReplySize || p[0] != kVersionReplyCmd) return std::nullopt;
    TVersionReply r;
    r.Version = GetLe32(p + 12);
    r.Text = ReadUtf16Field(p + 16, 510);
    r.UpdateFlag = p[526];
    return r;
}

} // namespace ovx
