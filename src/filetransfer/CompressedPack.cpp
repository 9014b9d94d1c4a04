/*
 * Builds and checks packs in memory. The checksum and the stored body length both cover everything
 * after the header, that is the 8-byte data length and the zlib stream, so the writer fills the
 * body before it computes them. The reader tests the cheap header fields first and unpacks only
 * what has passed.
 */
#include "filetransfer/CompressedPack.h"

#include "transport/Un_CRC.h"
#include "transport/Un_PackProtocol.h"

#include <cstring>
#include <zlib.h>

namespace ovx {

namespace {

void PutLe64(uint8_t* p, uint64_t v) {
    PutLe32(p, uint32_t(v));
    PutLe32(p + 4, uint32_t(v >> 32));
}

uint64_t GetLe64(const uint8_t* p) {
    return uint64_t(GetLe32(p)) | (uint64_t(GetLe32(p + 4)) << 32);
}

} // namespace

std::optional<std::string> MakeCompressedPack(const void* Data, size_t Size, uint32_t SessionID) {
    // Worst-case size for the buffer; compress2 replaces it with the actual length of the stream.
    uLongf bound = compressBound(uLong(Size));
    std::string pack(CompressedPackHeaderSize + 8 + bound, '\0');
    auto* p = reinterpret_cast<uint8_t*>(pack.data());
    // With Size 0, Data may be null, so zlib gets a valid pointer instead.
    const Bytef* src = Size ? static_cast<const Bytef*>(Data) : reinterpret_cast<const Bytef*>("");
    if (compress2(p + CompressedPackHeaderSize + 8, &bound, src, uLong(Size), Z_BEST_COMPRESSION) !=
        Z_OK)
        return std::nullopt;
    pack.resize(CompressedPackHeaderSize + 8 + bound);
    // Fetched again because resize may invalidate the old pointer.
    p = reinterpret_cast<uint8_t*>(pack.data());
    const size_t bodySize = 8 + bound;
    PutLe64(p + CompressedPackHeaderSize, Size);
    p[0] = CompressedPackKind;
    PutLe32(p + 4, SessionID);
    PutLe32(p + 8, BufferCRC32(p + CompressedPackHeaderSize, bodySize));
    PutLe32(p + 12, uint32_t(bodySize));
    return pack;
}

std::optional<std::string> ReadCompressedPack(const void* Pack, size_t Size, size_t MaxSize) {
    const auto* p = static_cast<const uint8_t*>(Pack);
    if (Size < CompressedPackHeaderSize + 8 || p[0] != CompressedPackKind) return std::nullopt;
    const size_t bodySize = GetLe32(p + 12);
    // An exact match refuses both cut packs and trailing bytes: a 50-byte pack must state 34.
    if (bodySize != Size - CompressedPackHeaderSize) return std::nullopt;
    if (GetLe32(p + 8) != BufferCRC32(p + CompressedPackHeaderSize, bodySize)) return std::nullopt;
    const uint64_t length = GetLe64(p + CompressedPackHeaderSize);
    // Tested before the buffer is allocated, so a false length cannot claim the memory.
    if (length > MaxSize) return std::nullopt;
    std::string data(size_t(length), '\0');
    uLongf outLen = uLongf(length);
    const int rc = uncompress(reinterpret_cast<Bytef*>(data.data()), &outLen,
                              p + CompressedPackHeaderSize + 8, uLong(bodySize - 8));
    if (rc != Z_OK || outLen != length) return std::nullopt;
    return data;
}

} // namespace ovx
