#include "containers/Un_ContainerBytes.h"

#include "platform/CodePage.h"

#include <algorithm>

namespace ovx {

uint32_t ReadUInt32Le(std::string_view bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(uint8_t(bytes[offset + i])) << (8 * i);
    return value;
}

int32_t ReadInt32Le(std::string_view bytes, size_t offset) {
    return int32_t(ReadUInt32Le(bytes, offset));
}

void WriteInt32Le(std::string& out, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[offset + i] = char(uint8_t(value >> (8 * i)));
}

std::string ReadShortString(std::string_view bytes, size_t offset, size_t fieldSize) {
    const size_t length = std::min<size_t>(uint8_t(bytes[offset]), fieldSize - 1);
    return std::string(bytes.substr(offset + 1, length));
}

void WriteShortString(std::string& out, size_t offset, size_t fieldSize, std::string_view text) {
    const size_t length = std::min(text.size(), fieldSize - 1);
    std::fill(out.begin() + offset, out.begin() + offset + fieldSize, '\0');
    out[offset] = char(uint8_t(length));
    std::copy_n(text.begin(), length, out.begin() + offset + 1);
}

std::string Utf8ToAnsiCut(std::string_view utf8, size_t maxBytes) {
    std::string whole = Utf8ToAnsi(utf8);
    if (whole.size() <= maxBytes) return whole;
    // Convert character by character so a double-byte character is never split.
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        size_t next = i + 1;
        while (next < utf8.size() && (uint8_t(utf8[next]) & 0xC0) == 0x80)
            ++next;
        const std::string piece = Utf8ToAnsi(utf8.substr(i, next - i));
        if (out.size() + piece.size() > maxBytes) break;
        out += piece;
        i = next;
    }
    return out;
}

} // namespace ovx
