#pragma once
// The compressed safe pack: a 16-byte header (kind 99, a session id, the checksum and length
// of the rest) followed by the packed form of the data (its 64-bit length and one zlib stream
// at the highest level).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ovx {

constexpr uint8_t CompressedPackKind = 99;
constexpr size_t CompressedPackHeaderSize = 16;

// The whole pack; nullopt when zlib fails.
std::optional<std::string> MakeCompressedPack(const void* Data, size_t Size, uint32_t SessionID);
// The data of a pack after checking kind, length and checksum; nullopt when it is not one.
// Refuses packs that claim more than MaxSize bytes of data.
std::optional<std::string> ReadCompressedPack(const void* Pack, size_t Size, size_t MaxSize);

} // namespace ovx
