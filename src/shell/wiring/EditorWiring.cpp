/*
 * Opens the formula and graph editors and routes what they produce. Requests arrive three ways: a
 * window message on behalf of a page, a window message from the Tools menu, or the browser's
 * callback for an editable field. Each way fills a TEditorHost whose Insert callback decides where
 * the result goes: into the asking page, a result window or the field. All three share FMath and
 * FDraw, and a request is dropped while either is set. The host is moved into the editor, so its
 * callbacks must be set before the editor is constructed.
 */
#include "shell/wiring/EditorWiring.h"

#include "config/ProfileSection.h"
#include "look/ui/WindowMessage.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/engine/EngineRuntime.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "platform/TickCount.h"
#include "science/ui/EditorResult.h"
#include "science/ui/FormulaConverter.h"
#include "science/ui/frmDraw.h"
#include "science/ui/frmFormulaResult.h"
#include "science/ui/frmGraphResult.h"
#include "science/ui/frmMath.h"
#include "shell/core/ShellTexts.h"
#include "shell/windows/frmMain.h"

#include <QBuffer>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace ovx {
namespace {

// 1028 and 1029 come with a page's pending data; the Tools menu's own messages are 1044 and 1045.
constexpr int WM_OPENMATH = 1024 + 4;
constexpr int WM_OPENDRAW = 1024 + 5;

class TEditorMessageFilter : public QObject {
public:
    TEditorMessageFilter(std::function<void(bool)> openMath, std::function<void(bool)> openDraw)
        : FOpenMath(std::move(openMath)), FOpenDraw(std::move(openDraw)) {}
    // Returning true consumes the four editor messages; other events go on to the window. The bool
    // handed over is true for the Tools menu, which selects the path without a page.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (TWindowMessageEvent::MessageOf(event)) {
        case WM_OPENMATH:
            FOpenMath(false);
            return true;
        case WM_OPENDRAW:
            FOpenDraw(false);
            return true;
        case kOpenFormulaToolMessage:
            FOpenMath(true);
            return true;
        case kOpenGraphToolMessage:
            FOpenDraw(true);
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    std::function<void(bool)> FOpenMath, FOpenDraw;
};

} // namespace

TEditorWiring::TEditorWiring(TfrmMain& window, TEngineProfiles& profiles,
                             std::function<std::string()> languageName)
    : FWindow(window), FProfiles(profiles), FLanguageName(std::move(languageName)) {
    FMessageFilter = std::make_unique<TEditorMessageFilter>([this](bool tool) { OpenMath(tool); },
                                                            [this](bool tool) { OpenDraw(tool); });
    FWindow.installEventFilter(FMessageFilter.get());
    // On unless the setting is present and 0.
    FWindow.MyBrowser1->DrawMathML =
        TProfileSection(FWindow.Config().Ini(), "Setting").Integer("DrawMathML", 1) != 0;
    FWindow.MyBrowser1->OnInsertIntoField = [this](TBrowserPage* page, const TFieldTarget& target,
                                                   bool graph) {
        OpenForField(page, target, graph);
    };
}

// The guarded pointers are null for windows that are already gone, and deleting null does nothing.
TEditorWiring::~TEditorWiring() {
    // The editors' pages must go before the engine profile they use.
    delete FMath.data();
    delete FDraw.data();
    delete FFormula.data();
    delete FGraph.data();
}

