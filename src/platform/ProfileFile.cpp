/*
 * Keeps an INI file as a list of lines with an index over it, so that an edit changes only the
 * lines concerned. Reads go through Load, which hands out shared, constant content: the object's
 * snapshot, a cached parse whose file stamp still matches, or a fresh parse. Edits copy that
 * content, change its lines and pass it to Save, which rebuilds the index, writes the whole file
 * and caches the result. The cache is shared by the objects of the process and guarded by a mutex.
 */
#include "platform/ProfileFile.h"

#include "platform/CodePage.h"
#include "platform/Paths.h"

#include <charconv>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ovx {
namespace {

// The result is a view into s, so it is valid only as long as the text behind s.
std::string_view Trim(std::string_view s) {
    const char* blanks = " \t\r\n";
    const size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

// Values in matching quotes lose them, as the profile functions do.
std::string Unquote(std::string_view v) {
    // The size test keeps a lone quote as it is. Only one pair goes, so quotes inside the outer
    // pair stay.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return std::string(v.substr(1, v.size() - 2));
    return std::string(v);
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// A file pasted together from two keeps the second one's byte-order mark at the start of a
// line; it counts as nothing there, as do blanks.
std::string_view WithoutMarks(std::string_view line) {
    line = Trim(line);
    // Marks and blanks may alternate, so both are removed until neither is left in front.
    while (line.substr(0, kUtf8Mark.size()) == kUtf8Mark)
        line = Trim(line.substr(kUtf8Mark.size()));
    return line;
}

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string KeyIndexOf(size_t sectionLine, std::string_view key) {
    // The header's line number keeps equal keys of different sections apart. The line break ends
    // the number, so header 1 with key "2x" cannot be mistaken for header 12 with key "x".
    return std::to_string(sectionLine) + '\n' + FoldCase(Trim(key));
}

// What identifies one version of a file on disk.
struct TFileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    // ctime also moves when a program sets mtime back after a change, which mtime and size alone
    // would miss.
    timespec mtime{}, ctime{};
    bool operator==(const TFileStamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
    static TFileStamp Of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    // A file changed in the last moments may change again within the same timestamp and
    // size, unseen: its content is not kept.
    bool Recent() const { return mtime.tv_sec + 2 >= std::time(nullptr); }
};

// Parsed files by name, for the reads of one file from many places (the browser reads
// Config.ini dozens of times at start-up, and its [URL] section may hold 100 000 keys). An
// entry is used only while the file on disk is the very version it was parsed from.
template <class T> class TParsedFiles {
public:
    // Returns null for an unknown name or another version of the file. The caller shares
    // ownership, so the content outlives a later Put, Forget or clearing of the cache.
    std::shared_ptr<const T> Find(const std::string& name, const TFileStamp& stamp) {
        std::lock_guard<std::mutex> lock(FLock);
        auto it = FEntries.find(name);
        return it != FEntries.end() && it->second.first == stamp ? it->second.second : nullptr;
    }
    void Put(const std::string& name, const TFileStamp& stamp, std::shared_ptr<const T> content) {
        std::lock_guard<std::mutex> lock(FLock);
        // With 64 names stored, a new one empties the whole cache first; replacing the entry of a
        // known name does not.
        if (FEntries.size() >= 64 && FEntries.count(name) == 0) FEntries.clear();
        FEntries[name] = {stamp, std::move(content)};
    }
    void Forget(const std::string& name) {
        std::lock_guard<std::mutex> lock(FLock);
        FEntries.erase(name);
    }

private:
    std::mutex FLock;
    std::unordered_map<std::string, std::pair<TFileStamp, std::shared_ptr<const T>>> FEntries;
};

} // namespace

// Takes off blanks, sign and base prefix in that order, then wants nothing but digits: " -$10 "
// becomes negative, base 16, value 16, so -16. "$-10" gives nothing, because the sign must come
// first.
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
    // A sign or prefix without digits, such as "-" or "0x", is no number.
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops at the first character that is no digit, so "12px" is refused here by the
    // end check.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // Hexadecimal texts may use all 32 bits ($FFFFFFFF is -1); decimal ones stay in range.
    if (base == 16) {
        if (value > 0xFFFFFFFFull) return std::nullopt;
        // The 32-bit pattern is widened before the sign is applied, so negating the lowest value
        // cannot overflow: $80000000 is -2147483648 and -$80000000 is 2147483648.
        int64_t v = int32_t(uint32_t(value));
        return negative ? -v : v;
    }
    // The negative range reaches one further: "-2147483648" passes, "2147483648" does not.
    if (value > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
    return negative ? -int64_t(value) : int64_t(value);
}

TProfileFile::TProfileFile(std::string fileName) : FFileName(std::move(fileName)) {}

TProfileFile::TLine TProfileFile::ParseLine(std::string text) {
    TLine line;
    const std::string_view t = WithoutMarks(text);
    if (!t.empty() && t.front() == '[') {
        // Text after the bracket does not count for the name: in "[Main] x" the bracket is at 5,
        // so 4 characters are taken. Without a closing bracket the rest of the line is the name.
        const size_t close = t.find(']');
        line.kind = TLine::Section;
        line.section = std::string(
            Trim(t.substr(1, close == std::string_view::npos ? t.size() - 1 : close - 1)));
    } else if (!t.empty() && t.front() != ';') {
        // The first '=' divides the line, so "url=a=b" has the value "a=b".
        const size_t eq = t.find('=');
        line.kind = TLine::Key;
        if (eq == std::string_view::npos) {
            // A line without '=' still counts as a key, with an empty value.
            line.key = std::string(t);
        } else {
            line.key = std::string(Trim(t.substr(0, eq)));
            // Trimming comes before unquoting, so blanks inside the quotes survive.
            line.value = Unquote(Trim(t.substr(eq + 1)));
        }
    }
    // t is a view into text, so the move has to wait until the parts have been copied out.
    line.text = std::move(text);
    return line;
}

TProfileFile TProfileFile::Snapshot(std::string fileName) {
    TProfileFile file(std::move(fileName));
    // FSnapshot is still empty here, so Load goes to the cache or the disk.
    file.FSnapshot = file.Load();
    return file;
}

namespace {
// One cache for each T, created on first use. TContent is private to TProfileFile, so it reaches
// this function only as the parameter that the member functions supply.
template <class T> TParsedFiles<T>& ParsedFiles() {
    static TParsedFiles<T> files;
    return files;
}
} // namespace

void TProfileFile::TContent::BuildIndex() {
    sections.clear();
    keys.clear();
    keys.reserve(lines.size());
    long header = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        const TLine& line = lines[i];
        if (line.kind == TLine::Section) {
            sections.emplace(FoldCase(line.section), i); // the first one wins
            header = long(i);
        } else if (line.kind == TLine::Key && header >= 0) {
            keys.emplace(KeyIndexOf(size_t(header), line.key), i);
        }
    }
}

TProfileFile::TContentPtr TProfileFile::Load() const {
    if (FSnapshot) return FSnapshot;
    auto& parsed = ParsedFiles<TContent>();
    // Stamp and bytes come from the same descriptor, so a file renamed over this name in between
    // cannot mix the two versions.
    const int fd = ::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        parsed.Forget(FFileName);
        // A file that cannot be opened reads as empty, and its cached content is dropped.
        static const TContentPtr empty = std::make_shared<const TContent>();
        return empty;
    }
    const TFileStamp stamp = TFileStamp::Of(st);
    if (TContentPtr known = parsed.Find(FFileName, stamp)) {
        ::close(fd);
        return known;
    }
    std::string raw(size_t(st.st_size), '\0');
    size_t got = 0;
    for (ssize_t n;
         got < raw.size() && (n = ::read(fd, raw.data() + got, raw.size() - got)) != 0;) {
        // An interrupted read is repeated; other errors end the loop with what has arrived so far.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        got += size_t(n);
    }
    ::close(fd);
    raw.resize(got);
    TContentPtr content = Parse(raw);
    // A short read is not cached, nor is a file changed just now: with an mtime of 100 it is first
    // kept when the clock shows 103.
    if (got == size_t(st.st_size) && !stamp.Recent()) parsed.Put(FFileName, stamp, content);
    return content;
}

