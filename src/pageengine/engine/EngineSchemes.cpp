/*
 * Sorts URL schemes into those listed here and all others, by an exact lookup in a fixed list.
 */
#include "pageengine/engine/EngineSchemes.h"

#include <QStringList>

namespace ovx {

bool IsEngineScheme(const QString& scheme) {
    static const QStringList kKnown{
        "http",       "https", "file",        "ftp",        "about",  "data",         "blob",
        "javascript", "local", "view-source", "qrc",        "chrome", "devtools",     "res",
        "ovx-about",  "ws",    "wss",         "filesystem", "",       "chrome-error", "ovx-paper"};
    // The list is lower case, so "HTTP" must be folded to "http" first.
    return kKnown.contains(scheme.toLower());
}

} // namespace ovx
