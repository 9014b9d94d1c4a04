#pragma once
// The editor windows' captions in the interface language.
#include "science/ui/EditorHost.h"

#include <QString>

namespace ovx {

// The caption from the window's section of the language file ("<window>.Caption"); the
// built-in Chinese one when the file has none.
QString EditorCaption(const TEditorHost& host, const char* window, const char* builtIn);

} // namespace ovx
