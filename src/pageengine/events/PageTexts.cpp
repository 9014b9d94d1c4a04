/*
 * Looks a text up by key and uses the fallback when it is empty.
 */
#include "pageengine/events/PageTexts.h"

#include "look/MessageList.h"

namespace ovx {

QString PageText(const char* key, const char* fallback) {
    const std::string text = Msg(key);
    return QString::fromStdString(text.empty() ? std::string(fallback) : text);
}

} // namespace ovx
