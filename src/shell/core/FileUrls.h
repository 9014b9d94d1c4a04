#pragma once
// Local paths of "file:" addresses. Plain C++.
#include <optional>
#include <string>
#include <string_view>

namespace ovx {

// "file:///a/b%20c.sep" or "file://localhost/a/b.sep" -> "/a/b c.sep" (percent escapes
// decoded, query and fragment dropped); nothing for other schemes and other hosts.
std::optional<std::string> LocalPathOfFileUrl(std::string_view url);

} // namespace ovx
