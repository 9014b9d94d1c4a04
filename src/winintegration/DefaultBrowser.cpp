/*
 * Makes the program the default web browser and can hand the role back, both in registry shell
 * keys and on the desktop through xdg-settings or xdg-mime. MakeDefault writes the shell keys,
 * stores the name of the desktop entry that held the role, installs its own entry file and then
 * makes it the default. HandBack reads the stored name, takes the program from that entry's Exec
 * line and points the keys and the desktop back to it. The stored name is the link between the
 * two: without it HandBack returns NotFound.
 */
#include "winintegration/DefaultBrowser.h"

#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace ovx {
namespace {

constexpr char kVerb[] = "Orbivex";
constexpr const char* kShellKeys[] = {"htmlfile\\shell\\", "HTTP\\shell\\", "https\\shell\\"};
constexpr const char* kOpenCommandKeys[] = {"http\\shell\\open\\command\\",
                                            "htmlfile\\shell\\open\\command\\",
                                            "https\\shell\\open\\command\\"};

// The quotes keep a program path with blanks, and whatever replaces %1, as one argument each.
std::string CommandLine(const std::string& program) {
    return "\"" + program + "\" \"%1\"";
}

std::string Trimmed(std::string text) {
    const size_t b = text.find_first_not_of(" \t\r\n");
    const size_t e = text.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

// Quoting of an Exec argument: inside double quotes, '"', '`', '$' and '\' take a backslash,
// and the desktop file's own escaping doubles every backslash again; '%' is doubled.
std::string ExecQuoted(const std::string& path) {
    // The path /a$b comes out as "/a\\$b", and one backslash in a path becomes four.
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$')
            out += std::string("\\\\") + c;
        else if (c == '\\')
            out += "\\\\\\\\";
        else if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out + "\"";
}

// The first word of an Exec line, with the quoting above undone.
std::string ExecProgram(const std::string& exec) {
    std::string word;
    size_t i = 0;
    if (!exec.empty() && exec[0] == '"') {
        for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
            // Four backslashes must be tried before two, or the pair test would take three of them
            // and leave a stray one. An escaped quote is skipped as part of its pair, so the loop
            // stops only at the closing quote.
            if (exec.compare(i, 4, "\\\\\\\\") == 0) {
                word += '\\';
                i += 3;
            } else if (exec.compare(i, 2, "\\\\") == 0 && i + 2 < exec.size()) {
                word += exec[i + 2];
                i += 2;
            } else {
                word += exec[i];
            }
        }
    } else {
        word = exec.substr(0, exec.find(' '));
    }
    std::string unescaped;
    for (size_t k = 0; k < word.size(); ++k) {
        unescaped += word[k];
        // Of a "%%" pair the first is copied and the second skipped, so "100%%" gives "100%".
        if (word[k] == '%' && k + 1 < word.size() && word[k + 1] == '%') ++k;
    }
    return unescaped;
}

} // namespace

const std::vector<std::string>& WebMimeTypes() {
    static const std::vector<std::string> types{"text/html", "application/xhtml+xml",
                                                "x-scheme-handler/http", "x-scheme-handler/https"};
    return types;
}

// Lists the types from WebMimeTypes, the same ones SetDesktopDefault passes to xdg-mime, so the
// entry claims each type it is made default for. %U lets the desktop pass the opened addresses as
// arguments.
std::string DesktopEntryText(const std::string& programPath) {
    std::ostringstream s;
    s << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Version=1.0\n"
      << "Name=Orbivex\n"
      << "Name[zh_CN]=岚溪科学浏览器\n"
      << "GenericName=Web Browser\n"
      << "GenericName[zh_CN]=网页浏览器\n"
      << "Exec=" << ExecQuoted(programPath) << " %U\n"
      << "Terminal=false\n"
      << "StartupNotify=true\n"
      << "Categories=Network;WebBrowser;Education;\n"
      << "MimeType=";
    for (const std::string& type : WebMimeTypes())
        s << type << ';';
    s << "\n";
    return s.str();
}

// The order matters: the user's folder comes first when it is known, so MakeDefault writes there
// and DesktopEntryProgram lets a user's entry win over a system one of the same name.
std::vector<std::string> ApplicationDirs() {
    std::vector<std::string> dirs;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome)
        dirs.push_back(IncludeTrailingPathDelimiter(dataHome) + "applications/");
    else if (home && *home)
        dirs.push_back(IncludeTrailingPathDelimiter(home) + ".local/share/applications/");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream list(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty()) dirs.push_back(IncludeTrailingPathDelimiter(dir) + "applications/");
    return dirs;
}

