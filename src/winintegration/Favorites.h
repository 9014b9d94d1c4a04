#pragma once
// The favorites folder as the menu and the bar show it: entries for subfolders and files,
// captions cut to length, sort keys that put folders first, and the Internet shortcut files
// (".url") that hold the addresses.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ovx {

struct TFavoriteEntry {
    bool IsFolder = false;
    std::string Name;    // as on disk
    std::string Caption; // cut for the menu, as the user wrote it (no mnemonic marker)
    std::string Hint;    // full path; a folder's ends in '/'
    std::string SortKey; // "a" + name for folders, "b" + name for files
    // Shortcut files are links; everything else (folders, other files) gets a folder submenu.
    bool IsShortcut() const;
};

// Negative, zero or positive like strcmp. The window passes a locale-aware comparison.
using TNameCompare = std::function<int(const std::string&, const std::string&)>;
// Byte order without letter case: the comparison when no locale is at hand.
int CompareWithoutCase(const std::string& a, const std::string& b);

// Menu captions: a folder name beyond 32 characters, a file name (minus its last four
// characters) beyond 38, is cut there and gets "...".
std::string FolderCaption(std::string_view name);
std::string FileCaption(std::string_view name);

// The entries of one folder sorted by key: "." , ".." and "desktop.ini" are skipped, every
// other file is listed whatever its extension. A folder that cannot be listed gives none.
std::vector<TFavoriteEntry> ListFavorites(const std::string& folder,
                                          const TNameCompare& compare = CompareWithoutCase);

// A bar button's caption: the menu caption with 17 blanks, shortened from the end while it is
// wider than maxWidth (and at least four characters long), a trailing "..." going first.
std::string BarCaption(const std::string& caption,
                       const std::function<int(const std::string&)>& width, int maxWidth = 62);

// The address in a shortcut file (section `InternetShortcut`, key `URL`), at most 2047
// characters; empty when the file has none.
std::string ReadShortcutURL(const std::string& fileName);
bool WriteShortcut(const std::string& fileName, const std::string& url);

// A page title made into a plain file name: separators, reserved and control characters
// become "_", leading dots and blanks go, the length is capped; never empty.
std::string TitleToFileName(std::string_view title);
// Where "add link here" stores a page: folder + file name from the title + ".url".
std::string ShortcutPathFor(const std::string& folder, std::string_view title);

} // namespace ovx
