#include "shell/core/DropRules.h"

#include "platform/CodePage.h"

namespace ovx {

std::optional<std::string> DroppedTextAddress(std::string_view text) {
    // A four-byte UTF-8 sequence is a character outside the Basic Multilingual Plane.
    for (unsigned char c : text)
        if (c >= 0xF0) return std::nullopt;
    const std::string lower = LowerAscii(text.substr(0, 8));
    auto starts = [&](std::string_view p) { return lower.rfind(p, 0) == 0; };
    const bool known = starts("http://") || starts("https://") || starts("file://") ||
                       starts("ftp://") || starts("www.");
    if (!known && text.find('.') == std::string_view::npos) return std::nullopt;
    if (starts("www.")) return "http://" + std::string(text);
    return std::string(text);
}

} // namespace ovx