TProfileFile::TContentPtr TProfileFile::Parse(const std::string& raw) {
    auto content = std::make_shared<TContent>();
    std::string text;
    std::string_view body = raw;
    if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        content->encoding = TEncoding::Utf8Bom;
        body.remove_prefix(3);
    } else if (raw.size() >= 2 && raw.compare(0, 2, "\xFF\xFE") == 0) {
        content->encoding = TEncoding::Utf16LeBom;
        text = Utf16LeBytesToUtf8(raw.data() + 2, raw.size() - 2);
        // body now points into text, which therefore has to live until the loop is done.
        body = text;
    }
    // ANSI lines are split before conversion (GBK never uses '\n' inside a character), so
    // lines nobody changes are written back byte for byte.
    size_t start = 0;
    // A line end at the end of the file adds no empty line: "a\n" gives one line.
    while (start < body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view line = body.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // ASCII bytes mean the same in ANSI and UTF-8, so such lines need neither conversion nor a
        // raw copy.
        if (content->encoding == TEncoding::Ansi && !IsAscii(line)) {
            // The mark's bytes would read as ANSI characters, the last one taking the next byte.
            TLine parsed = ParseLine(AnsiToUtf8(WithoutMarks(line)));
            parsed.raw = std::string(line);
            content->lines.push_back(std::move(parsed));
        } else {
            content->lines.push_back(ParseLine(std::string(line)));
        }
        start = end + 1;
    }
    content->BuildIndex();
    return content;
}

