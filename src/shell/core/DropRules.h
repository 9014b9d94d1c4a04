#pragma once
// What a text dropped onto the main window opens. Plain C++.
#include <optional>
#include <string>
#include <string_view>

namespace ovx {

// The address a dropped text opens, or nothing: texts with characters outside the Basic
// Multilingual Plane are ignored; a text is taken when it starts (letter case ignored) with
// "http://", "https://", "file://", "ftp://" or "www.", or contains a "."; "www." texts get
// "http://" in front, others are used unchanged.
std::optional<std::string> DroppedTextAddress(std::string_view utf8Text);

} // namespace ovx
