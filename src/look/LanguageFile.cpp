/*
 * Finds language and skin names on disk and reads one language file into memory, where texts are
 * looked up without regard to ASCII case. The constructor loads the sections once, so later
 * changes on disk are not seen by that object. A missing file, section or key is no error: lookups
 * fall back to the caller's text, a default font or an empty list.
 */
#include "look/LanguageFile.h"

#include "look/MessageList.h"
#include "platform/CodePage.h"
#include "platform/ProfileFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ovx {

namespace fs = std::filesystem;

std::string WindowSectionName(std::string_view componentName) {
    // "Main_1" gives "Main"; without an underscore find returns npos and the whole name is kept.
    return std::string(componentName.substr(0, componentName.find('_')));
}

std::string LanguageFilePath(const std::string& programDir, std::string_view language) {
    std::string path = programDir;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "Language/" + std::string(language) + ".ini";
}

namespace {

std::vector<std::string> ListFolder(const std::string& folder, bool iniOnly) {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that is missing or cannot be read sets ec instead of throwing, and the list comes
    // back empty.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string extension = path.extension().string();
        if (iniOnly && (!it->is_regular_file(ec) || !SameTextAscii(extension, ".ini"))) continue;
        // The extension is dropped, so a language name from this list can go straight into
        // LanguageFilePath.
        names.push_back(path.stem().string());
    }
    // Directory order is unspecified, so the names are sorted, with upper and lower case treated
    // alike.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return LowerAscii(a) < LowerAscii(b);
    });
    return names;
}

std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

} // namespace

std::vector<std::string> ListLanguages(const std::string& programDir) {
    return ListFolder(WithSlash(programDir) + "Language", true);
}

std::vector<std::string> ListSkins(const std::string& programDir) {
    return ListFolder(WithSlash(programDir) + "Skins", false);
}

TLanguageFile::TLanguageFile(const std::string& path) {
    std::error_code ec;
    FExists = fs::is_regular_file(path, ec);
    if (!FExists) return;
    const TProfileFile file = TProfileFile::Snapshot(path); // one read for every section
    // Section names are stored in lower case, and FindSection lowers its argument the same way;
    // the two must stay in step.
    for (const std::string& section : file.ReadSections())
        FSections.emplace(LowerAscii(section), file.ReadSectionValues(section));
}

const TLanguageFile::TSection* TLanguageFile::FindSection(std::string_view section) const {
    const auto it = FSections.find(LowerAscii(section));
    return it == FSections.end() ? nullptr : &it->second;
}

std::optional<std::string> TLanguageFile::Find(std::string_view section,
                                               std::string_view key) const {
    const TSection* values = FindSection(section);
    if (!values) return std::nullopt;
    // A linear walk in stored order: if a key occurs twice, the first one wins.
    for (const auto& [name, value] : *values)
        if (SameTextAscii(name, key)) return value;
    return std::nullopt;
}

std::string TLanguageFile::Text(std::string_view section, std::string_view key,
                                std::string_view current) const {
    auto value = Find(section, key);
    // A key that is present but empty returns the empty text; only a missing one keeps the current
    // text.
    return value ? *value : std::string(current);
}

std::string TLanguageFile::FontName() const {
    const auto name = Find("Font", "Name");
    // Unlike Text, an empty value counts as missing here, so the result falls back to the default
    // font.
    return name && !name->empty() ? *name : std::string(kDefaultFontName);
}

std::vector<std::pair<std::string, std::string>> TLanguageFile::MessageLines() const {
    const TSection* values = FindSection("Messages");
    return values ? *values : TSection{};
}

void ApplyLanguageMessages(const TLanguageFile& file) {
    Messages().Assign(file.MessageLines());
}

} // namespace ovx
