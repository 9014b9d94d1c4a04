#pragma once
// Text conversions. Inside the program texts are UTF-8 std::string; wire texts are UTF-16LE;
// profile files and container names use the ANSI code page (GBK unless ORBIVEX_ACP names
// another iconv encoding).
#include <string>
#include <string_view>

namespace ovx {

std::string AnsiCodePageName();                // "GBK" or the value of ORBIVEX_ACP
std::string AnsiToUtf8(std::string_view ansi); // undecodable bytes become U+FFFD
std::string Utf8ToAnsi(std::string_view utf8); // unmappable characters become '?'
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// Appends the code point cp (below 0x110000) encoded as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
// UTF-16LE byte buffers, as on the wire.
std::string Utf16LeBytesToUtf8(const void* data, size_t byteCount);
std::string Utf8ToUtf16LeBytes(std::string_view utf8);

// ASCII-only case folding, as the Windows profile and name comparisons need for keys.
std::string LowerAscii(std::string_view text);
bool SameTextAscii(std::string_view a, std::string_view b);
// Case-insensitive comparison that also folds non-ASCII letters (Unicode simple folding).
bool SameText(std::string_view a, std::string_view b);
// The text with every letter in lower case, the key SameText compares: two texts are the
// same text exactly when their folded forms are equal. No conversion tables are opened.
std::string FoldCase(std::string_view text);

} // namespace ovx
