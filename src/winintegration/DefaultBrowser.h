#pragma once
// Making this program the desktop's web browser, and handing the role back to the browser
// that had it before. The desktop side is a desktop entry plus xdg-settings (xdg-mime as the
// fallback); the classes-root keys the program always wrote are kept in the registry store
// as well.
#include "winintegration/DesktopRunner.h"

#include <string>
#include <vector>

namespace ovx {

class TRegistry;

enum class TDefaultBrowserResult {
    Done,
    RegistryError, // "请以系统管理员权限运行此程序！"
    DesktopError,  // the desktop refused; same message
    NotFound       // no earlier browser to hand back to: "设置失败！"
};

inline constexpr char kDesktopEntryName[] = "Orbivex.desktop";
// Where the browser the desktop had before is remembered (current user's store).
inline constexpr char kPreviousBrowserKey[] = "Software\\Orbivex\\DefaultBrowser";
inline constexpr char kPreviousBrowserValue[] = "Previous";

// The types and schemes the desktop entry claims.
const std::vector<std::string>& WebMimeTypes();
// The desktop entry that starts programPath with the addresses to open.
std::string DesktopEntryText(const std::string& programPath);
// The program a desktop entry starts (its Exec line's first word, unquoted); empty when the
// entry is not found in the applications folders.
std::string DesktopEntryProgram(const std::string& entryName,
                                const std::vector<std::string>& applicationDirs);
// $XDG_DATA_HOME/applications/ first, then each of $XDG_DATA_DIRS.
std::vector<std::string> ApplicationDirs();

class TDefaultBrowser {
public:
    TDefaultBrowser(TRegistry& classesRoot, TRegistry& currentUser, std::string programPath,
                    TDesktopRunner run = RunDesktopProgram,
                    std::vector<std::string> applicationDirs = ApplicationDirs());

    TDefaultBrowserResult MakeDefault();
    TDefaultBrowserResult HandBack();

private:
    bool SetDesktopDefault(const std::string& entryName);

    TRegistry& FClassesRoot;
    TRegistry& FCurrentUser;
    std::string FProgramPath;
    TDesktopRunner FRun;
    std::vector<std::string> FApplicationDirs;
};

} // namespace ovx
