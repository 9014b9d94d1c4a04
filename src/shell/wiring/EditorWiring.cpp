#include "shell/wiring/EditorWiring.h"

#include "look/ui/WindowMessage.h"
#include "pageengine/engine/EngineRuntime.h"
#include "pageengine/pages/DcefBrowser.h"
#include "science/ui/EditorResult.h"
#include "science/ui/frmDraw.h"
#include "science/ui/frmMath.h"
#include "shell/windows/frmMain.h"

namespace ovx {
namespace {

constexpr int WM_OPENMATH = 1024 + 4;
constexpr int WM_OPENDRAW = 1024 + 5;

class TEditorMessageFilter : public QObject {
public:
    TEditorMessageFilter(std::function<void()> openMath, std::function<void()> openDraw)
        : FOpenMath(std::move(openMath)), FOpenDraw(std::move(openDraw)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        const int message = TWindowMessageEvent::MessageOf(event);
        if (message == WM_OPENMATH) {
            FOpenMath();
            return true;
        }
        if (message == WM_OPENDRAW) {
            FOpenDraw();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FOpenMath, FOpenDraw;
};

} // namespace

TEditorWiring::TEditorWiring(TfrmMain& window, TEngineProfiles& profiles,
                             std::function<std::string()> languageName)
    : FWindow(window), FProfiles(profiles), FLanguageName(std::move(languageName)) {
    FMessageFilter =
        std::make_unique<TEditorMessageFilter>([this] { OpenMath(); }, [this] { OpenDraw(); });
    FWindow.installEventFilter(FMessageFilter.get());
}

TEditorWiring::~TEditorWiring() {
    // The editors' pages must go before the engine profile they use.
    delete FMath.data();
    delete FDraw.data();
}

namespace {

TEditorHost HostFor(TfrmMain& window, TEngineProfiles& profiles,
                    const std::function<std::string()>& languageName) {
    TEditorHost host;
    host.Profile = profiles.IE();
    host.ProgramDir = window.Folders().ProgramDir;
    host.TempDir = window.Folders().TempDir;
    host.MainWindow = &window;
    TfrmMain* w = &window;
    host.PendingEditorData = [w] { return w->PendingEditorData; };
    host.LanguageName = languageName;
    return host;
}

} // namespace

TfrmMath* TEditorWiring::Math() const {
    return FMath.data();
}

TfrmDraw* TEditorWiring::Draw() const {
    return FDraw.data();
}

void TEditorWiring::OpenMath() {
    if (FMath) return;
    TEditorHost host = HostFor(FWindow, FProfiles, FLanguageName);
    const TEditorOrigin origin = EditorOriginOf(FWindow.MyBrowser1);
    host.Insert = [origin](const std::string& result) { InsertMath(origin, result); };
    FMath = new TfrmMath(std::move(host));
    FMath->show();
}

void TEditorWiring::OpenDraw() {
    if (FDraw) return;
    TEditorHost host = HostFor(FWindow, FProfiles, FLanguageName);
    const TEditorOrigin origin = EditorOriginOf(FWindow.MyBrowser1);
    host.Insert = [origin](const std::string& result) { InsertDraw(origin, result); };
    FDraw = new TfrmDraw(std::move(host));
    FDraw->show();
}

} // namespace ovx
