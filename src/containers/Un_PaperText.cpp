#include "containers/Un_PaperText.h"

#include "platform/CodePage.h"

namespace ovx {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // A last line without a line end still counts; a text ending in a line end adds none.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

} // namespace

TPaperText PaperTextFromPage(std::string_view utf8) {
    return {SplitLines(utf8), TTextEncoding::Ansi};
}

TPaperText DecodeTextLines(std::string_view bytes) {
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        return {SplitLines(bytes.substr(kUtf8Bom.size())), TTextEncoding::Utf8Bom};
    if (bytes.substr(0, kUtf16LeBom.size()) == kUtf16LeBom) {
        const std::string_view body = bytes.substr(kUtf16LeBom.size());
        return {SplitLines(Utf16LeBytesToUtf8(body.data(), body.size() & ~size_t(1))),
                TTextEncoding::Utf16LeBom};
    }
    return {SplitLines(AnsiToUtf8(bytes)), TTextEncoding::Ansi};
}

std::string EncodeTextLines(const TPaperText& text) {
    std::string utf8;
    for (const std::string& line : text.Lines) {
        utf8 += line;
        utf8 += "\r\n";
    }
    switch (text.Encoding) {
    case TTextEncoding::Utf8Bom:
        return std::string(kUtf8Bom) + utf8;
    case TTextEncoding::Utf16LeBom:
        return std::string(kUtf16LeBom) + Utf8ToUtf16LeBytes(utf8);
    case TTextEncoding::Ansi:
        break;
    }
    return Utf8ToAnsi(utf8);
}

} // namespace ovx
