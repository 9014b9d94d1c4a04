/*
 * Turns a directory into sorted menu entries and reads and writes the shortcut files among them.
 * Names are measured and cut in UTF-8 characters rather than bytes, through the offsets of
 * CharacterStarts, so no cut splits a character. ListFavorites fills each entry's caption, path
 * and sort key and then orders the list by key. In the other direction ShortcutPathFor builds a
 * path from a page title, which WriteShortcut can then fill with the address.
 */
#include "winintegration/Favorites.h"

#include "platform/ProfileFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace ovx {
namespace {

constexpr size_t kFolderCaptionLength = 32;
constexpr size_t kFileCaptionLength = 38;
constexpr size_t kMaxShortcutURL = 2047;
constexpr size_t kMaxTitleCharacters = 100;

// Byte offsets of the UTF-8 characters of a text, plus its end.
std::vector<size_t> CharacterStarts(std::string_view text) {
    std::vector<size_t> starts;
    // Continuation bytes have the top bits 10 and start no character: "a中" gives 0, 1 and the end
    // 4.
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

size_t CharacterCount(std::string_view text) {
    return CharacterStarts(text).size() - 1;
}

std::string FirstCharacters(std::string_view text, size_t count) {
    const std::vector<size_t> starts = CharacterStarts(text);
    // A count beyond the text picks the end offset, so a short text comes back whole.
    return std::string(text.substr(0, starts[std::min(count, starts.size() - 1)]));
}

std::string CutCaption(std::string_view name, size_t length) {
    if (CharacterCount(name) <= length) return std::string(name);
    return FirstCharacters(name, length) + "...";
}

bool EndsWithoutCase(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size()) return false;
    return std::equal(tail.begin(), tail.end(), text.end() - std::ptrdiff_t(tail.size()),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

bool EqualWithoutCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && EndsWithoutCase(a, b);
}

} // namespace

bool TFavoriteEntry::IsShortcut() const {
    return EndsWithoutCase(Hint, ".url");
}

int CompareWithoutCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string FolderCaption(std::string_view name) {
    return CutCaption(name, kFolderCaptionLength);
}

std::string FileCaption(std::string_view name) {
    const size_t count = CharacterCount(name);
    // "News.url" has eight characters and leaves "News"; a name under four characters leaves an
    // empty caption instead of wrapping the subtraction.
    const std::string stem = FirstCharacters(name, count >= 4 ? count - 4 : 0);
    return CutCaption(stem, kFileCaptionLength);
}

std::vector<TFavoriteEntry> ListFavorites(const std::string& folder, const TNameCompare& compare) {
    std::vector<TFavoriteEntry> entries;
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    std::error_code ec;
    // With the error code nothing is thrown here: a failure midway ends the loop and the entries
    // read so far are kept.
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == "." || name == ".." || EqualWithoutCase(name, "desktop.ini")) continue;
        std::error_code typeError;
        TFavoriteEntry e;
        // An entry whose type cannot be determined is listed as a file.
        e.IsFolder = it->is_directory(typeError);
        e.Name = name;
        if (e.IsFolder) {
            e.Caption = FolderCaption(name);
            e.Hint = base + name + "/";
            e.SortKey = "a" + name;
        } else {
            e.Caption = FileCaption(name);
            e.Hint = base + name;
            e.SortKey = "b" + name;
        }
        entries.push_back(std::move(e));
    }
    // Stable, so names the comparison holds equal, such as "A" and "a", keep the order the
    // directory gave them.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const TFavoriteEntry& a, const TFavoriteEntry& b) {
                         return compare(a.SortKey, b.SortKey) < 0;
                     });
    return entries;
}

std::string BarCaption(const std::string& caption,
                       const std::function<int(const std::string&)>& width, int maxWidth) {
    std::string text = caption + std::string(17, ' ');
    // With a width of one per character and maxWidth 8, "abcdef..." first loses its blanks, then
    // drops the dots and the "f" in one step and ends as "abcde". At three characters the loop
    // stops even if the text is still too wide.
    while (width(text) > maxWidth && CharacterCount(text) >= 4) {
        if (text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0)
            text.resize(text.size() - 3);
        // At least four characters entered this pass, so one remains after the dots go and the
        // count cannot drop below zero.
        text = FirstCharacters(text, CharacterCount(text) - 1);
    }
    return text;
}

std::string ReadShortcutURL(const std::string& fileName) {
    const std::string url = TProfileFile(fileName).ReadString("InternetShortcut", "URL", "");
    return FirstCharacters(url, kMaxShortcutURL);
}

bool WriteShortcut(const std::string& fileName, const std::string& url) {
    return TProfileFile(fileName).WriteString("InternetShortcut", "URL", url);
}

std::string TitleToFileName(std::string_view title) {
    std::string name;
    for (char c : title) {
        const auto u = static_cast<unsigned char>(c);
        const bool reserved = u < 0x20 || u == 0x7F ||
                              std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
        // Replacing comes before trimming, so a leading tab survives as "_". UTF-8 multibyte
        // characters pass unchanged, as all their bytes are above 0x7F.
        name += reserved ? '_' : c;
    }
    const size_t first = name.find_first_not_of(". ");
    // " ..a/b? " is " ..a_b_ " by now and ends up as "a_b_".
    name = first == std::string::npos ? std::string() : name.substr(first);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    name = FirstCharacters(name, kMaxTitleCharacters);
    // A title of nothing but dots and blanks arrives here empty.
    return name.empty() ? std::string("_") : name;
}

std::string ShortcutPathFor(const std::string& folder, std::string_view title) {
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    return base + TitleToFileName(title) + ".url";
}

} // namespace ovx
