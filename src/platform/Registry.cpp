/*
 * Keeps registry keys and values in one JSON file per hive. Every operation loads that file anew,
 * and the changing ones write it back whole; a TRegistry object remembers nothing but its hive.
 * Keys lie in one flat object under their full normalised path, so a subkey is recognised only by
 * its prefix. The single-value reads go through ReadValues, and WriteString, WriteDword and
 * DeleteValue go through WriteValues, which keeps lookup and storage rules in one place each.
 */
#include "platform/Registry.h"

#include "platform/CodePage.h"
#include "platform/Paths.h"

#include <nlohmann/json.hpp>

namespace ovx {
namespace {

using json = nlohmann::json;

// The text becomes part of the hive's file name, so changing it would detach the values already
// stored.
const char* HiveName(THive hive) {
    switch (hive) {
    case THive::HKCU:
        return "HKCU";
    case THive::HKLM:
        return "HKLM";
    case THive::HKCR:
        return "HKCR";
    }
    return "HKCU";
}

// File layout: { "<normalised key>": { "name": "<shown key>", "values": { "<lower name>":
// { "name": "...", "type": "sz"|"dword", "data": ... } } } }
json LoadHive(const std::string& fileName) {
    std::string text;
    if (!ReadWholeFile(fileName, text) || text.empty()) return json::object();
    // With exceptions switched off, broken JSON gives a discarded value, which is not an object
    // and so ends as an empty hive.
    json doc = json::parse(text, nullptr, false);
    return doc.is_object() ? doc : json::object();
}

// An entry counts only when its type and the kind of its data agree; an unknown type, or a "dword"
// with negative or text data, reads as missing.
std::optional<TRegValue> ToValue(const json& v) {
    if (!v.is_object()) return std::nullopt;
    const std::string type = v.value("type", "");
    if (type == "sz" && v.contains("data") && v["data"].is_string())
        return TRegValue(v["data"].get<std::string>());
    if (type == "dword" && v.contains("data") && v["data"].is_number_unsigned())
        return TRegValue(v["data"].get<uint32_t>());
    return std::nullopt;
}

} // namespace

// Both kinds of slash are unified before the ends are trimmed, so "/Software/Test/" becomes
// "software\test". Every lookup and every stored path must pass through here, or they would not
// meet.
std::string NormaliseRegistryKey(std::string_view key) {
    std::string out;
    for (char c : key)
        out.push_back(c == '/' ? '\\' : c);
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    while (!out.empty() && out.front() == '\\')
        out.erase(out.begin());
    return LowerAscii(out);
}

TRegistry::TRegistry(THive hive) : FHive(hive) {}

// Asking for the name also creates the config folder, even when the caller only reads.
std::string TRegistry::FileName() const {
    return UserConfigDir() + "registry-" + HiveName(FHive) + ".json";
}

bool TRegistry::KeyExists(std::string_view key) const {
    const json doc = LoadHive(FileName());
    const std::string wanted = NormaliseRegistryKey(key);
    // A parent exists through its subkeys: a stored "software\a\b" makes "software\a" exist. The
    // added backslash keeps "software\ab" from counting as a subkey of "software\a".
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() == wanted || it.key().rfind(wanted + "\\", 0) == 0) return true;
    return false;
}

std::optional<TRegValue> TRegistry::ReadValue(std::string_view key, std::string_view name) const {
    // One name gives exactly one slot, so front() has an element even when the value is missing.
    return ReadValues(key, {std::string(name)}).front();
}

std::vector<std::optional<TRegValue>>
TRegistry::ReadValues(std::string_view key, const std::vector<std::string>& names) const {
    // Slot i belongs to names[i] and stays empty when the key, the value or a usable type is
    // missing.
    std::vector<std::optional<TRegValue>> found(names.size());
    const json doc = LoadHive(FileName());
    const auto k = doc.find(NormaliseRegistryKey(key));
    // The check must come before the [] below, which on a constant json object requires the member
    // to exist.
    if (k == doc.end() || !k->contains("values")) return found;
    const json& values = (*k)["values"];
    for (size_t i = 0; i < names.size(); ++i) {
        const auto v = values.find(LowerAscii(names[i]));
        if (v != values.end()) found[i] = ToValue(*v);
    }
    return found;
}

