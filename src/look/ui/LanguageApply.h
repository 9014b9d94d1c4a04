#pragma once
// Applying a language file to a window: its caption and font, then the texts of its named
// controls in creation order (object names are the keys), then the message list.
#include "look/LanguageFile.h"

#include <QWidget>

namespace ovx {

void ApplyLanguage(QWidget* window, const TLanguageFile& file);
// Opens program folder + "Language/" + language + ".ini" first (a missing file: texts stay,
// font "宋体", empty message list).
void ApplyLanguage(QWidget* window, const std::string& programDir, const std::string& language);

} // namespace ovx
