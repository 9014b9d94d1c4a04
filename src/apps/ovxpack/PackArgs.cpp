/*
 * Sorts the words of a command line into positional words, flags and values, using the option
 * names the caller allows. The constructor rejects unknown options at once, while numbers are
 * checked only when a command asks for them through Number. All errors are thrown as
 * std::invalid_argument.
 */
#include "PackArgs.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace ovx {

TPackArgs::TPackArgs(int argc, char** argv, const std::vector<std::string>& valueOptions,
                     const std::vector<std::string>& flagOptions) {
    bool onlyPositional = false;
    for (int i = 0; i < argc; ++i) {
        const std::string word = argv[i];
        // A single dash does not make an option, so "-" and "-5" are positional words.
        if (onlyPositional || word.size() < 2 || word.compare(0, 2, "--") != 0) {
            FPositional.push_back(word);
            continue;
        }
        if (word == "--") {
            onlyPositional = true;
            continue;
        }
        const std::string name = word.substr(2);
        if (std::find(flagOptions.begin(), flagOptions.end(), name) != flagOptions.end()) {
            FFlags[name] = true;
        } else if (std::find(valueOptions.begin(), valueOptions.end(), name) !=
                   valueOptions.end()) {
            if (i + 1 >= argc) throw std::invalid_argument("option " + word + " needs a value");
            // The next word is taken whatever it looks like, even "--json", and a repeated option
            // keeps its last value.
            FValues[name] = argv[++i];
        } else {
            throw std::invalid_argument("unknown option " + word);
        }
    }
}

std::optional<std::string> TPackArgs::Value(const std::string& name) const {
    const auto it = FValues.find(name);
    if (it == FValues.end()) return std::nullopt;
    return it->second;
}

std::optional<long long> TPackArgs::Number(const std::string& name, long long min,
                                           long long max) const {
    const auto text = Value(name);
    if (!text) return std::nullopt;
    long long value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must be used up: "12x" parses as 12 but stops before the end, so it is
    // refused, as are an empty text and "+5".
    if (ec != std::errc() || end != text->data() + text->size() || value < min || value > max)
        throw std::invalid_argument("--" + name + " needs a number from " + std::to_string(min) +
                                    " to " + std::to_string(max) + ", not \"" + *text + "\"");
    return value;
}

} // namespace ovx
