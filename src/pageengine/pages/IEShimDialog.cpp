#include "pageengine/pages/IEShimDialog.h"

#include "pageengine/pages/IECompatBrowser.h"
#include "pageengine/pages/IEShimHost.h"

#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>

namespace ovx {

TIEShimDialog::TIEShimDialog(TIECompatBrowser* caller, const TIEDialogRequest& request)
    : QDialog(caller->window()), FCaller(caller), FId(request.Id) {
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
    show();
}

TIEShimDialog::~TIEShimDialog() {
    HandBack();
}

void TIEShimDialog::HandBack() {
    if (FHandedBack) return;
    FHandedBack = true;
    if (FCaller) FCaller->ExecScript(ScriptIEDialogEnded(FId, FBrowser->ShimHost()->ReturnValue()));
}

} // namespace ovx
