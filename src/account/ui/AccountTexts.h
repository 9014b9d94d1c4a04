#pragma once
// Interface texts the account windows take from the language's message list.
#include <QString>
#include <functional>

namespace ovx {

// Key -> text; an unknown key gives an empty text.
using TTextLookup = std::function<QString(const char* key)>;

// The current language's text; the Chinese texts while no language file is applied.
QString DefaultAccountText(const char* key);

} // namespace ovx
