#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ovx {

// CRC-32 register over the bytes, without the final inversion (0 for no bytes).
uint32_t BufferCRC32(const void* Data, size_t Len);
// Standard CRC-32 of the text's UTF-16LE bytes.
uint32_t StringCRC32(std::string_view Text);

} // namespace ovx
