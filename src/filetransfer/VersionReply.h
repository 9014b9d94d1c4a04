#pragma once
// The update server's version reply (211), read by the browser and by the updater. The
// integer is little-endian, the text UTF-16LE in a fixed zero-filled field.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ovx {

constexpr uint8_t kVersionReplyCmd = 211;
constexpr size_t kVersionReplySize = 527;

struct TVersionReply {
    uint32_t Version = 0;
    std::string Text;       // 255 UTF-16 units, zero-terminated when shorter
    uint8_t UpdateFlag = 0; // 1: a newer version exists
};

std::string BuildVersionReply(const TVersionReply& reply);
// nullopt unless the data is a 211 message of exactly 527 bytes.
std::optional<TVersionReply> ParseVersionReply(const void* data, size_t size);

} // namespace ovx
