/*
 * Looks a window's caption up in the language file and falls back to the built-in text when no
 * language is set or the entry is missing.
 */
#include "science/ui/EditorCaption.h"

#include "look/LanguageFile.h"

namespace ovx {

QString EditorCaption(const TEditorHost& host, const char* window, const char* builtIn) {
    const std::string language = host.LanguageName ? host.LanguageName() : std::string();
    if (!language.empty()) {
        const TLanguageFile file = TLanguageFile::ForLanguage(host.ProgramDir, language);
        if (auto caption = file.Find(window, std::string(window) + ".Caption"))
            return QString::fromStdString(*caption);
    }
    return QString::fromUtf8(builtIn);
}

} // namespace ovx
