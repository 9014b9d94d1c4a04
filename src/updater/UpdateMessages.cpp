/*
 * Builds and parses the fixed-size file request. Both functions use the same literal offsets, so a
 * layout change must be made in both.
 */
#include "updater/UpdateMessages.h"

#include "filetransfer/Utf16Field.h"
#include "transport/Un_PackProtocol.h"
#include "updater/UpdatePaths.h"

namespace ovx {
namespace {

void PutLe32At(std::string& buf, size_t offset, uint32_t v) {
    PutLe32(reinterpret_cast<uint8_t*>(buf.data() + offset), v);
}

} // namespace

std::string BuildFileRequest(const std::string& appName, const std::string& fileName,
                             uint32_t version) {
    // Zero-filled, so bytes not written below stay 0. The fields adjoin: 24 + 100 = 124, 124 + 510
    // = 634, and the version ends at 638 of 646.
    std::string buf(kFileRequestSize, '\0');
    buf[0] = char(kFileRequestCmd);
    PutLe32At(buf, 12, kUpkeeperFileKind);
    StrToBuf(appName, buf.data() + 24, 100);
    StrToBuf(LastPathComponent(fileName), buf.data() + 124, 510);
    PutLe32At(buf, 634, version);
    return buf;
}

std::optional<TFileRequest> ParseFileRequest(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    // The size is compared first, so p[0] is not read from empty data.
    if (size != kFileRequestSize || p[0] != kFileRequestCmd) return std::nullopt;
    TFileRequest r;
    r.FileKind = GetLe32(p + 12);
    r.AppName = ReadUtf16Field(p + 24, 100);
    r.FileName = ReadUtf16Field(p + 124, 510);
    r.Version = GetLe32(p + 634);
    return r;
}

} // namespace ovx
