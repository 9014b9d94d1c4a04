#pragma once
// Schemes both engines load themselves; an address of any other scheme belongs to a desktop
// program, which a page may start only after the user confirmed it.
#include <QString>

namespace ovx {

bool IsEngineScheme(const QString& scheme);

} // namespace ovx
