/*
 * Converts between file bytes and lines of UTF-8 text. Decoding goes through DecodeChecked, which
 * applies the limits, picks the encoding from the byte-order mark and strips that mark; the result
 * is then split into lines or joined into one string. The encoding travels with the lines in
 * TPaperText, so EncodeTextLines can write them back in the same form. Page text is UTF-8 already
 * and skips the decoding step.
 */
#include "containers/Un_PaperText.h"

#include "containers/ContainerError.h"
#include "platform/CodePage.h"

namespace ovx {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

// Lines as SplitLines counts them.
size_t CountLines(std::string_view text) {
    // Must follow the same line rules as SplitLines, or the limit would be tested against a
    // different number than the split produces. "a\r\nb" counts 2: one for the CR LF pair, one for
    // the unfinished last line. "a\n" counts 1.
    size_t lines = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        ++lines;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    return lines + (start < text.size() ? 1 : 0);
}

void CheckLimits(std::string_view text, const TTextLimits& limits) {
    // The byte test comes first, so lines are counted only in text of accepted size. A text
    // exactly at a limit passes.
    if (text.size() > limits.MaxBytes)
        throw EContainerTooLarge("the text holds " + std::to_string(text.size()) +
                                 " bytes, more than the " + std::to_string(limits.MaxBytes) +
                                 " accepted");
    if (const size_t lines = CountLines(text); lines > limits.MaxLines)
        throw EContainerTooLarge("the text holds " + std::to_string(lines) +
                                 " lines, more than the " + std::to_string(limits.MaxLines) +
                                 " accepted");
}

// The bytes as UTF-8, with the encoding they came in; refused past the limits before and
// after decoding (a decoded text may be larger than its bytes).
std::string DecodeChecked(std::string_view bytes, const TTextLimits& limits,
                          TTextEncoding& encoding) {
    CheckLimits(bytes, limits);
    std::string text;
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        encoding = TTextEncoding::Utf8Bom;
        text = std::string(bytes.substr(kUtf8Bom.size()));
    } else if (bytes.substr(0, kUtf16LeBom.size()) == kUtf16LeBom) {
        encoding = TTextEncoding::Utf16LeBom;
        const std::string_view body = bytes.substr(kUtf16LeBom.size());
        // An odd last byte is half a UTF-16 unit and is dropped: 5 bytes are decoded as 4.
        text = Utf16LeBytesToUtf8(body.data(), body.size() & ~size_t(1));
    } else {
        encoding = TTextEncoding::Ansi;
        text = AnsiToUtf8(bytes);
    }
    CheckLimits(text, limits);
    return text;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        // Empty lines are kept as empty strings, so "a\r\n\r\nb" gives "a", "" and "b".
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // A last line without a line end still counts; a text ending in a line end adds none.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

} // namespace

TPaperText PaperTextFromPage(std::string_view utf8, const TTextLimits& limits) {
    CheckLimits(utf8, limits);
    return {SplitLines(utf8), TTextEncoding::Ansi};
}

TPaperText DecodeTextLines(std::string_view bytes, const TTextLimits& limits) {
    TPaperText paper;
    const std::string text = DecodeChecked(bytes, limits, paper.Encoding);
    paper.Lines = SplitLines(text);
    return paper;
}

std::string DecodeTextJoined(std::string_view bytes, const TTextLimits& limits) {
    TTextEncoding encoding{};
    std::string text = DecodeChecked(bytes, limits, encoding);
    // CR LF and CR become LF in place; a last line end is dropped, as splitting would.
    size_t out = 0;
    // Writing in place works because each step reads at least one byte and writes exactly one, so
    // out never passes i. "a\r\nb" shrinks from 4 bytes to 3.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            text[out++] = '\n';
        } else {
            text[out++] = text[i];
        }
    }
    text.resize(out);
    // Just one line end goes: "a\n\n" becomes "a\n", which is the lines "a" and "" joined.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string EncodeTextLines(const TPaperText& text) {
    std::string utf8;
    for (const std::string& line : text.Lines) {
        utf8 += line;
        utf8 += "\r\n";
    }
    // The mark is put in front of the converted bytes, not converted along with the text. With no
    // lines at all, the result is the bare mark, or nothing for ANSI.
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
