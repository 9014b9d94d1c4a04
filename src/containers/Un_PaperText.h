#pragma once
// Paper texts: lines of text as pages hand them over or as fetched paper files hold them,
// written back in the encoding they came in.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ovx {

enum class TTextEncoding { Ansi, Utf8Bom, Utf16LeBom };

struct TPaperText {
    std::vector<std::string> Lines; // UTF-8
    TTextEncoding Encoding = TTextEncoding::Ansi;
};

// How much text a paper may hold: every line is a string of its own, so a file of nothing
// but line ends costs far more than its bytes. Past either limit the text is refused
// (EContainerTooLarge) before it is split.
struct TTextLimits {
    size_t MaxBytes = 16u * 1024u * 1024u;
    size_t MaxLines = 200000;
};
// What a window shows at most: a paper's text, an answer file.
inline constexpr TTextLimits kViewTextLimits{4u * 1024u * 1024u, 50000};

// Splits a page's text at CR LF, LF or CR; the text is written in the ANSI code page.
TPaperText PaperTextFromPage(std::string_view utf8, const TTextLimits& limits = {});
// Decodes file bytes: a byte-order mark (UTF-8, UTF-16LE) is honoured, otherwise the ANSI code
// page.
TPaperText DecodeTextLines(std::string_view bytes, const TTextLimits& limits = {});
// The same text as one string with "\n" between lines (no vector of lines), for showing.
std::string DecodeTextJoined(std::string_view bytes, const TTextLimits& limits);
// Every line followed by CR LF, in the text's encoding (with its byte-order mark).
std::string EncodeTextLines(const TPaperText& text);

} // namespace ovx
