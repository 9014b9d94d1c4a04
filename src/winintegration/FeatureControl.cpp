/*
 * Looks up the number for a feature and argument pair and stores it under the program's file name
 * in one of two registry branches. The branches are tried in order, and the first that has the
 * feature key but no value for the program is written.
 */
#include "winintegration/FeatureControl.h"

#include "platform/Registry.h"

#include <cstdint>

namespace ovx {
namespace {

constexpr std::string_view kBranches[] = {
    "\\SOFTWARE\\Wow6432Node\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\",
    "\\Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\",
};

} // namespace

std::optional<uint32_t> FeatureControlValue(std::string_view feature, std::string_view argument) {
    struct TRow {
        std::string_view Feature, Argument;
        uint32_t Value;
    };
    static constexpr TRow kTable[] = {
        {"FEATURE_BROWSER_EMULATION", "IE8", 8888},
        {"FEATURE_BROWSER_EMULATION", "IE9", 9999},
        {"FEATURE_SCRIPTURL_MITIGATION", "1", 1},
        {"FEATURE_SCRIPTURL_MITIGATION", "IE9", 0},
    };
    for (const TRow& row : kTable)
        if (row.Feature == feature && row.Argument == argument) return row.Value;
    return std::nullopt;
}

bool WriteFeatureControl(TRegistry& hklm, std::string_view feature, std::string_view argument) {
    const auto value = FeatureControlValue(feature, argument);
    // An unknown pair is not a failure: nothing is written and the caller sees success.
    if (!value) return true;
    for (std::string_view branch : kBranches) {
        const std::string key = std::string(branch) + std::string(feature);
        // A value found in the first branch does not end the search, so a later call can still
        // fill the second.
        if (!hklm.KeyExists(key) || hklm.ReadValue(key, kProgramFileName)) continue;
        return hklm.WriteDword(key, kProgramFileName, *value);
    }
    return true;
}

bool WriteStartupFeatureControls(TRegistry& hklm) {
    // Both calls run before the results are joined; a direct && would skip the second after a
    // failed first.
    const bool mitigation = WriteFeatureControl(hklm, "FEATURE_SCRIPTURL_MITIGATION", "1");
    const bool emulation = WriteFeatureControl(hklm, "FEATURE_BROWSER_EMULATION", "IE8");
    return mitigation && emulation;
}

} // namespace ovx
