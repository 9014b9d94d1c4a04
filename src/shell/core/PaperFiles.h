#pragma once
// Which local files are papers: ".stp" answer files open in the answer page, ".sep" and
// ".spd" paper containers in the paper viewer. Plain C++.
#include <optional>
#include <string>
#include <string_view>

namespace ovx {

enum class TPaperFileKind { None, Answer, Paper };

// By the extension, letter case ignored.
TPaperFileKind PaperFileKindOf(std::string_view path);

// The local paper file a command-line argument or a dropped address names, when its extension
// is a paper's: an absolute path or a "file://" address (a missing file too, so its view can
// say so), or a path relative to workingDir that names an existing file. nullopt for anything
// else, web addresses included.
std::optional<std::string> PaperFileOfArgument(std::string_view argument,
                                               std::string_view workingDir);

} // namespace ovx