bool TProfileFile::Save(TContent content) {
    // The edit has shifted or replaced lines, so the index is made anew before the content is
    // shared. When the write fails, cache and snapshot stay as they were.
    content.BuildIndex();
    if (!WriteContent(content)) return false;
    auto saved = std::make_shared<const TContent>(std::move(content));
    // What was just written is this file's content: later reads need not parse it again.
    struct stat st {};
    if (::stat(FFileName.c_str(), &st) == 0)
        ParsedFiles<TContent>().Put(FFileName, TFileStamp::Of(st), saved);
    // Only a snapshot object holds on to the content; others go through Load again.
    if (FSnapshot) FSnapshot = std::move(saved);
    return true;
}

bool TProfileFile::WriteContent(const TContent& content) const {
    std::string text;
    if (content.encoding == TEncoding::Ansi) {
        // raw is empty for ASCII lines and for lines made by an edit; those are converted from
        // UTF-8. Each line is written with "\r\n", even if the file had "\n".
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
    const auto it = content.sections.find(FoldCase(Trim(section)));
    return it == content.sections.end() ? -1 : long(it->second);
}

long TProfileFile::FindKey(const TContent& content, long sectionIndex, std::string_view key) {
    // A missing section passes straight through, so callers can nest FindSection in this call
    // without checking it.
    if (sectionIndex < 0) return -1;
    const auto it = content.keys.find(KeyIndexOf(size_t(sectionIndex), key));
    return it == content.keys.end() ? -1 : long(it->second);
}

std::optional<std::string> TProfileFile::FindValue(std::string_view section,
                                                   std::string_view key) const {
    // The pointer keeps the content alive during the lookup, even if the cache drops it meanwhile.
    const TContentPtr content = Load();
    const long k = FindKey(*content, FindSection(*content, section), key);
    if (k < 0) return std::nullopt;
    return content->lines[size_t(k)].value;
}

std::string TProfileFile::ReadString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue) const {
    auto value = FindValue(section, key);
    // A key that exists with an empty value gives the empty text, not the default.
    return value ? *value : std::string(defaultValue);
}

int64_t TProfileFile::ReadInteger(std::string_view section, std::string_view key,
                                  int64_t defaultValue) const {
    auto value = FindValue(section, key);
    if (!value) return defaultValue;
    // Text that is no number, or is out of range, gives the default like a missing key.
    return ParseIntegerText(*value).value_or(defaultValue);
}

bool TProfileFile::SectionExists(std::string_view section) const {
    return FindSection(*Load(), section) >= 0;
}

