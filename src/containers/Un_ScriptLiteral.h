#pragma once
// Texts handed to scripts the browser runs in pages: always as complete string literals.
#include <string>
#include <string_view>

namespace ovx {

// text as a double-quoted JavaScript string literal: backslashes, quotes, line ends and the
// two other line terminators are escaped, so the literal ends exactly where it was opened.
std::string JsStringLiteral(std::string_view text);

} // namespace ovx
