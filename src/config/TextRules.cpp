/*
 * Converts flags between text and bool; both written forms, digits and words, read back to the
 * same value.
 */
#include "config/TextRules.h"

#include "config/ConfigError.h"
#include "platform/CodePage.h"

#include <cstdlib>
#include <string>

namespace ovx {

bool TextToBool(std::string_view text) {
    const std::string t(text);
    if (SameTextAscii(t, "true")) return true;
    if (SameTextAscii(t, "false")) return false;
    // Any number: non-zero is on.
    if (!t.empty() && t.find_first_of(" \t") == std::string::npos) {
        char* end = nullptr;
        // The whole text must be consumed: "0.0" is off, "-1" is on and "2x" throws. strtod skips
        // leading blanks itself, hence the check before it.
        const double value = std::strtod(t.c_str(), &end);
        if (end == t.c_str() + t.size()) return value != 0.0;
    }
    throw TConfigError("'" + t + "' is not a valid boolean value");
}

const char* BoolToFlag(bool value) {
    return value ? "1" : "0";
}
const char* BoolToText(bool value) {
    return value ? "True" : "False";
}

} // namespace ovx
