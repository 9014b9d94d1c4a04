#pragma once
// Windows profile ("INI") files: sections and keys compared without letter case, the first
// match wins, blanks around keys and values trimmed, a missing file reads as empty and is
// created by the first write. Files with a UTF-8 or UTF-16LE byte-order mark are read and
// written in that encoding; all others are in the ANSI code page. Texts are UTF-8 here.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ovx {

class TProfileFile {
public:
    explicit TProfileFile(std::string fileName);
    // Reads the file once, now: every read of the returned object answers from that content,
    // so several values come from the same bytes (and the file is not read again for each).
    // A write replaces the file with the snapshot's content plus the change, which then is
    // what the object reads (meant for reading; a later edit on disk is not merged).
    static TProfileFile Snapshot(std::string fileName);

    const std::string& FileName() const { return FFileName; }

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue = {}) const;
    // Decimal, "$" or "0x" hexadecimal, optional sign; anything else gives the default.
    int64_t ReadInteger(std::string_view section, std::string_view key, int64_t defaultValue) const;
    std::optional<std::string> FindValue(std::string_view section, std::string_view key) const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // Section names in file order (each once); key names of the first matching section.
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(std::string_view section) const;
    std::vector<std::pair<std::string, std::string>>
    ReadSectionValues(std::string_view section) const;

    // Writes replace the whole file atomically. They return false when the file cannot be written.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, int64_t value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool EraseSection(std::string_view section);

    // Permission bits used when the file is written (-1 keeps the current ones).
    void SetFileMode(int mode) { FMode = mode; }

private:
    enum class TEncoding { Ansi, Utf8Bom, Utf16LeBom };
    struct TLine {
        std::string text;    // the line as read, UTF-8, without line end
        std::string raw;     // the bytes of a non-ASCII line of an ANSI file, written back as read
        std::string section; // for a section header: its trimmed name
        std::string key;     // for a key line: trimmed key
        std::string value;   // for a key line: trimmed value
        enum { Other, Section, Key } kind = Other;
    };
    struct TContent {
        TEncoding encoding = TEncoding::Ansi;
        std::vector<TLine> lines;
        // Case-folded names to the first line that carries them, so lookups take one step:
        // sections by name, keys by the index of their section's header and name.
        std::unordered_map<std::string, size_t> sections;
        std::unordered_map<std::string, size_t> keys;
        void BuildIndex();
    };
    using TContentPtr = std::shared_ptr<const TContent>;

    TContentPtr Load() const;
    static TContentPtr Parse(const std::string& raw);
    bool Save(TContent content);
    bool WriteContent(const TContent& content) const;
    static TLine ParseLine(std::string text);
    // Index of the first section header matching `section`, or -1.
    static long FindSection(const TContent& content, std::string_view section);
    static long FindKey(const TContent& content, long sectionIndex, std::string_view key);

    std::string FFileName;
    int FMode = -1;
    TContentPtr FSnapshot; // set for a snapshot
};

// Delphi-style integer text: trimmed, optional sign, decimal or "$"/"0x" hexadecimal, 32-bit.
std::optional<int64_t> ParseIntegerText(std::string_view text);

} // namespace ovx
