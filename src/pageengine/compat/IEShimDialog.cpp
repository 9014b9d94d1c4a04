#include "pageengine/compat/IEShimDialog.h"

#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/compat/IEShimHost.h"

#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>

namespace ovx {

TIEShimDialog::TIEShimDialog(TIECompatBrowser* caller, const TIEDialogRequest& request)
    : QDialog(caller->window()), FCaller(caller), FCallerPage(caller->Page()), FId(request.Id),
      FModal(request.Modal) {
    setObjectName(QStringLiteral("frmIEDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A modal dialog keeps the user off the page that waits for it; its script runs on.
    setWindowModality(request.Modal ? Qt::WindowModal : Qt::NonModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FBrowser = new TIECompatBrowser(caller->Page()->profile(), caller->DownloadControl(), this);
    FBrowser->ShimHost()->SetInDialog(true);
    layout->addWidget(FBrowser);
    resize(request.Width, request.Height);
    FBrowser->OnTitleChange = [this](const std::string& title) {
        setWindowTitle(QString::fromStdString(title));
    };
    FBrowser->OnWindowClosing = [this] {
        // Close once the engine's signal has returned; closing deletes the page.
        QTimer::singleShot(0, this, [this] { close(); });
    };
    connect(this, &QDialog::finished, this, [this] { HandBack(); });
}

TIEShimDialog::~TIEShimDialog() {
    HandBack();
}

void TIEShimDialog::Discard() {
    HandBack();
    deleteLater();
}

void TIEShimDialog::ShowOverCaller() {
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner) {
        show();
        return;
    }
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(owner->geometry().center());
    move(frame.topLeft());
    show();
    // The page's view makes the dialog's native window early, and without a window manager
    // a position given before the first mapping is not applied to it: give it once more.
    move(frame.topLeft() + QPoint(1, 0));
    move(frame.topLeft());
}

void TIEShimDialog::showEvent(QShowEvent* event) {
    FShown = true;
    QDialog::showEvent(event);
}

void TIEShimDialog::HandBack() {
    if (FHandedBack) return;
    FHandedBack = true;
    if (!FCaller || !FCallerPage) return;
    // A modal dialog counts toward the page's window flood once the user is done with it.
    if (FModal && FShown) FCaller->ShimHost()->WindowEnded();
    FCaller->ExecScript(ScriptIEDialogEnded(FId, FBrowser->ShimHost()->ReturnValue()));
}

} // namespace ovx
