#pragma once
// Qt's own windows (file, print and colour dialogs, standard buttons, edit menus) speak the
// interface language: Qt's translations for it are loaded and swapped on every switch.
#include <string>

namespace ovx {

// Qt's locale name for a language of the language menu ("中文" → "zh_CN"); empty for English,
// which Qt's texts are written in.
std::string QtLocaleForLanguage(const std::string& language);

// Replaces the Qt translations in use by those of the language (none for English).
void ApplyQtTranslations(const std::string& language);

} // namespace ovx