std::optional<std::string> TRegistry::ReadString(std::string_view key, std::string_view name,
                                                 bool* wrongType) const {
    // Cleared first, so a missing value reports false and only a stored number sets it to true.
    if (wrongType) *wrongType = false;
    auto value = ReadValue(key, name);
    if (!value) return std::nullopt;
    if (auto* text = std::get_if<std::string>(&*value)) return *text;
    if (wrongType) *wrongType = true;
    return std::nullopt;
}

std::optional<uint32_t> TRegistry::ReadDword(std::string_view key, std::string_view name) const {
    auto value = ReadValue(key, name);
    if (!value) return std::nullopt;
    if (auto* number = std::get_if<uint32_t>(&*value)) return *number;
    return std::nullopt;
}

std::vector<std::string> TRegistry::ValueNames(std::string_view key) const {
    std::vector<std::string> names;
    const json doc = LoadHive(FileName());
    const auto k = doc.find(NormaliseRegistryKey(key));
    if (k == doc.end() || !k->contains("values")) return names;
    // Gives the names as they were last written, in the order of their lower-case forms, because
    // the json object sorts its members.
    for (const auto& v : (*k)["values"])
        names.push_back(v.value("name", ""));
    return names;
}

// Applies the changes one after another to the loaded document, so for a repeated name the last
// one wins. Deleting the last value leaves the key in place with no values, and KeyExists still
// finds it.
bool TRegistry::WriteValues(std::string_view key, const std::vector<TRegChange>& changes) {
    json doc = LoadHive(FileName());
    const std::string path = NormaliseRegistryKey(key);
    bool changed = false;
    for (const TRegChange& c : changes) {
        if (!c.Value) {
            // Deleting from a key that is not there creates nothing.
            const auto k = doc.find(path);
            if (k == doc.end() || !k->contains("values")) continue;
            (*k)["values"].erase(LowerAscii(c.Name));
            changed = true;
            continue;
        }
        // [] adds a missing key as null, which the next line turns into an object.
        json& k = doc[path];
        if (!k.is_object()) k = json::object();
        // The key keeps the spelling of its first write, whereas a value takes the spelling of its
        // latest one.
        if (!k.contains("name")) k["name"] = std::string(key);
        json entry = {{"name", c.Name}};
        if (auto* text = std::get_if<std::string>(&*c.Value)) {
            entry["type"] = "sz";
            entry["data"] = *text;
        } else {
            entry["type"] = "dword";
            entry["data"] = std::get<uint32_t>(*c.Value);
        }
        k["values"][LowerAscii(c.Name)] = entry;
        changed = true;
    }
    // When no change applied, the file is left untouched and the call succeeds.
    return !changed || WriteFileAtomic(FileName(), doc.dump(1));
}

bool TRegistry::WriteString(std::string_view key, std::string_view name, std::string_view value) {
    return WriteValues(key, {{std::string(name), TRegValue(std::string(value))}});
}

bool TRegistry::WriteDword(std::string_view key, std::string_view name, uint32_t value) {
    return WriteValues(key, {{std::string(name), TRegValue(value)}});
}

bool TRegistry::DeleteValue(std::string_view key, std::string_view name) {
    return WriteValues(key, {{std::string(name), std::nullopt}});
}

// Removes the key with all its subkeys, using the same prefix test as KeyExists. The file is
// written even if nothing matched.
bool TRegistry::DeleteKey(std::string_view key) {
    json doc = LoadHive(FileName());
    const std::string wanted = NormaliseRegistryKey(key);
    for (auto it = doc.begin(); it != doc.end();) {
        if (it.key() == wanted || it.key().rfind(wanted + "\\", 0) == 0)
            it = doc.erase(it);
        else
            ++it;
    }
    return WriteFileAtomic(FileName(), doc.dump(1));
}

} // namespace ovx
