#pragma once
// What the editor windows take from the main window.
#include <functional>
#include <string>

class QWebEngineProfile;
class QWidget;

namespace ovx {

struct TEditorHost {
    QWebEngineProfile* Profile = nullptr; // the compatibility engine's profile
    std::string ProgramDir;               // with a trailing '/'
    std::string TempDir;                  // the program's temporary folder, with '/'
    QWidget* MainWindow = nullptr;        // the formula editor is centred on it
    std::function<std::string()> PendingEditorData;
    std::function<std::string()> LanguageName; // interface language, "中文" for Chinese
    // Hands a result to the opening page (InsertMath or InsertDraw).
    std::function<void(const std::string&)> Insert;
    // The graph editor's result also carries the drawing as SVG (for the Tools menu only).
    bool WantSvg = false;
};

} // namespace ovx
