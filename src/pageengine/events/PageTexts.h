#pragma once
// Interface texts of the page engine: the language file's text for a key when it has one,
// otherwise the built-in Chinese text.
#include <QString>

namespace ovx {

QString PageText(const char* key, const char* fallback);

} // namespace ovx
