#pragma once
// What the browser's options dialog shows and changes, read from and written to "Config.ini"
// and the registry store.
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace ovx {

class TProfileFile;
class TRegistry;

// The six content filters: menu item name, caption and the `Setting` key of "Config.ini".
struct TContentFilterItem {
    const char* Name;
    const char* Caption;
    const char* Setting;
};
inline constexpr std::array<TContentFilterItem, 6> kContentFilterItems{{
    {"Pictrue1", "禁止下载图像", "NoImage"},
    {"Video1", "禁止下载视频", "NoVideo"},
    {"Sound1", "禁止播放声音", "NoBgsound"},
    {"Java1", "禁止运行Java", "NoJava"},
    {"Script1", "禁止Scripts", "NoScript"},
    {"Activex1", "禁止Activex", "NoActivex"},
}};

struct TInternetOptions {
    std::string StartPage;
    std::string DownloadPath; // empty: the program's default folder
    bool AutoDown = true;
    std::string DefaultEngine = "IE"; // engine of hosts the memory does not know: "IE" or "Webkit"
    std::vector<std::pair<std::string, std::string>> EngineMemory; // host, engine
    std::array<bool, 6> Filters{}; // in the order of kContentFilterItems
    bool RemoteDebugging = false;
    bool SingleProcessor = false; // on: the browser's own threads on its first processor
    bool ReopenPages = false;     // open the previous run's pages on every start
    // Formulas the user inserts into pages: the delimiters in plain fields (0 "\( \)",
    // 1 "$ $", 2 "$$ $$"), and MathML instead of a picture in rich text.
    int FormulaDelimiters = 0;
    bool FormulaAsMathML = false;

    static TInternetOptions Load(const TProfileFile& configIni, const TRegistry& currentUser);
    // Writes what differs from before; hosts missing from EngineMemory are forgotten.
    // Returns false when a write failed.
    bool Save(const TInternetOptions& before, TProfileFile& configIni,
              TRegistry& currentUser) const;
};

inline constexpr char kStartPageKey[] = "Software\\Microsoft\\Internet Explorer\\Main\\";
inline constexpr char kTypedURLsKey[] = "Software\\Microsoft\\Internet Explorer\\TypedURLs";

} // namespace ovx
