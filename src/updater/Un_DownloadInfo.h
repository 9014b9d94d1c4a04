#pragma once
// The update description "Upkeeper.ini", parsed: how its version is given, the version, the
// program to end before files are replaced, the program to start afterwards and the files in
// download order (name = path below the program folder, value = name on the server).
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ovx {

struct TDescriptionSeal;

enum class TVersionPattern { vpByDateTime = 0, vpByNumber = 1 };

// Days since 1899-12-30 with the time of day as the fraction, as date-times are kept here.
using TDateTime = double;
TDateTime NowAsDateTime();
// Dates as "yyyy-m-d", "yyyy/m/d" or "yyyy.m.d", optionally followed by "h:nn" or "h:nn:ss".
std::optional<TDateTime> ParseDateTimeText(std::string_view text);

class TDownloadInfo {
public:
    using TLine = std::pair<std::string, std::string>; // name, value

    TDownloadInfo() = default;
    // Parses the file when the trimmed name is non-empty and the file exists, then deletes it
    // (the description is used once). With Seal, the description's seal is read from the same
    // bytes, so what is verified is what is used.
    explicit TDownloadInfo(const std::string& UpdateInfoFile, bool deleteAfterRead = true,
                           TDescriptionSeal* Seal = nullptr);

    void Assign(const TDownloadInfo& Source) { *this = Source; }
    void Clear() { *this = TDownloadInfo(); }

    std::vector<TLine>& Lines() { return FLines; }
    const std::vector<TLine>& Lines() const { return FLines; }
    int Count() const { return int(FLines.size()); }
    bool Empty() const { return FLines.empty(); }

    TVersionPattern VersionPattern() const { return FVersionPattern; }
    TDateTime VersionAsDateTime() const { return FVersionAsDateTime; }
    int VersionAsNumber() const { return FVersionAsNumber; }
    const std::string& FirstKill() const { return FFirstKill; }
    const std::string& RunApp() const { return FRunApp; }
    void SetRunApp(std::string v) { FRunApp = std::move(v); }
    // True when the file was there and could be read.
    bool Loaded() const { return FLoaded; }

private:
    std::vector<TLine> FLines;
    TVersionPattern FVersionPattern = TVersionPattern::vpByNumber;
    TDateTime FVersionAsDateTime = 0;
    int FVersionAsNumber = 0; // read only with pattern 1, where a missing value counts as 1
    std::string FFirstKill;
    std::string FRunApp;
    bool FLoaded = false;
};

// The first name of the description that could leave the program folder (a "Files" name or
// value, Run1 or FirstKill), or nullopt when every name is safe.
std::optional<std::string> FindUnsafeName(const TDownloadInfo& info);
// The name of the first "Files" line that would be received into, and installed as, the same
// file as an earlier line; nullopt when every line has a file of its own.
std::optional<std::string> FindSharedTarget(const TDownloadInfo& info);
// The path, relative to the program folder, where a "Files" line is received and installed.
std::string InstalledRelativePath(const TDownloadInfo::TLine& line);

} // namespace ovx
