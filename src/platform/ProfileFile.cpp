/*
 * Reads and edits INI files as a list of lines, so comments, blank lines and the order of entries
 * survive a write. A read goes through Load, which splits the file and classifies each line with
 * ParseLine, and then through FindSection and FindKey. A write loads the same list, changes single
 * lines in it and hands it to Save, which puts out the whole file. Without a snapshot nothing is
 * kept between calls, so each call sees the file as it is on disk; with one, Load answers from
 * FSnapshot and Save renews it.
 */
#include "platform/ProfileFile.h"

#include "platform/CodePage.h"
#include "platform/Paths.h"

#include <charconv>

namespace ovx {
namespace {

// The result is a view into s and is valid only as long as the text behind s.
std::string_view Trim(std::string_view s) {
    const char* blanks = " \t\r\n";
    const size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

// Values in matching quotes lose them, as the profile functions do.
std::string Unquote(std::string_view v) {
    // Only one pair is removed, and both ends must be the same mark: "'a'" becomes a, while a lone
    // quote or a mixed pair stays as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return std::string(v.substr(1, v.size() - 2));
    return std::string(v);
}

} // namespace

// Takes the text apart from the front: blanks, sign, base prefix, then digits that must reach the
// end. " -0x10 " gives negative, base 16 and value 16, so -16; "12abc" gives nothing because the
// digits stop early.
std::optional<int64_t> ParseIntegerText(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Catches texts that were only a sign or a prefix, such as "-" or "$".
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    // value is unsigned, so from_chars accepts no second sign and "--5" is refused; a number
    // beyond 64 bits comes back as an error in ec.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // Hexadecimal texts may use all 32 bits ($FFFFFFFF is -1); decimal ones stay in range.
    if (base == 16) {
        if (value > 0xFFFFFFFFull) return std::nullopt;
        // The 32 bits are reread as a signed number before the sign is applied: $FFFFFFFE is
        // 4294967294 and becomes -2.
        int64_t v = int32_t(uint32_t(value));
        return negative ? -v : v;
    }
    // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
    if (value > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
    return negative ? -int64_t(value) : int64_t(value);
}

TProfileFile::TProfileFile(std::string fileName) : FFileName(std::move(fileName)) {}

// Classifies one line without its line end. Blank lines and those starting with ';' stay Other and
// are carried along only as text. raw is left empty here; Load fills it in for lines that come
// from an ANSI file.
TProfileFile::TLine TProfileFile::ParseLine(std::string text) {
    TLine line;
    const std::string_view t = Trim(text);
    if (!t.empty() && t.front() == '[') {
        // Text after ']' is ignored, and without a ']' the rest of the line is the name: both "[
        // Main ] x" and "[Main" give "Main".
        const size_t close = t.find(']');
        line.kind = TLine::Section;
        line.section = std::string(
            Trim(t.substr(1, close == std::string_view::npos ? t.size() - 1 : close - 1)));
    } else if (!t.empty() && t.front() != ';') {
        // The first '=' divides the line, so "a=b=c" has key "a" and value "b=c". A line without
        // one is a key with an empty value.
        const size_t eq = t.find('=');
        line.kind = TLine::Key;
        if (eq == std::string_view::npos) {
            line.key = std::string(t);
        } else {
            line.key = std::string(Trim(t.substr(0, eq)));
            line.value = Unquote(Trim(t.substr(eq + 1)));
        }
    }
    // t is a view into text, so the move has to come after its last use.
    line.text = std::move(text);
    return line;
}

TProfileFile TProfileFile::Snapshot(std::string fileName) {
    TProfileFile file(std::move(fileName));
    file.FSnapshot = std::make_shared<const TContent>(file.Load());
    return file;
}

TProfileFile::TContent TProfileFile::Load() const {
    if (FSnapshot) return *FSnapshot;
    TContent content;
    std::string raw;
    // The content returned here has the default encoding, so a file created by the first write is
    // an ANSI file.
    if (!ReadWholeFile(FFileName, raw)) return content;
    std::string text;
    if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        content.encoding = TEncoding::Utf8Bom;
        text = raw.substr(3);
    } else if (raw.size() >= 2 && raw.compare(0, 2, "\xFF\xFE") == 0) {
        content.encoding = TEncoding::Utf16LeBom;
        text = Utf16LeBytesToUtf8(raw.data() + 2, raw.size() - 2);
    } else {
        // ANSI lines are split before conversion (GBK never uses '\n' inside a character), so
        // lines nobody changes are written back byte for byte.
        text = std::move(raw);
    }
    // A line end closes a line and does not open another: "a=1\r\n" gives one line, not a second
    // empty one. A last line without a line end is still taken.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (content.encoding == TEncoding::Ansi) {
            TLine parsed = ParseLine(AnsiToUtf8(line));
            // line can be moved only now, after its converted copy has been parsed.
            parsed.raw = std::move(line);
            content.lines.push_back(std::move(parsed));
        } else {
            content.lines.push_back(ParseLine(std::move(line)));
        }
        start = end + 1;
    }
    return content;
}