namespace {

TEditorHost HostFor(TfrmMain& window, TEngineProfiles& profiles,
                    const std::function<std::string()>& languageName) {
    TEditorHost host;
    host.Profile = profiles.IE();
    host.ProgramDir = window.Folders().ProgramDir;
    host.TempDir = window.Folders().TempDir;
    host.MainWindow = &window;
    // The editor keeps the data it opened with; a later command cannot swap it.
    host.PendingEditorData = [data = window.PendingEditorData] { return data; };
    host.LanguageName = languageName;
    return host;
}

// The page that asked for the editor, else (a menu command) the active page.
TEditorOrigin OriginFor(TfrmMain& window) {
    // Taking the pending origin also clears it, so that a later menu command falls back to the
    // active page instead of reusing an old one.
    TEditorOrigin origin = window.PendingEditorOrigin;
    window.PendingEditorOrigin = {};
    return origin.Page ? origin : EditorOriginOf(window.MyBrowser1);
}

// An editor's closing counts for the asking page's flood guard, like a closed dialog.
void CountClose(QWidget* editor, const TEditorOrigin& origin) {
    // The page can be gone before the editor is, so it is tested when the signal arrives.
    QObject::connect(editor, &QObject::destroyed, [page = origin.Page] {
        if (page) page->WindowFlood().Closed(GetTickCount(), false);
    });
}

} // namespace

TfrmMath* TEditorWiring::Math() const {
    return FMath.data();
}

TfrmDraw* TEditorWiring::Draw() const {
    return FDraw.data();
}

void TEditorWiring::OpenMath(bool tool) {
    // One editor at a time; a request while one is open is dropped.
    if (FMath || FDraw) {
        // The dropped request's origin goes with it, or the next menu command would send its
        // result to that page. A tool request has no origin to clear.
        if (!tool) FWindow.PendingEditorOrigin = {};
        return;
    }
    TEditorHost host = HostFor(FWindow, FProfiles, FLanguageName);
    if (tool) {
        // No page takes part: the editor starts empty and its result stays with the user.
        host.PendingEditorData = [] { return std::string(); };
        host.Insert = [this](const std::string& result) { ShowFormula(result); };
        FMath = new TfrmMath(std::move(host));
    } else {
        const TEditorOrigin origin = OriginFor(FWindow);
        // The origin is captured by value: the result returns to the page that asked, even if
        // another page is active by then.
        host.Insert = [origin](const std::string& result) { InsertMath(origin, result); };
        FMath = new TfrmMath(std::move(host));
        CountClose(FMath, origin);
    }
    FMath->show();
}

void TEditorWiring::OpenDraw(bool tool) {
    // One editor at a time; a request while one is open is dropped.
    if (FMath || FDraw) {
        if (!tool) FWindow.PendingEditorOrigin = {};
        return;
    }
    TEditorHost host = HostFor(FWindow, FProfiles, FLanguageName);
    if (tool) {
        host.PendingEditorData = [] { return std::string(); };
        host.Insert = [this](const std::string& result) { ShowGraph(result); };
        // Requested only here; graphs for a page or a field leave it unset.
        host.WantSvg = true;
        FDraw = new TfrmDraw(std::move(host));
    } else {
        const TEditorOrigin origin = OriginFor(FWindow);
        host.Insert = [origin](const std::string& result) { InsertDraw(origin, result); };
        FDraw = new TfrmDraw(std::move(host));
        CountClose(FDraw, origin);
    }
    FDraw->show();
}

namespace {

// An invalid size, such as a default QSize, means the picture's own pixel size. The four values go
// through one arg call, so a "%1" inside the alternative text (a LaTeX formula may hold a percent
// sign) is not taken for a placeholder. Escaping keeps quotes in it from ending the attribute.
QString PictureHtml(const QImage& picture, QSize shown, const QString& alternative) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    if (!shown.isValid()) shown = picture.size();
    return QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%3\" "
                          "alt=\"%4\">")
        .arg(QString::fromLatin1(png.toBase64()), QString::number(shown.width()),
             QString::number(shown.height()), alternative.toHtmlEscaped());
}

// The options dialog keeps these in the window's Config.ini.
int FormulaSetting(TfrmMain& window, const char* key) {
    // A missing key reads as 0.
    return int(TProfileSection(window.Config().Ini(), "Setting").Integer(key, 0));
}

} // namespace

