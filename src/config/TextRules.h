#pragma once
#include <string_view>

namespace ovx {

// "0" and "False" are off; "1", "True" and any other number are on (letter case ignored);
// any other text throws TConfigError.
bool TextToBool(std::string_view text);
const char* BoolToFlag(bool value); // "1" or "0"
const char* BoolToText(bool value); // "True" or "False"

} // namespace ovx
