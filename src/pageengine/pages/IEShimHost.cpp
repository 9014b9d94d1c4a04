#include "pageengine/pages/IEShimHost.h"

#include "pageengine/events/PageTexts.h"
#include "pageengine/pages/IECompatBrowser.h"
#include "pageengine/pages/IECompatScript.h"
#include "pageengine/pages/IEShimDialog.h"

#include <QApplication>
#include <QChildEvent>
#include <QClipboard>
#include <QMessageBox>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace ovx {

namespace {

using TClock = std::chrono::steady_clock;
// How long a key or a click counts as the user acting on the page (the engine's own user
// activation lasts about as long).
constexpr auto kInputWindow = std::chrono::seconds(5);
// The engine's new-window request follows the announcement at once; an old one is stale.
constexpr auto kDialogAnnouncement = std::chrono::seconds(2);
constexpr size_t kFavoriteTitleMax = 200;

} // namespace

TIEShimHost::TIEShimHost(TIECompatBrowser* browser) : QObject(browser), FBrowser(browser) {
    QWidget* view = browser->View();
    view->installEventFilter(this);
    for (QObject* child : view->children())
        Watch(child);
}

TIEShimHost::~TIEShimHost() = default;

void TIEShimHost::Watch(QObject* child) {
    if (!child->isWidgetType()) return;
    child->removeEventFilter(this);
    child->installEventFilter(this);
}

bool TIEShimHost::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == FBrowser->View()) Watch(static_cast<QChildEvent*>(event)->child());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        FLastInput = TClock::now();
        break;
    default:
        break;
    }
    return false;
}

bool TIEShimHost::RecentUserInput() const {
    return FLastInput != TClock::time_point{} && TClock::now() - FLastInput <= kInputWindow;
}

bool TIEShimHost::HandleReport(const TIEScriptReport& report) {
    if (report.Kind == "dlg") {
        if (FInDialog) return true;
        if (auto request = ParseIEDialogRequest(report.Value))
            FPendingDialog = TPending{*request, TClock::now()};
    } else if (report.Kind == "dlgx") {
        FPendingDialog.reset();
    } else if (report.Kind == "ret") {
        if (FInDialog) FReturnValue = report.Value;
    } else if (report.Kind == "fav") {
        AddFavorite(report.Value);
    } else if (report.Kind == "clip") {
        AskForClipboard();
    } else {
        return false;
    }
    return true;
}

bool TIEShimHost::TakeDialogWindow(QWebEnginePage*& page) {
    if (!FPendingDialog) return false;
    const TPending pending = *FPendingDialog;
    FPendingDialog.reset();
    if (TClock::now() - pending.At > kDialogAnnouncement) return false;
    page = nullptr;
    // One modal dialog at a time: the page cannot stack them behind the one the user sees.
    if (FModalDialog) return true;
    auto* dialog = new TIEShimDialog(FBrowser, pending.Request);
    if (pending.Request.Modal) FModalDialog = dialog;
    page = dialog->Browser()->Page();
    return true;
}

void TIEShimHost::AddFavorite(const std::string& value) {
    // The old engine showed its dialog for any call; here a page gets it only right after the
    // user acted on it, one at a time, and only for a web address.
    if (FInAddFavorite || !FBrowser->OnAddFavorite || !RecentUserInput()) return;
    const auto request = ParseIEFavoriteRequest(value);
    if (!request) return;
    const QUrl url = FBrowser->Page()->url().resolved(QUrl(QString::fromStdString(request->Url)));
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return;
    const QString title =
        QString::fromStdString(request->Title).simplified().left(kFavoriteTitleMax);
    FInAddFavorite = true;
    FLastInput = {}; // one request per user action
    FBrowser->OnAddFavorite(url.toString().toStdString(), title.toStdString());
    FInAddFavorite = false;
}

QString TIEShimHost::PageOrigin() const {
    const QUrl url = FBrowser->Page()->url();
    return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') +
           QString::number(url.port());
}

void TIEShimHost::AskForClipboard() {
    const QString origin = PageOrigin();
    if (FClipboardRefused.contains(origin)) return;
    if (FClipboardAllowed.contains(origin)) {
        PushClipboard();
        return;
    }
    if (FClipboardQuestion) return;
    const QString host = FBrowser->Page()->url().host();
    auto* box =
        new QMessageBox(QMessageBox::Question, PageText("sClipboardReadCaption", "剪贴板"),
                        PageText("sClipboardReadAsk", "“%1”想读取剪贴板中的文字，允许吗？")
                            .arg(host.isEmpty() ? FBrowser->Page()->url().toString() : host),
                        QMessageBox::Yes | QMessageBox::No, FBrowser);
    box->setObjectName(QStringLiteral("frmClipboardQuestion"));
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    FClipboardQuestion = box;
    connect(box, &QMessageBox::finished, this, [this, origin](int result) {
        if (result != QMessageBox::Yes) {
            FClipboardRefused.insert(origin);
            return;
        }
        FClipboardAllowed.insert(origin);
        if (!FWatchingClipboard) {
            FWatchingClipboard = true;
            connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
                    [this] { PushClipboard(); });
        }
        PushClipboard();
    });
    box->open();
}

void TIEShimHost::PushClipboard() {
    // Only the page the user said yes to; the shim of a later page of another site asks anew.
    if (!FClipboardAllowed.contains(PageOrigin())) return;
    FBrowser->ExecScript(ScriptIEClipboardText(QApplication::clipboard()->text().toStdString()));
}

} // namespace ovx
