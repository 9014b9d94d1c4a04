#pragma once
// Puts the formula and graph editors into the browser: messages 1028 and 1029 posted to the
// main window open them with the pending editor data; results go back into the page that
// was active when the editor opened.
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

class QObject;
class QWidget;

namespace ovx {

class TEngineProfiles;
class TBrowserPage;
class TFormulaConverter;
struct TFieldTarget;
class TfrmDraw;
class TfrmFormulaResult;
class TfrmGraphResult;
class TfrmMain;
class TfrmMath;

// Messages the Tools menu posts to the main window: the editors open without a page, and their
// result goes to the clipboard or a file instead.
inline constexpr int kOpenFormulaToolMessage = 1024 + 20;
inline constexpr int kOpenGraphToolMessage = 1024 + 21;

class TEditorWiring {
public:
    // languageName gives the current interface language ("中文" for Chinese).
    TEditorWiring(TfrmMain& window, TEngineProfiles& profiles,
                  std::function<std::string()> languageName);
    ~TEditorWiring();
    TEditorWiring(const TEditorWiring&) = delete;
    TEditorWiring& operator=(const TEditorWiring&) = delete;

    // The open editors (null when none is open).
    TfrmMath* Math() const;
    TfrmDraw* Draw() const;
    // The result windows of the Tools menu's editors (null when none is open).
    TfrmFormulaResult* Formula() const;
    TfrmGraphResult* Graph() const;

private:
    void OpenMath(bool tool);
    void OpenDraw(bool tool);
    void OpenForField(TBrowserPage* page, const TFieldTarget& target, bool graph);
    void InsertFormula(TBrowserPage* page, const TFieldTarget& target, const std::string& latex);
    void ShowFormula(const std::string& latex);
    void ShowGraph(const std::string& result);

    TfrmMain& FWindow;
    TEngineProfiles& FProfiles;
    std::function<std::string()> FLanguageName;
    std::unique_ptr<QObject> FMessageFilter;
    QPointer<TfrmMath> FMath;
    QPointer<TfrmDraw> FDraw;
    QPointer<TfrmFormulaResult> FFormula;
    QPointer<TfrmGraphResult> FGraph;
    QPointer<TFormulaConverter> FFieldConverter; // pictures and MathML for fields
};

} // namespace ovx
