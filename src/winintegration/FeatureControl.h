#pragma once
// Feature-control values that told the old embedded engine which browser version to behave
// like. They are kept in the registry store as the program always wrote them; the engines of
// this program do not read them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovx {

class TRegistry;

inline constexpr char kProgramFileName[] = "Orbivex.exe";

// The number written for a feature and argument, or none for a pair the table does not have.
std::optional<uint32_t> FeatureControlValue(std::string_view feature, std::string_view argument);

// Writes the value under the first feature key (the 64-bit branch first) that exists and has
// no value for the program yet; an existing value is never changed and a missing key is never
// created. Returns false when a write failed.
bool WriteFeatureControl(TRegistry& hklm, std::string_view feature, std::string_view argument);

// The two values written at start-up.
bool WriteStartupFeatureControls(TRegistry& hklm);

} // namespace ovx
