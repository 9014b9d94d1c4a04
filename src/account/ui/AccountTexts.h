#pragma once
// Interface texts the account windows take from the language's message list.
#include <QString>
#include <functional>

namespace ovx {

// Key -> text; an unknown key gives an empty text.
using TTextLookup = std::function<QString(const char* key)>;

// The texts used when no language file is loaded (sLoginCaption, sUserIDError, sError).
QString DefaultAccountText(const char* key);

} // namespace ovx
