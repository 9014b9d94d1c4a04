/*
 * Encodes script text into one marked block, and decodes the blocks found inside a text. A block
 * is the start marker, the body length as six base64 digits, "==", the body, the checksum as six
 * digits, and the end marker. Both directions read characters through NextChar and choose a
 * substitution from kPick by a running count of ASCII characters, so they must advance that count
 * at the same points. The checksum covers the plain characters, so decoding can compare it only
 * after undoing the substitution.
 */
#include "containers/Un_ScriptEncoder.h"

#include "containers/ScriptError.h"

#include <array>
#include <cstdint>

namespace ovx {
namespace {

constexpr std::string_view kBlockStart = "#@~^";
// The leading "==" closes the checksum digits, just as the separate "==" in the header closes the
// length digits.
constexpr std::string_view kBlockEnd = "==^#~@";

// For every plain character (tab, then 0x20..0x7F) its encoded form under each of the three
// substitutions; '<', '>' and '@' are never substituted (they travel as escapes).
constexpr uint8_t kEncodeRows[97][3] = {
    {0x64, 0x37, 0x69}, {0x50, 0x7E, 0x2C}, {0x22, 0x5A, 0x65}, {0x4A, 0x45, 0x72},
    {0x61, 0x3A, 0x5B}, {0x5E, 0x79, 0x66}, {0x5D, 0x59, 0x75}, {0x5B, 0x27, 0x4C},
    {0x42, 0x76, 0x45}, {0x60, 0x63, 0x76}, {0x23, 0x62, 0x2A}, {0x65, 0x4D, 0x43},
    {0x5F, 0x51, 0x33}, {0x7E, 0x53, 0x42}, {0x4F, 0x52, 0x20}, {0x52, 0x20, 0x63},
    {0x7A, 0x26, 0x4A}, {0x21, 0x54, 0x5A}, {0x46, 0x71, 0x38}, {0x20, 0x2B, 0x79},
    {0x26, 0x66, 0x32}, {0x63, 0x2A, 0x57}, {0x2A, 0x58, 0x6C}, {0x76, 0x7F, 0x2B},
    {0x47, 0x7B, 0x46}, {0x25, 0x30, 0x52}, {0x2C, 0x31, 0x4F}, {0x29, 0x6C, 0x3D},
    {0x69, 0x49, 0x70}, {0x3F, 0x3F, 0x3F}, {0x27, 0x78, 0x7B}, {0x3F, 0x3F, 0x3F},
    {0x67, 0x5F, 0x51}, {0x3F, 0x3F, 0x3F}, {0x62, 0x29, 0x7A}, {0x41, 0x24, 0x7E},
    {0x5A, 0x2F, 0x3B}, {0x66, 0x39, 0x47}, {0x32, 0x33, 0x41}, {0x73, 0x6F, 0x77},
    {0x4D, 0x21, 0x56}, {0x43, 0x75, 0x5F}, {0x71, 0x28, 0x26}, {0x39, 0x42, 0x78},
    {0x7C, 0x46, 0x6E}, {0x53, 0x4A, 0x64}, {0x48, 0x5C, 0x74}, {0x31, 0x48, 0x67},
    {0x72, 0x36, 0x7D}, {0x6E, 0x4B, 0x68}, {0x70, 0x7D, 0x35}, {0x49, 0x5D, 0x22},
    {0x3F, 0x6A, 0x55}, {0x4B, 0x50, 0x3A}, {0x6A, 0x69, 0x60}, {0x2E, 0x23, 0x6A},
    {0x7F, 0x09, 0x71}, {0x28, 0x70, 0x6F}, {0x35, 0x65, 0x49}, {0x7D, 0x74, 0x5C},
    {0x24, 0x2C, 0x5D}, {0x2D, 0x77, 0x27}, {0x54, 0x44, 0x59}, {0x37, 0x3F, 0x25},
    {0x7B, 0x6D, 0x7C}, {0x3D, 0x7C, 0x23}, {0x6C, 0x43, 0x6D}, {0x34, 0x38, 0x28},
    {0x6D, 0x5E, 0x31}, {0x4E, 0x5B, 0x39}, {0x2B, 0x6E, 0x7F}, {0x30, 0x57, 0x36},
    {0x6F, 0x4C, 0x54}, {0x74, 0x34, 0x34}, {0x6B, 0x72, 0x62}, {0x4C, 0x25, 0x4E},
    {0x33, 0x56, 0x30}, {0x56, 0x73, 0x5E}, {0x3A, 0x68, 0x73}, {0x78, 0x55, 0x09},
    {0x57, 0x47, 0x4B}, {0x77, 0x32, 0x61}, {0x3B, 0x35, 0x24}, {0x44, 0x2E, 0x4D},
    {0x2F, 0x64, 0x6B}, {0x59, 0x4F, 0x44}, {0x45, 0x3B, 0x21}, {0x5C, 0x2D, 0x37},
    {0x68, 0x41, 0x53}, {0x36, 0x61, 0x58}, {0x58, 0x7A, 0x48}, {0x79, 0x22, 0x2E},
    {0x09, 0x60, 0x50}, {0x75, 0x6B, 0x2D}, {0x38, 0x4E, 0x29}, {0x55, 0x3D, 0x3F},
    {0x51, 0x67, 0x2F}};

// Which substitution serves the n-th ASCII character (n modulo 64).
constexpr uint8_t kPick[64] = {1, 2, 0, 1, 2, 0, 2, 0, 0, 2, 0, 2, 1, 0, 2, 0, 1, 0, 2, 0, 1, 1,
                               2, 0, 0, 2, 1, 0, 2, 0, 0, 2, 1, 1, 0, 2, 0, 2, 0, 1, 0, 1, 1, 2,
                               0, 1, 0, 2, 1, 0, 2, 0, 1, 1, 2, 0, 0, 1, 1, 2, 0, 1, 0, 2};

// A character's position is its digit value. EncodeNumber indexes this string and DecodeNumber
// searches it, so the order must not change.
constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsSubstituted(uint32_t c) {
    // The upper bound of 0x80 also keeps c inside the 128-entry tables. Control characters other
    // than tab are not substituted.
    return (c == 0x09 || (c >= 0x20 && c < 0x80)) && c != '<' && c != '>' && c != '@';
}

struct TTables {
    std::array<std::array<uint8_t, 128>, 3> Encode{};
    std::array<std::array<uint8_t, 128>, 3> Decode{};
    TTables() {
        for (int row = 0; row < 97; ++row) {
            // Row 0 is tab and the later rows start at 0x20: row 1 gives 0x01 + 0x1F = 0x20, row
            // 96 gives 0x7F. Rows of the three escaped characters are skipped, so their values
            // never enter Decode.
            const uint8_t plain = row == 0 ? 0x09 : uint8_t(row + 0x1F);
            if (!IsSubstituted(plain)) continue;
            for (int j = 0; j < 3; ++j) {
                Encode[j][plain] = kEncodeRows[row][j];
                Decode[j][kEncodeRows[row][j]] = plain;
            }
        }
    }
};

const TTables& Tables() {
    // Built on the first call and only read afterwards; C++ makes this initialization happen once
    // even with several threads.
    static const TTables tables;
    return tables;
}

// Reads one UTF-8 character at pos; malformed bytes count as one character each.
uint32_t NextChar(std::string_view text, size_t& pos) {
    // The caller must ensure pos is inside the text. A stray continuation byte, or a sequence cut
    // off by the end of the text, is returned as its own value and moves pos by one. Such a value
    // is at least 0x80, so callers copy the byte unchanged.
    const uint8_t lead = uint8_t(text[pos]);
    const size_t extra = lead >= 0xF8   ? 0
                         : lead >= 0xF0 ? 3
                         : lead >= 0xE0 ? 2
                         : lead >= 0xC0 ? 1
                                        : 0;
    if (extra == 0 || pos + extra >= text.size()) {
        ++pos;
        return lead;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes. E4 B8 AD gives 4, then 0x138, then 0x4E2D.
    uint32_t cp = lead & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        const uint8_t b = uint8_t(text[pos + k]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return lead;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // An overlong form is not a character of its own; it would otherwise pose as ASCII.
    constexpr uint32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
    // C0 BC would decode to 0x3C, the '<' character. It is below 0x80, so C0 is returned alone and
    // BC is read by the next call.
    if (cp < kSmallest[extra]) {
        ++pos;
        return lead;
    }
    pos += extra + 1;
    return cp;
}

// The checksum adds UTF-16 code units, as the text is held by the engine.
uint32_t ChecksumOf(uint32_t cp) {
    if (cp < 0x10000) return cp;
    // Adds the two surrogates: U+1F600 gives 0xD83D + 0xDE00 = 0x1B63D.
    const uint32_t v = cp - 0x10000;
    return (0xD800 + (v >> 10)) + (0xDC00 + (v & 0x3FF));
}

std::string EncodeNumber(uint32_t value) {
    // The four bytes go out lowest first as base64 without the padding, which the callers supply.
    // The value 5 becomes "BQAAAA".
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                          uint8_t(value >> 24)};
    std::string out;
    out += kBase64[b[0] >> 2];
    out += kBase64[((b[0] & 3) << 4) | (b[1] >> 4)];
    out += kBase64[((b[1] & 15) << 2) | (b[2] >> 6)];
    out += kBase64[b[2] & 63];
    out += kBase64[b[3] >> 2];
    out += kBase64[(b[3] & 3) << 4];
    return out;
}

bool DecodeNumber(std::string_view six, uint32_t& value) {
    if (six.size() != 6) return false;
    uint32_t d[6];
    for (int i = 0; i < 6; ++i) {
        const size_t at = kBase64.find(six[i]);
        if (at == std::string_view::npos) return false;
        d[i] = uint32_t(at);
    }
    // The last digit carries just two bits of the value. Refusing anything in its other four bits
    // leaves one accepted spelling per number.
    if ((d[5] & 15) != 0) return false;
    const uint32_t b0 = (d[0] << 2) | (d[1] >> 4);
    const uint32_t b1 = ((d[1] & 15) << 4) | (d[2] >> 2);
    const uint32_t b2 = ((d[2] & 3) << 6) | d[3];
    const uint32_t b3 = (d[4] << 2) | (d[5] >> 4);
    value = b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
    return true;
}

char Unescape(char c) {
    // Reverses the escape switch in EncodeScript, so the two must change together. Zero can mean
    // "not an escape" because no escape stands for a NUL.
    switch (c) {
    case '&':
        return '\n';
    case '#':
        return '\r';
    case '!':
        return '<';
    case '*':
        return '>';
    case '$':
        return '@';
    default:
        return 0;
    }
}

} // namespace

bool IsEncodedScript(std::string_view text) {
    // Looks for the start marker alone, so DecodeScript may still throw on a text that passes
    // here.
    return text.find(kBlockStart) != text.npos;
}

std::string EncodeScript(std::string_view plain) {
    const TTables& tables = Tables();
    std::string body;
    // length counts characters of the encoded body, not bytes; checksum sums the plain characters;
    // index counts ASCII characters only.
    uint32_t length = 0;
    uint32_t checksum = 0;
    uint32_t index = 0;
    for (size_t pos = 0; pos < plain.size();) {
        const size_t start = pos;
        const uint32_t c = NextChar(plain, pos);
        checksum += ChecksumOf(c);
        // Characters outside ASCII are copied unchanged and do not advance index.
        if (c >= 0x80) {
            body.append(plain.substr(start, pos - start));
            ++length;
            continue;
        }
        // index moves on for escaped characters too, although they do not use pick. The decoder
        // does the same, and skipping it on one side would shift each later substitution.
        const uint8_t pick = kPick[index++ % 64];
        const char* escape = nullptr;
        switch (c) {
        case '\n':
            escape = "@&";
            break;
        case '\r':
            escape = "@#";
            break;
        case '<':
            escape = "@!";
            break;
        case '>':
            escape = "@*";
            break;
        case '@':
            escape = "@$";
            break;
        default:
            break;
        }
        if (escape != nullptr) {
            body += escape;
            length += 2;
        } else {
            body += char(IsSubstituted(c) ? tables.Encode[pick][c] : c);
            length += 1;
        }
    }
    // "<" becomes the body "@!" with length 2 and checksum 60, giving
    // "#@~^AgAAAA==@!PAAAAA==^#~@". Empty input still gives a complete block with both numbers
    // zero.
    return std::string(kBlockStart) + EncodeNumber(length) + "==" + body + EncodeNumber(checksum) +
           std::string(kBlockEnd);
}

std::string DecodeScript(std::string_view text) {
    const TTables& tables = Tables();
    std::string out;
    size_t pos = 0;
    while (true) {
        // Text outside the blocks is copied unchanged, so a text without any block comes back as
        // it was.
        const size_t start = text.find(kBlockStart, pos);
        if (start == text.npos) {
            out.append(text.substr(pos));
            return out;
        }
        out.append(text.substr(pos, start - pos));
        pos = start + kBlockStart.size();
        uint32_t length = 0;
        // The 8 is six length digits plus "==". The size test runs first, so the later substr
        // calls stay inside the text.
        if (text.size() < pos + 8 || !DecodeNumber(text.substr(pos, 6), length) ||
            text.substr(pos + 6, 2) != "==")
            throw EScriptError("encoded script: malformed block header");
        pos += 8;

        uint32_t checksum = 0;
        uint32_t index = 0;
        // The body ends where the announced length is used up, not at the first end marker. taken
        // counts characters as the encoder did, so a multi-byte character adds one and an escape
        // adds two.
        for (uint32_t taken = 0; taken < length;) {
            if (pos >= text.size()) throw EScriptError("encoded script is cut short");
            const size_t charStart = pos;
            uint32_t c = NextChar(text, pos);
            ++taken;
            if (c >= 0x80) {
                out.append(text.substr(charStart, pos - charStart));
                checksum += ChecksumOf(c);
                continue;
            }
            const uint8_t pick = kPick[index++ % 64];
            if (c == '@') {
                // Both characters of an escape must lie inside the announced length, not just
                // inside the text.
                if (pos >= text.size() || taken >= length || Unescape(text[pos]) == 0)
                    throw EScriptError("encoded script: bad escape");
                c = uint8_t(Unescape(text[pos++]));
                ++taken;
            } else if (IsSubstituted(c)) {
                c = tables.Decode[pick][c];
            }
            out += char(c);
            // Here c is already the plain character, and below 0x80 it is its own checksum value.
            checksum += c;
        }
        uint32_t expected = 0;
        // The 12 is six checksum digits plus the six characters of the end marker.
        if (text.size() < pos + 12 || !DecodeNumber(text.substr(pos, 6), expected) ||
            text.substr(pos + 6, kBlockEnd.size()) != kBlockEnd)
            throw EScriptError("encoded script: malformed block end");
        // Both sums wrap modulo 2^32 alike, so long texts still compare equal. On a mismatch the
        // exception discards all output, including earlier blocks.
        if (expected != checksum) throw EScriptError("encoded script: checksum mismatch");
        pos += 6 + kBlockEnd.size();
    }
}

} // namespace ovx
