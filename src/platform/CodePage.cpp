/*
 * Converts text between UTF-8, UTF-16 and a configurable ANSI code page, and compares names
 * without regard to case. The conversions meet in Convert, which runs iconv with a descriptor
 * cached per thread and puts a replacement where input cannot be converted, so callers get text
 * back rather than an error. The ANSI functions return pure ASCII before any converter is opened.
 * Case folding decodes UTF-8 by itself and needs no iconv; SameText builds on it.
 */
#include "platform/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <iconv.h>
#include <locale.h>
#include <string>
#include <vector>
#include <wctype.h>

namespace ovx {

// The lead byte carries the length and the top bits, each following byte six more bits. U+20AC
// takes the three-byte branch: 0xE0|2, 0x80|2, 0x80|0x2C gives E2 82 AC. The range of cp is not
// checked here.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}
namespace {

// One open conversion per thread and pair of encodings: opening one loads tables, and
// profile files convert line by line.
class TConverterCache {
public:
    ~TConverterCache() {
        for (auto& entry : FEntries)
            iconv_close(entry.cd);
    }
    // The cache keeps ownership of the descriptor: callers must not close it. A failed open is not
    // stored, so the next call for that pair tries again.
    iconv_t Get(const char* to, const char* from) {
        for (auto& entry : FEntries)
            if (entry.to == to && entry.from == from) {
                // An earlier text may have left a shift state behind, which would otherwise carry
                // over into this one.
                iconv(entry.cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
                return entry.cd;
            }
        iconv_t cd = iconv_open(to, from);
        if (cd != reinterpret_cast<iconv_t>(-1)) FEntries.push_back({to, from, cd});
        return cd;
    }

private:
    struct TEntry {
        std::string to, from;
        iconv_t cd;
    };
    std::vector<TEntry> FEntries;
};

bool IsAscii(std::string_view text) {
    // The cast matters where char is signed: there 0x80 and above would be negative and pass as
    // ASCII.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Converts with iconv; on an invalid or unmappable sequence one input byte is skipped and
// `replacement` (already in the target encoding) is written instead.
std::string Convert(const char* to, const char* from, std::string_view input,
                    std::string_view replacement, size_t inputStep, bool utf8Input = false) {
    thread_local TConverterCache converters;
    iconv_t cd = converters.Get(to, from);
    // An encoding name iconv does not know, as ORBIVEX_ACP may hold, leaves the text unconverted.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);
    std::string out;
    out.reserve(input.size() * 2 + 8);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        // iconv advances in and inLeft past what it converted, even when it stops with an error,
        // so each round resumes where the last one ended.
        size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, outPtr - buffer);
        if (rc == static_cast<size_t>(-1)) {
            // Only the buffer is full; its content has been appended already, so go on with the
            // rest.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (truncated tail): replace and move on.
            out.append(replacement);
            size_t step = inputStep;
            if (utf8Input) {
                // Skip the whole character, so one unmappable character gives one '?'.
                const uint8_t lead = uint8_t(*in);
                // The length comes from the lead byte: E4 means 3, so an unmappable Chinese
                // character is passed over whole.
                step = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            }
            // A character cut off at the end has fewer bytes left than its lead byte promises;
            // without the limit inLeft would wrap around.
            const size_t skip = std::min(step, inLeft);
            in += skip;
            inLeft -= skip;
        }
    }
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    // A call without input writes the sequence that returns a stateful encoding to its initial
    // state; stateless encodings add nothing.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    return out;
}

} // namespace

// An empty variable counts as unset. It is read on every call, and since converters are cached by
// name, a changed value gets its own converter.
std::string AnsiCodePageName() {
    const char* acp = std::getenv("ORBIVEX_ACP");
    if (acp != nullptr && *acp != '\0') return acp;
    return "GBK";
}

std::string AnsiToUtf8(std::string_view ansi) {
    // Every ANSI code page keeps ASCII as it is.
    if (IsAscii(ansi)) return std::string(ansi);
    return Convert("UTF-8", AnsiCodePageName().c_str(), ansi, "\xEF\xBF\xBD", 1);
}

std::string Utf8ToAnsi(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    return Convert(AnsiCodePageName().c_str(), "UTF-8", utf8, "?", 1, true);
}

std::string Utf8ToUtf16LeBytes(std::string_view utf8) {
    return Convert("UTF-16LE", "UTF-8", utf8, std::string_view("\xFD\xFF", 2), 1, true);
}

// An odd last byte is half a unit and is dropped: 5 bytes are read as 4. Errors skip 2 bytes,
// which keeps the following units aligned.
std::string Utf16LeBytesToUtf8(const void* data, size_t byteCount) {
    return Convert("UTF-8", "UTF-16LE",
                   std::string_view(static_cast<const char*>(data), byteCount & ~size_t(1)),
                   "\xEF\xBF\xBD", 2);
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    const std::string bytes = Utf8ToUtf16LeBytes(utf8);
    std::u16string out(bytes.size() / 2, u'\0');
    // Built from single bytes, so the result does not depend on the machine's byte order: 2D 4E
    // becomes 0x4E2D. The uint8_t casts prevent sign extension.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = char16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string bytes(utf16.size() * 2, '\0');
    for (size_t i = 0; i < utf16.size(); ++i) {
        bytes[2 * i] = char(utf16[i] & 0xFF);
        bytes[2 * i + 1] = char(utf16[i] >> 8);
    }
    return Utf16LeBytesToUtf8(bytes.data(), bytes.size());
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
    // The loop indexes b by the length of a, so unequal lengths must leave first.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

namespace {

// Case mapping of the Unicode tables whatever locale the process runs in, so names folded
// before the program sets its locale match names folded after.
wint_t LowerLetter(wint_t c) {
    // Created once and kept for the life of the process. If the system lacks C.UTF-8, the current
    // locale's mapping is used.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return unicode != locale_t(nullptr) ? towlower_l(c, unicode) : std::towlower(c);
}

} // namespace

std::string FoldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += lead >= 'A' && lead <= 'Z' ? char(lead - 'A' + 'a') : char(lead);
            ++i;
            continue;
        }
        // 0 marks a stray continuation byte (0x80 to 0xBF), which cannot start a character.
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        char32_t cp = length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0F : lead & 0x1F;
        // Checked before the loop, so a character cut off at the end is never read past the text.
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            // For C3 84 cp starts as 3 and becomes 3 * 64 + 4 = 0xC4; its lower case 0xE4 is
            // written as C3 A4.
            cp = (cp << 6) | (next & 0x3F);
        }
        if (!valid) {
            // Bytes that are no UTF-8 stay as they are.
            out += char(lead);
            // Only one byte is passed, so the bytes after it are examined afresh.
            ++i;
            continue;
        }
        i += length;
        // Letters outside the Basic Multilingual Plane keep their case, as with UTF-16 units.
        if (cp < 0x10000) cp = char32_t(LowerLetter(wint_t(cp)));
        AppendUtf8(out, cp);
    }
    return out;
}

bool SameText(std::string_view a, std::string_view b) {
    // The first test allocates nothing and settles the common case. Its failure proves little:
    // even texts of different byte length can fold alike.
    return SameTextAscii(a, b) || FoldCase(a) == FoldCase(b);
}

} // namespace ovx
