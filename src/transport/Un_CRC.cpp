#include "transport/Un_CRC.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <array>

namespace ovx {

namespace {

// Slicing-by-4 tables; T[0] is the standard reflected table of 0xEDB88320.
struct TCrcTables {
    std::array<std::array<uint32_t, 256>, 4> T{};
    constexpr TCrcTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            T[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 4; ++s)
                T[s][i] = T[0][T[s - 1][i] & 0xFF] ^ (T[s - 1][i] >> 8);
    }
};
constexpr TCrcTables Tables;

} // namespace

uint32_t BufferCRC32(const void* Data, size_t Len) {
    if (Len < 1) return 0;
    const auto* p = static_cast<const uint8_t*>(Data);
    uint32_t c = 0xFFFFFFFFu;
    const auto& T = Tables.T;
    while (Len >= 4) {
        c ^= uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
             (uint32_t(p[3]) << 24);
        c = T[3][c & 0xFF] ^ T[2][(c >> 8) & 0xFF] ^ T[1][(c >> 16) & 0xFF] ^ T[0][c >> 24];
        p += 4;
        Len -= 4;
    }
    while (Len--)
        c = T[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

uint32_t StringCRC32(std::string_view Text) {
    // Message identifiers are made from ASCII texts thousands of times a second. The UTF-16LE
    // form of ASCII is each byte followed by a zero byte, so it is fed to the CRC as such,
    // without a converter (opening one costs more than the whole message).
    const bool ascii =
        std::all_of(Text.begin(), Text.end(), [](char ch) { return uint8_t(ch) < 0x80; });
    if (!ascii) {
        const std::string bytes = Utf8ToUtf16LeBytes(Text);
        return ~BufferCRC32(bytes.data(), bytes.size());
    }
    if (Text.empty()) return ~BufferCRC32(nullptr, 0);
    const auto& T0 = Tables.T[0];
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : Text) {
        c = T0[(c ^ uint8_t(ch)) & 0xFF] ^ (c >> 8);
        c = T0[c & 0xFF] ^ (c >> 8);
    }
    return ~c;
}

} // namespace ovx