std::string DesktopEntryProgram(const std::string& entryName,
                                const std::vector<std::string>& applicationDirs) {
    // Entry names are file names; anything that could climb out of the folder is refused.
    if (entryName.empty() || entryName.find('/') != std::string::npos || entryName[0] == '.')
        return {};
    for (const std::string& dir : applicationDirs) {
        const std::string path = dir + entryName;
        std::error_code ec;
        // The error_code form does not throw, so a path that cannot be examined counts as not
        // having the entry.
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        // The first file found decides, even when its Exec is empty; later folders are not tried.
        const std::string exec = TProfileFile(path).ReadString("Desktop Entry", "Exec", "");
        return ExecProgram(Trimmed(exec));
    }
    return {};
}

TDefaultBrowser::TDefaultBrowser(TRegistry& classesRoot, TRegistry& currentUser,
                                 std::string programPath, TDesktopRunner run,
                                 std::vector<std::string> applicationDirs)
    : FClassesRoot(classesRoot), FCurrentUser(currentUser), FProgramPath(std::move(programPath)),
      FRun(std::move(run)), FApplicationDirs(std::move(applicationDirs)) {}

bool TDefaultBrowser::SetDesktopDefault(const std::string& entryName) {
    // xdg-mime is the fallback when xdg-settings does not succeed; it takes all the types in one
    // command.
    if (FRun({"xdg-settings", "set", "default-web-browser", entryName}).ExitCode == 0) return true;
    std::vector<std::string> argv{"xdg-mime", "default", entryName};
    argv.insert(argv.end(), WebMimeTypes().begin(), WebMimeTypes().end());
    return FRun(argv).ExitCode == 0;
}

TDefaultBrowserResult TDefaultBrowser::MakeDefault() {
    const std::string command = CommandLine(FProgramPath);
    for (const char* key : kShellKeys) {
        // Only keys that already exist are changed. An error returns at once and leaves earlier
        // keys as written.
        if (!FClassesRoot.KeyExists(key)) continue;
        if (!FClassesRoot.WriteString(key, "", kVerb) ||
            !FClassesRoot.WriteString(std::string(key) + kVerb + "\\command\\", "", command))
            return TDefaultBrowserResult::RegistryError;
    }
    // Remember who had the role, so it can be handed back; never remember ourselves.
    const TRunResult current = FRun({"xdg-settings", "get", "default-web-browser"});
    const std::string previous = Trimmed(current.Output);
    // A name with "/" is not stored because DesktopEntryProgram would refuse it later. When our
    // own entry already has the role, the older stored name is kept.
    if (current.ExitCode == 0 && !previous.empty() && previous != kDesktopEntryName &&
        previous.find('/') == std::string::npos) {
        if (!FCurrentUser.WriteString(kPreviousBrowserKey, kPreviousBrowserValue, previous))
            return TDefaultBrowserResult::RegistryError;
    }
    if (FApplicationDirs.empty()) return TDefaultBrowserResult::DesktopError;
    std::error_code ec;
    std::filesystem::create_directories(FApplicationDirs.front(), ec);
    if (!WriteFileAtomic(FApplicationDirs.front() + kDesktopEntryName,
                         DesktopEntryText(FProgramPath), 0644))
        return TDefaultBrowserResult::DesktopError;
    // The entry file has to exist before the desktop is pointed at it.
    return SetDesktopDefault(kDesktopEntryName) ? TDefaultBrowserResult::Done
                                                : TDefaultBrowserResult::DesktopError;
}

TDefaultBrowserResult TDefaultBrowser::HandBack() {
    const std::string previous =
        FCurrentUser.ReadString(kPreviousBrowserKey, kPreviousBrowserValue).value_or("");
    const std::string program = DesktopEntryProgram(previous, FApplicationDirs);
    // With nothing stored, the empty name yields no program, and this returns before any key is
    // changed.
    if (program.empty()) return TDefaultBrowserResult::NotFound;
    const std::string command = CommandLine(program);
    for (const char* key : kShellKeys)
        if (FClassesRoot.KeyExists(key) && !FClassesRoot.WriteString(key, "", "ie"))
            return TDefaultBrowserResult::RegistryError;
    // Unlike the shell keys above, these are written without asking whether they exist.
    for (const char* key : kOpenCommandKeys)
        if (!FClassesRoot.WriteString(key, "", command))
            return TDefaultBrowserResult::RegistryError;
    // The desktop comes last, so DesktopError here means the registry keys already point back.
    return SetDesktopDefault(previous) ? TDefaultBrowserResult::Done
                                       : TDefaultBrowserResult::DesktopError;
}

} // namespace ovx
