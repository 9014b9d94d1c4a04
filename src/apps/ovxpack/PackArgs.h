#pragma once
// Command line of ovxpack: positional words and --options, checked per command.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ovx {

class TPackArgs {
public:
    // Splits argv; options listed in valueOptions take the next word as their value.
    // Throws std::invalid_argument on an unknown option or a missing value.
    TPackArgs(int argc, char** argv, const std::vector<std::string>& valueOptions,
              const std::vector<std::string>& flagOptions);

    const std::vector<std::string>& Positional() const { return FPositional; }
    bool Flag(const std::string& name) const { return FFlags.count(name) != 0; }
    std::optional<std::string> Value(const std::string& name) const;
    // The value as a number; throws std::invalid_argument when it is not one.
    std::optional<long long> Number(const std::string& name, long long min, long long max) const;

private:
    std::vector<std::string> FPositional;
    std::map<std::string, std::string> FValues;
    std::map<std::string, bool> FFlags;
};

} // namespace ovx
