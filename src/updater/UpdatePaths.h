#pragma once
// Names in an update description are paths relative to the program folder, written with "\"
// or "/". Anything that could leave the program folder is refused before it is used.
#include <string>
#include <string_view>

namespace ovx {

// False for an empty name, an absolute name ("/x", "\x", "C:x", "\\server\x") and a name with
// a ".." component, whichever separator it uses.
bool IsSafeRelativeName(std::string_view name);
// The name with "\" turned into "/" and empty or "." components dropped.
std::string ToLocalRelative(std::string_view name);
// Part after the last "\" or "/".
std::string LastPathComponent(std::string_view name);
// Folder part of a local relative path with its trailing "/", or "" for a bare name.
std::string FolderOf(std::string_view localRelative);

} // namespace ovx
