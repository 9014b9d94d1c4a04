#pragma once
// Paper texts: lines of text as pages hand them over or as fetched paper files hold them,
// written back in the encoding they came in.
#include <string>
#include <string_view>
#include <vector>

namespace ovx {

enum class TTextEncoding { Ansi, Utf8Bom, Utf16LeBom };

struct TPaperText {
    std::vector<std::string> Lines; // UTF-8
    TTextEncoding Encoding = TTextEncoding::Ansi;
};

// Splits a page's text at CR LF, LF or CR; the text is written in the ANSI code page.
TPaperText PaperTextFromPage(std::string_view utf8);
// Decodes file bytes: a byte-order mark (UTF-8, UTF-16LE) is honoured, otherwise the ANSI code
// page.
TPaperText DecodeTextLines(std::string_view bytes);
// Every line followed by CR LF, in the text's encoding (with its byte-order mark).
std::string EncodeTextLines(const TPaperText& text);

} // namespace ovx
