#pragma once
// Language files: "Language/<name>.ini" in the program folder, a profile file with the font
// name, one section of texts per window and the Messages section.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ovx {

inline constexpr std::string_view kDefaultFontName = "宋体";

// Numbered copies of a window ("frmLogin_2") share the section of the first ("frmLogin").
std::string WindowSectionName(std::string_view componentName);

std::string LanguageFilePath(const std::string& programDir, std::string_view language);

// Names of the "*.ini" files of Language/ without extension, sorted without letter case (the
// order a Windows folder listing gives).
std::vector<std::string> ListLanguages(const std::string& programDir);
// Every entry of Skins/ with any extension removed, sorted the same way.
std::vector<std::string> ListSkins(const std::string& programDir);

// The whole file read once; a missing file reads as empty.
class TLanguageFile {
public:
    explicit TLanguageFile(const std::string& path);
    static TLanguageFile ForLanguage(const std::string& programDir, std::string_view language) {
        return TLanguageFile(LanguageFilePath(programDir, language));
    }

    bool Exists() const { return FExists; }
    // "宋体" unless the file names a font.
    std::string FontName() const;
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    std::string Text(std::string_view section, std::string_view key,
                     std::string_view current) const;
    // The lines of the Messages section, in file order.
    std::vector<std::pair<std::string, std::string>> MessageLines() const;

private:
    using TSection = std::vector<std::pair<std::string, std::string>>;
    const TSection* FindSection(std::string_view section) const;

    bool FExists = false;
    std::unordered_map<std::string, TSection> FSections; // name folded to lower case
};

// Replaces the process-wide message list by the file's Messages section (empty for a missing
// file).
void ApplyLanguageMessages(const TLanguageFile& file);

} // namespace ovx