// The snapshot is replaced only after the file was written, so after a failure the object still
// reads the old content. Copies of a snapshot share one constant content; a write gives a new one
// to the written object alone.
bool TProfileFile::Save(const TContent& content) {
    if (!WriteContent(content)) return false;
    if (FSnapshot) FSnapshot = std::make_shared<const TContent>(content);
    return true;
}

bool TProfileFile::WriteContent(const TContent& content) const {
    std::string text;
    if (content.encoding == TEncoding::Ansi) {
        // A line made during a write has no raw bytes, so its text is converted. Line ends become
        // "\r\n" throughout, whatever the file used before.
        for (const TLine& line : content.lines)
            text.append(line.raw.empty() ? Utf8ToAnsi(line.text) : line.raw).append("\r\n");
        return WriteFileAtomic(FFileName, text, FMode);
    }
    for (const TLine& line : content.lines)
        text.append(line.text).append("\r\n");
    const std::string raw = content.encoding == TEncoding::Utf8Bom
                                ? "\xEF\xBB\xBF" + text
                                : "\xFF\xFE" + Utf8ToUtf16LeBytes(text);
    return WriteFileAtomic(FFileName, raw, FMode);
}

long TProfileFile::FindSection(const TContent& content, std::string_view section) {
    const std::string_view name = Trim(section);
    for (size_t i = 0; i < content.lines.size(); ++i)
        if (content.lines[i].kind == TLine::Section && SameText(content.lines[i].section, name))
            return long(i);
    return -1;
}

// Accepts the result of FindSection as it is, including -1. The search ends at the next header, so
// keys under a second section of the same name are not found.
long TProfileFile::FindKey(const TContent& content, long sectionIndex, std::string_view key) {
    if (sectionIndex < 0) return -1;
    const std::string_view name = Trim(key);
    for (size_t i = size_t(sectionIndex) + 1; i < content.lines.size(); ++i) {
        const TLine& line = content.lines[i];
        if (line.kind == TLine::Section) break;
        if (line.kind == TLine::Key && SameText(line.key, name)) return long(i);
    }
    return -1;
}

// An empty result means the key is missing; a key without a value gives an empty string instead.
// ReadString therefore returns its default only for a missing key, not for "key=".
std::optional<std::string> TProfileFile::FindValue(std::string_view section,
                                                   std::string_view key) const {
    const TContent content = Load();
    const long k = FindKey(content, FindSection(content, section), key);
    if (k < 0) return std::nullopt;
    return content.lines[size_t(k)].value;
}

std::string TProfileFile::ReadString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue) const {
    auto value = FindValue(section, key);
    return value ? *value : std::string(defaultValue);
}

int64_t TProfileFile::ReadInteger(std::string_view section, std::string_view key,
                                  int64_t defaultValue) const {
    auto value = FindValue(section, key);
    if (!value) return defaultValue;
    // An empty or malformed value also ends in the default, since ParseIntegerText gives nothing
    // for it.
    return ParseIntegerText(*value).value_or(defaultValue);
}

bool TProfileFile::SectionExists(std::string_view section) const {
    return FindSection(Load(), section) >= 0;
}

