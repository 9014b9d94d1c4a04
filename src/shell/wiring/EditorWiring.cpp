#include "shell/wiring/EditorWiring.h"

#include "look/ui/WindowMessage.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/engine/EngineRuntime.h"
#include "pageengine/pages/DcefBrowser.h"
#include "platform/TickCount.h"
#include "science/ui/EditorResult.h"
#include "science/ui/frmDraw.h"
#include "science/ui/frmFormulaResult.h"
#include "science/ui/frmGraphResult.h"
#include "science/ui/frmMath.h"
#include "shell/core/ShellTexts.h"
#include "shell/windows/frmMain.h"

namespace ovx {
namespace {

constexpr int WM_OPENMATH = 1024 + 4;
constexpr int WM_OPENDRAW = 1024 + 5;

class TEditorMessageFilter : public QObject {
public:
    TEditorMessageFilter(std::function<void(bool)> openMath, std::function<void(bool)> openDraw)
        : FOpenMath(std::move(openMath)), FOpenDraw(std::move(openDraw)) {}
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
}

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
    TEditorOrigin origin = window.PendingEditorOrigin;
    window.PendingEditorOrigin = {};
    return origin.Page ? origin : EditorOriginOf(window.MyBrowser1);
}

// An editor's closing counts for the asking page's flood guard, like a closed dialog.
void CountClose(QWidget* editor, const TEditorOrigin& origin) {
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
        FDraw = new TfrmDraw(std::move(host));
    } else {
        const TEditorOrigin origin = OriginFor(FWindow);
        host.Insert = [origin](const std::string& result) { InsertDraw(origin, result); };
        FDraw = new TfrmDraw(std::move(host));
        CountClose(FDraw, origin);
    }
    FDraw->show();
}

TfrmFormulaResult* TEditorWiring::Formula() const {
    return FFormula.data();
}

TfrmGraphResult* TEditorWiring::Graph() const {
    return FGraph.data();
}

void TEditorWiring::ShowFormula(const std::string& latex) {
    delete FFormula.data();
    FFormula = new TfrmFormulaResult(FProfiles.IE(), latex, &FWindow);
    FFormula->NotSavedText = QString::fromStdString(ShellMessage("sPictureNotSaved"));
    FFormula->show();
}

void TEditorWiring::ShowGraph(const std::string& result) {
    delete FGraph.data();
    FGraph = new TfrmGraphResult(result, &FWindow);
    FGraph->NotSavedText = QString::fromStdString(ShellMessage("sPictureNotSaved"));
    FGraph->show();
}

} // namespace ovx
