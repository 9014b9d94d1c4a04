/*
 * Runs a formula editor page in an embedded browser and turns the page's status texts into window
 * actions. Three of the texts go through window messages that event() handles, while "close" and
 * "save" act at once. Data enters as a script call built from the host's PendingEditorData and
 * leaves through the page element "getData" to the host's Insert. The page's answers arrive in
 * callbacks, so these hold a guarded pointer to the window.
 */
#include "science/ui/frmMath.h"

#include "look/ui/WindowMessage.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/engine/EngineRuntime.h"
#include "science/ui/EditorCaption.h"
#include "science/ui/EditorInjection.h"
#include "science/ui/EditorScripts.h"

#include <QPointer>
#include <QVBoxLayout>

namespace ovx {
namespace {

// The numbers have meaning for this window alone; the main window uses 1025 to 1027 for other
// messages.
constexpr int WM_LOADDATA = 1024 + 1;
constexpr int WM_GETCODE = 1024 + 2;
constexpr int WM_CONFIG = 1024 + 3;

} // namespace

TfrmMath::TfrmMath(TEditorHost host) : QWidget(nullptr), FHost(std::move(host)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setObjectName(QStringLiteral("frmMath"));
    setWindowTitle(EditorCaption(FHost, "frmMath", "公式编辑器"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    wb1 = new TIECompatBrowser(FHost.Profile, 0, this);
    layout->addWidget(wb1);
    resize(kClientWidth, kClientHeight);
    if (FHost.MainWindow) {
        const QRect main = FHost.MainWindow->frameGeometry();
        // Half of 509 x 394 in whole numbers is 254 and 197, so a main window centred on (960,
        // 540) puts this one at (706, 343).
        move(main.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
    FormCreate();
}

TfrmMath::~TfrmMath() = default;

void TfrmMath::FormCreate() {
    FAppPath = FHost.ProgramDir;
    // Set before Navigate, so that no status text of the loading page is missed.
    wb1->OnStatusTextChange = [this](const std::string& text) { wb1StatusTextChange(text); };
    wb1->Navigate(std::string(kResScheme) + "://" + FAppPath + "Glyphon.dll/MathType/index.HTM");
}

void TfrmMath::ExecScript(const std::string& Str) {
    wb1->ExecScript(Str);
}

void TfrmMath::wb1StatusTextChange(const std::string& text) {
    if (text == "complete")
        PostWindowMessage(this, WM_LOADDATA);
    else if (text == "getcode")
        PostWindowMessage(this, WM_GETCODE);
    else if (text == "completeindex")
        PostWindowMessage(this, WM_CONFIG);
    else if (text == "close")
        close();
    else if (text == "save")
        Save();
}

bool TfrmMath::event(QEvent* e) {
    switch (TWindowMessageEvent::MessageOf(e)) {
    case WM_LOADDATA:
        LoadData();
        return true;
    case WM_GETCODE:
        FillScripts();
        return true;
    case WM_CONFIG:
        ConfigureEditor();
        return true;
    default:
        return QWidget::event(e);
    }
}

void TfrmMath::LoadData() {
    // The literal carries the data exactly; the pending data itself stays as it is, so a
    // second editor opened on it gets the same formula.
    const std::string data = FHost.PendingEditorData ? FHost.PendingEditorData() : "";
    if (!data.empty()) ExecScript(InsertMathCall(data));
}

void TfrmMath::FillScripts() {
    QPointer<TfrmMath> self(this);
    // The window deletes itself on close, so it may be gone when the answer comes; self is then
    // null and nothing is touched.
    wb1->GetElementValue("getcode", [self](bool found, const std::string& list) {
        if (!self || !found) return;
        ProcessInjectionList(*self->wb1, self->FAppPath, list, TInjectionMode::Formula);
    });
}

void TfrmMath::ConfigureEditor() {
    const std::string language =
        EditorLanguageName(FHost.LanguageName ? FHost.LanguageName() : "中文");
    SetConfig(SetConfigCall());
    ExecScript(SetLanguageCall(language));
}

void TfrmMath::Save() {
    // The result is taken once, however often the page reports "save".
    if (FHasSave) return;
    // Set before the value is asked for, because a second "save" could come before the answer. It
    // is not reset, so an element that is not found inserts nothing and the window still closes.
    FHasSave = true;
    QPointer<TfrmMath> self(this);
    wb1->GetElementValue("getData", [self](bool found, const std::string& value) {
        if (!self) return;
        if (found && self->FHost.Insert) self->FHost.Insert(value);
        self->close();
    });
}

} // namespace ovx
