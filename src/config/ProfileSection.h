#pragma once
// One section of a profile file, read once: for loaders that take many keys of one section,
// where each TProfileFile read would parse the whole file again.
#include "config/TextRules.h"
#include "platform/CodePage.h"
#include "platform/ProfileFile.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovx {

// Lookups follow the profile rules: letter case ignored, the first key wins.
class TProfileSection {
public:
    TProfileSection(const TProfileFile& ini, std::string_view section)
        : FValues(ini.ReadSectionValues(section)) {}
    std::string String(std::string_view key, std::string_view defaultValue = {}) const {
        const std::string* value = Find(key);
        return value ? *value : std::string(defaultValue);
    }
    int64_t Integer(std::string_view key, int64_t defaultValue) const {
        const std::string* value = Find(key);
        return value ? ParseIntegerText(*value).value_or(defaultValue) : defaultValue;
    }
    bool TextFlag(std::string_view key, const char* defaultText) const {
        return TextToBool(String(key, defaultText));
    }
    bool NumberFlag(std::string_view key, bool defaultValue) const {
        return Integer(key, defaultValue ? 1 : 0) != 0;
    }

private:
    const std::string* Find(std::string_view key) const {
        for (const auto& [name, value] : FValues)
            if (SameText(name, key)) return &value;
        return nullptr;
    }
    std::vector<std::pair<std::string, std::string>> FValues;
};

} // namespace ovx