bool TProfileFile::ValueExists(std::string_view section, std::string_view key) const {
    return FindValue(section, key).has_value();
}

std::vector<std::string> TProfileFile::ReadSections() const {
    const TContentPtr content = Load();
    std::vector<std::string> names;
    for (size_t i = 0; i < content->lines.size(); ++i) {
        const TLine& line = content->lines[i];
        // The index points to the first header of a name, so a later one, also in other letter
        // case, is left out.
        if (line.kind == TLine::Section && FindSection(*content, line.section) == long(i))
            names.push_back(line.section);
    }
    return names;
}

std::vector<std::pair<std::string, std::string>>
TProfileFile::ReadSectionValues(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> pairs;
    const TContentPtr content = Load();
    const long s = FindSection(*content, section);
    if (s < 0) return pairs;
    // The lines are walked because the hash index has no file order.
    for (size_t i = size_t(s) + 1; i < content->lines.size(); ++i) {
        const TLine& line = content->lines[i];
        if (line.kind == TLine::Section) break;
        // Only the first of the keys with one name counts.
        if (line.kind == TLine::Key && FindKey(*content, s, line.key) == long(i))
            pairs.emplace_back(line.key, line.value);
    }
    return pairs;
}

std::vector<std::string> TProfileFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    for (auto& [key, value] : ReadSectionValues(section))
        keys.push_back(key);
    return keys;
}

bool TProfileFile::WriteString(std::string_view section, std::string_view key,
                               std::string_view value) {
    // Loaded content is shared and constant, so the edit works on its own copy.
    TContent content = *Load();
    const std::string keyText = std::string(Trim(key));
    const std::string newLine = keyText + "=" + std::string(value);
    const long s = FindSection(content, section);
    if (s < 0) {
        // A blank line sets the new section apart, unless the file is empty or already ends with
        // one.
        if (!content.lines.empty() && !Trim(content.lines.back().text).empty())
            content.lines.push_back(ParseLine(""));
        content.lines.push_back(ParseLine("[" + std::string(Trim(section)) + "]"));
        content.lines.push_back(ParseLine(newLine));
        return Save(std::move(content));
    }
    // An existing line is built anew, so blanks around '=' and quotes are not kept: Lang = "en"
    // set to de becomes Lang=de.
    const long k = FindKey(content, s, key);
    if (k >= 0) {
        // The stored key keeps its own spelling; only the value changes.
        content.lines[size_t(k)] =
            ParseLine(content.lines[size_t(k)].key + "=" + std::string(value));
        return Save(std::move(content));
    }
    // New keys go after the last non-blank line of the section.
    size_t insertAt = size_t(s) + 1;
    // With the header at 0, a key at 1, a blank line at 2 and the next header at 3, insertAt ends
    // at 2, so the new key goes before the blank line. In an empty section it goes right below the
    // header.
    for (size_t i = size_t(s) + 1; i < content.lines.size(); ++i) {
        if (content.lines[i].kind == TLine::Section) break;
        if (!Trim(content.lines[i].text).empty()) insertAt = i + 1;
    }
    content.lines.insert(content.lines.begin() + long(insertAt), ParseLine(newLine));
    return Save(std::move(content));
}

bool TProfileFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
    return WriteString(section, key, std::to_string(value));
}

bool TProfileFile::DeleteKey(std::string_view section, std::string_view key) {
    TContent content = *Load();
    const long k = FindKey(content, FindSection(content, section), key);
    // A key that is not there counts as deleted, and the file is not written.
    if (k < 0) return true;
    // If the section holds the same key again further down, that one becomes the first and is
    // found from now on.
    content.lines.erase(content.lines.begin() + k);
    return Save(std::move(content));
}

bool TProfileFile::EraseSection(std::string_view section) {
    TContent content = *Load();
    const long s = FindSection(content, section);
    if (s < 0) return true;
    size_t end = size_t(s) + 1;
    while (end < content.lines.size() && content.lines[end].kind != TLine::Section)
        ++end;
    content.lines.erase(content.lines.begin() + s, content.lines.begin() + long(end));
    return Save(std::move(content));
}

} // namespace ovx
