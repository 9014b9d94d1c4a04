#pragma once
// The registry store: per hive, a tree of keys (paths compared without letter case) holding
// typed values, kept as a file in the user's config folder ($XDG_CONFIG_HOME/Orbivex/).
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ovx {

enum class THive { HKCU, HKLM, HKCR };

// REG_SZ as text, REG_DWORD as number.
using TRegValue = std::variant<std::string, uint32_t>;

// One change to a key's values: Value to store under Name, or none to delete Name.
struct TRegChange {
    std::string Name;
    std::optional<TRegValue> Value;
};

class TRegistry {
public:
    explicit TRegistry(THive hive);

    std::string FileName() const;
    bool KeyExists(std::string_view key) const;
    std::optional<TRegValue> ReadValue(std::string_view key, std::string_view name) const;
    // Empty when missing; a value of another type is reported through `wrongType`.
    std::optional<std::string> ReadString(std::string_view key, std::string_view name,
                                          bool* wrongType = nullptr) const;
    std::optional<uint32_t> ReadDword(std::string_view key, std::string_view name) const;
    std::vector<std::string> ValueNames(std::string_view key) const;
    // Several values of one key with one read of the hive file (none where missing).
    std::vector<std::optional<TRegValue>> ReadValues(std::string_view key,
                                                     const std::vector<std::string>& names) const;

    // Writes create the key path; false when the hive file cannot be written.
    bool WriteString(std::string_view key, std::string_view name, std::string_view value);
    bool WriteDword(std::string_view key, std::string_view name, uint32_t value);
    bool DeleteValue(std::string_view key, std::string_view name);
    bool DeleteKey(std::string_view key);
    // Applies the changes in order with one read and (when anything changed) one write of the
    // hive file.
    bool WriteValues(std::string_view key, const std::vector<TRegChange>& changes);

private:
    THive FHive;
};

// "Software\Microsoft\..." and "software/microsoft/..." name the same key.
std::string NormaliseRegistryKey(std::string_view key);

} // namespace ovx
