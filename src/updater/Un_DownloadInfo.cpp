#include "updater/Un_DownloadInfo.h"

#include "platform/ProfileFile.h"
#include "updater/UpdatePaths.h"
#include "updater/UpdateSignature.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>

namespace ovx {
namespace {

// Days from 1899-12-30 to 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;

// Counts days from 1970-01-01 in the Gregorian calendar. Years are taken to start in March, which
// puts the leap day last. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080;
// 584388 + 135080 - 719468 gives 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// The month is checked before it indexes the table. 1900 has no February 29, 2000 has one.
bool ValidDate(int y, int m, int d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

} // namespace

// Uses local time, the fraction being seconds of the day over 86400: local noon on 1970-01-01
// gives 25569.5.
TDateTime NowAsDateTime() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    const int64_t days =
        DaysFromCivil(local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday));
    return double(days) + kUnixEpochDays +
           (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

// Text that doesn't fit as a whole gives nullopt, and a date without a time means midnight.
// "2024-1-5 6:00" gives 45296.25.
std::optional<TDateTime> ParseDateTimeText(std::string_view text) {
    const std::string s(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, used = 0;
    char sep1 = 0, sep2 = 0;
    // The %n conversion stores the characters consumed but isn't counted in the result, hence 5
    // for six conversions.
    if (std::sscanf(s.c_str(), " %4d%c%2d%c%2d%n", &y, &sep1, &mo, &sep2, &d, &used) != 5)
        return std::nullopt;
    // Both separators must be the same, so "2024-1/5" is refused.
    if (sep1 != sep2 || (sep1 != '-' && sep1 != '/' && sep1 != '.')) return std::nullopt;
    if (!ValidDate(y, mo, d)) return std::nullopt;
    std::string rest = s.substr(size_t(used));
    const size_t first = rest.find_first_not_of(' ');
    rest = first == std::string::npos ? std::string() : rest.substr(first);
    if (!rest.empty()) {
        int n = 0, tail = 0;
        n = std::sscanf(rest.c_str(), "%2d:%2d:%2d%n", &h, &mi, &sec, &tail);
        if (n != 3) {
            sec = 0;
            // The shorter form is tried from the start of the time. For "12:30:xx" it matches
            // "12:30", and the leftover ":xx" is then refused by the test on tail.
            if (std::sscanf(rest.c_str(), "%2d:%2d%n", &h, &mi, &tail) != 2) return std::nullopt;
        }
        if (rest.find_first_not_of(' ', size_t(tail)) != std::string::npos) return std::nullopt;
        // The negative tests are needed because %2d also accepts a sign.
        if (h > 23 || mi > 59 || sec > 59 || h < 0 || mi < 0 || sec < 0) return std::nullopt;
    }
    return double(DaysFromCivil(y, unsigned(mo), unsigned(d))) + kUnixEpochDays +
           (h * 3600 + mi * 60 + sec) / 86400.0;
}

TDownloadInfo::TDownloadInfo(const std::string& UpdateInfoFile, bool deleteAfterRead,
                             TDescriptionSeal* Seal) {
    const size_t b = UpdateInfoFile.find_first_not_of(" \t");
    std::error_code ec;
    if (b == std::string::npos || !std::filesystem::is_regular_file(UpdateInfoFile, ec)) {
        // Without a file the seal is still filled in, from the path, so the caller gets a result;
        // the other fields keep their defaults and Loaded() stays false.
        if (Seal) *Seal = ReadDescriptionSeal(UpdateInfoFile);
        return;
    }
    const TProfileFile ini = TProfileFile::Snapshot(UpdateInfoFile);
    if (Seal) *Seal = ReadDescriptionSeal(ini);
    FLoaded = true;
    const int64_t pattern = ini.ReadInteger("Config", "Pattern", 1);
    FFirstKill = ini.ReadString("Config", "FirstKill");
    FRunApp = ini.ReadString("Run", "Run1");
    if (pattern == 0) {
        FVersionPattern = TVersionPattern::vpByDateTime;
        // A missing or unreadable date becomes 0, the start of the day scale, which lies before
        // any later date it is compared with.
        FVersionAsDateTime = ParseDateTimeText(ini.ReadString("Config", "Version")).value_or(0);
    } else if (pattern == 1) {
        FVersionPattern = TVersionPattern::vpByNumber;
        FVersionAsNumber = int(ini.ReadInteger("Config", "Version", 1));
    }
    // Any other pattern leaves the version unread.
    FLines = ini.ReadSectionValues("Files");
    // Removal comes after the last value is taken from the snapshot. A failure lands in ec and is
    // not reported.
    if (deleteAfterRead) std::filesystem::remove(UpdateInfoFile, ec);
}

std::optional<std::string> FindUnsafeName(const TDownloadInfo& info) {
    for (const auto& [name, value] : info.Lines()) {
        if (!IsSafeRelativeName(name)) return name;
        if (!IsSafeRelativeName(value)) return value;
        // The staging folder and the updater's own names in it are no place for a file.
        const std::string rel = InstalledRelativePath({name, value});
        const std::string first = rel.substr(0, rel.find('/'));
        if (first == "Update" || first.rfind(".ovx-", 0) == 0) return name;
    }
    if (!info.RunApp().empty() && !IsSafeRelativeName(info.RunApp())) return info.RunApp();
    if (!info.FirstKill().empty() && !IsSafeRelativeName(info.FirstKill())) return info.FirstKill();
    return std::nullopt;
}

std::string InstalledRelativePath(const TDownloadInfo::TLine& line) {
    // The folder comes from the name, the file name from the server's name.
    return FolderOf(ToLocalRelative(line.first)) + LastPathComponent(line.second);
}

// Lines with different names can still collide: "a/x=one.bin" and "a/y=one.bin" both end up as
// one.bin in folder a, and the second line's name is returned.
std::optional<std::string> FindSharedTarget(const TDownloadInfo& info) {
    std::set<std::string> seen;
    for (const auto& line : info.Lines())
        if (!seen.insert(InstalledRelativePath(line)).second) return line.first;
    return std::nullopt;
}

} // namespace ovx