// The field is already known here, so the window's pending data and origin are neither read nor
// cleared. Both branches hold the page through a guarded pointer, because it can close while the
// editor is open.
void TEditorWiring::OpenForField(TBrowserPage* page, const TFieldTarget& target, bool graph) {
    if (FMath || FDraw || !page) return;
    TEditorHost host = HostFor(FWindow, FProfiles, FLanguageName);
    QPointer<TBrowserPage> into(page);
    if (graph) {
        host.PendingEditorData = [] { return std::string(); };
        host.Insert = [into, target](const std::string& result) {
            // With exceptions turned off, bad JSON gives a discarded value, which is not an object
            // and so ends in the return below.
            const auto json = nlohmann::json::parse(result, nullptr, false);
            if (!into || !json.is_object() || !json.contains("png") || !json["png"].is_string())
                return;
            const QImage picture = QImage::fromData(
                QByteArray::fromBase64(QByteArray::fromStdString(json["png"].get<std::string>())),
                "PNG");
            // Data that does not decode as PNG leaves the field untouched.
            if (picture.isNull()) return;
            into->InsertIntoField(
                target, PictureHtml(picture, {}, QString::fromStdString(ShellMessage("sGraphAlt"))),
                true);
        };
        FDraw = new TfrmDraw(std::move(host));
        FDraw->show();
        return;
    }
    // Starts the editor with the formula at the caret, copied because the target reference need
    // not outlive this call.
    host.PendingEditorData = [latex = target.LatexAtCaret.toStdString()] { return latex; };
    host.Insert = [this, into, target](const std::string& latex) {
        InsertFormula(into, target, latex);
    };
    FMath = new TfrmMath(std::move(host));
    FMath->show();
}

// A plain field gets the LaTeX text between delimiters, at once. A rich field gets MathML or a
// picture, which arrives later through the converter's callback. An empty formula changes nothing.
void TEditorWiring::InsertFormula(TBrowserPage* page, const TFieldTarget& target,
                                  const std::string& latex) {
    if (!page || latex.empty()) return;
    const QString text = QString::fromStdString(latex);
    if (!target.RichText) {
        // The stored number is clamped before the cast to the enum: 7 becomes 2 and -1 becomes 0.
        const int delimiters = FormulaSetting(FWindow, "FormulaDelimiters");
        page->InsertIntoField(
            target, DelimitedFormula(text, TFormulaDelimiters(std::clamp(delimiters, 0, 2))),
            false);
        return;
    }
    // Read before converting, so the choice in force at the request applies even if the option
    // changes meanwhile.
    const bool asMathML = FormulaSetting(FWindow, "FormulaAsMathML") != 0;
    // Made at the first rich-text formula and kept for later ones.
    if (!FFieldConverter)
        FFieldConverter = new TFormulaConverter(FProfiles.IE(), nullptr, &FWindow);
    QPointer<TBrowserPage> into(page);
    // Everything the callback needs is captured by value, since this call may have returned by
    // then. A closed page or a failed conversion inserts nothing.
    FFieldConverter->Convert(text, [into, target, text, asMathML](const TFormulaForms& forms) {
        if (!into || !forms.Ok()) return;
        into->InsertIntoField(
            target, asMathML ? forms.MathML : PictureHtml(forms.Picture, forms.ShownSize, text),
            true);
    });
}

TfrmFormulaResult* TEditorWiring::Formula() const {
    return FFormula.data();
}

TfrmGraphResult* TEditorWiring::Graph() const {
    return FGraph.data();
}

// At most one formula result window exists: the earlier one is deleted, along with whatever it
// showed, before the new one opens.
void TEditorWiring::ShowFormula(const std::string& latex) {
    delete FFormula.data();
    FFormula = new TfrmFormulaResult(FProfiles.IE(), latex, &FWindow);
    FFormula->NotSavedText = QString::fromStdString(ShellMessage("sPictureNotSaved"));
    FFormula->show();
}

// Replaces the earlier graph window in the same way; the formula window is left alone.
void TEditorWiring::ShowGraph(const std::string& result) {
    delete FGraph.data();
    FGraph = new TfrmGraphResult(result, &FWindow);
    FGraph->NotSavedText = QString::fromStdString(ShellMessage("sPictureNotSaved"));
    FGraph->show();
}

} // namespace ovx