bool TProfileFile::ValueExists(std::string_view section, std::string_view key) const {
    return FindValue(section, key).has_value();
}

std::vector<std::string> TProfileFile::ReadSections() const {
    std::vector<std::string> names;
    // The loop holds a member of the temporary that Load returns, which keeps the whole content
    // alive until the loop ends.
    for (const TLine& line : Load().lines) {
        if (line.kind != TLine::Section) continue;
        bool seen = false;
        for (const auto& n : names)
            seen = seen || SameText(n, line.section);
        if (!seen) names.push_back(line.section);
    }
    return names;
}

std::vector<std::pair<std::string, std::string>>
TProfileFile::ReadSectionValues(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> pairs;
    const TContent content = Load();
    const long s = FindSection(content, section);
    if (s < 0) return pairs;
    for (size_t i = size_t(s) + 1; i < content.lines.size(); ++i) {
        const TLine& line = content.lines[i];
        if (line.kind == TLine::Section) break;
        if (line.kind != TLine::Key) continue;
        // Of keys that differ only in letter case the first is kept, the same one FindKey would
        // choose.
        bool seen = false;
        for (const auto& p : pairs)
            seen = seen || SameText(p.first, line.key);
        if (!seen) pairs.emplace_back(line.key, line.value);
    }
    return pairs;
}

std::vector<std::string> TProfileFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    for (auto& [key, value] : ReadSectionValues(section))
        keys.push_back(key);
    return keys;
}

// Handles three cases: no such section (header and key are appended), an existing key (its line is
// replaced) and a new key in an existing section (a line is inserted). New lines pass through
// ParseLine, so a snapshot holds the same key and value that reading the file again would give.
bool TProfileFile::WriteString(std::string_view section, std::string_view key,
                               std::string_view value) {
    TContent content = Load();
    const std::string keyText = std::string(Trim(key));
    const std::string newLine = keyText + "=" + std::string(value);
    const long s = FindSection(content, section);
    if (s < 0) {
        // Puts one blank line before the new section unless the file is empty or already ends with
        // a blank line.
        if (!content.lines.empty() && !Trim(content.lines.back().text).empty())
            content.lines.push_back(ParseLine(""));
        content.lines.push_back(ParseLine("[" + std::string(Trim(section)) + "]"));
        content.lines.push_back(ParseLine(newLine));
        return Save(content);
    }
    const long k = FindKey(content, s, key);
    if (k >= 0) {
        // The stored key keeps its own spelling; only the value changes.
        content.lines[size_t(k)] =
            ParseLine(content.lines[size_t(k)].key + "=" + std::string(value));
        return Save(content);
    }
    // New keys go after the last non-blank line of the section.
    size_t insertAt = size_t(s) + 1;
    // Blank lines before the next header stay below the new key: with "[A]", "x=1", "", "[B]" the
    // key goes to index 2, right after "x=1". In a section without entries it lands directly under
    // the header.
    for (size_t i = size_t(s) + 1; i < content.lines.size(); ++i) {
        if (content.lines[i].kind == TLine::Section) break;
        if (!Trim(content.lines[i].text).empty()) insertAt = i + 1;
    }
    content.lines.insert(content.lines.begin() + long(insertAt), ParseLine(newLine));
    return Save(content);
}

bool TProfileFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
    return WriteString(section, key, std::to_string(value));
}

bool TProfileFile::DeleteKey(std::string_view section, std::string_view key) {
    TContent content = Load();
    const long k = FindKey(content, FindSection(content, section), key);
    // A key that is not there counts as deleted, and the file is not written.
    if (k < 0) return true;
    content.lines.erase(content.lines.begin() + k);
    return Save(content);
}

bool TProfileFile::EraseSection(std::string_view section) {
    TContent content = Load();
    const long s = FindSection(content, section);
    if (s < 0) return true;
    // Everything from the header up to the next header goes, including comments and blank lines in
    // between.
    size_t end = size_t(s) + 1;
    while (end < content.lines.size() && content.lines[end].kind != TLine::Section)
        ++end;
    content.lines.erase(content.lines.begin() + s, content.lines.begin() + long(end));
    return Save(content);
}

} // namespace ovx
