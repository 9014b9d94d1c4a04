#include "pageengine/compat/IEShimHost.h"

#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/compat/IECompatScript.h"
#include "pageengine/compat/IEShimDialog.h"
#include "pageengine/events/PageTexts.h"
#include "pageengine/events/StopPageWindows.h"
#include "platform/TickCount.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace ovx {

namespace {

using TClock = std::chrono::steady_clock;
// The engine's new-window request follows the announcement at once; an old one is stale.
constexpr auto kDialogAnnouncement = std::chrono::seconds(2);
constexpr size_t kFavoriteTitleMax = 200;
constexpr size_t kMaxPendingDialogs = 16;

} // namespace

TIEShimHost::TIEShimHost(TIECompatBrowser* browser) : QObject(browser), FBrowser(browser) {}

TIEShimHost::~TIEShimHost() = default;

bool TIEShimHost::HandleReport(const TIEScriptReport& report) {
    if (report.Kind == "dlg") {
        if (FInDialog) return true;
        // A page may open several in a row before the engine asks for the first window.
        if (auto request = ParseIEDialogRequest(report.Value);
            request && FPendingDialogs.size() < kMaxPendingDialogs)
            FPendingDialogs.push_back(TPending{*request, TClock::now()});
    } else if (report.Kind == "dlgx") {
        std::erase_if(FPendingDialogs,
                      [&](const TPending& p) { return p.Request.Id == report.Value; });
    } else if (report.Kind == "ret") {
        if (FInDialog) FReturnValue = report.Value;
    } else if (report.Kind == "fav") {
        AddFavorite(report.Value);
    } else if (report.Kind == "clip") {
        AskForClipboard(report.Value);
    } else {
        return false;
    }
    return true;
}

bool TIEShimHost::TakeDialogWindow(QWebEnginePage*& page) {
    // The engine asks for the windows in the order the page opened them.
    while (!FPendingDialogs.empty() &&
           TClock::now() - FPendingDialogs.front().At > kDialogAnnouncement)
        FPendingDialogs.pop_front();
    if (FPendingDialogs.empty()) return false;
    const TPending pending = FPendingDialogs.front();
    FPendingDialogs.pop_front();
    page = nullptr;
    // One modal dialog at a time: the page cannot stack them behind the one the user sees.
    if (FModalDialog || FBrowser->WindowFlood().Blocked() || FStopOffer) return true;
    // The engine needs the window's page now; the window shows once it may.
    auto* dialog = new TIEShimDialog(FBrowser, pending.Request);
    if (pending.Request.Modal) FModalDialog = dialog;
    page = dialog->Browser()->Page();
    QPointer<TIEShimDialog> shown(dialog);
    const bool modal = pending.Request.Modal;
    WhenMayRaise(
        [this, shown, modal] {
            if (!shown) return;
            shown->ShowOverCaller();
            // A modeless dialog keeps nobody waiting: it counts from its opening.
            if (!modal) WindowEnded();
        },
        [this, shown] {
            if (FModalDialog == shown) FModalDialog = nullptr;
            if (shown) shown->Discard();
        });
    return true;
}

void TIEShimHost::WindowEnded(bool stop) {
    FBrowser->WindowFlood().Closed(GetTickCount(), stop);
}

void TIEShimHost::WhenMayRaise(std::function<void()> go, std::function<void()> refused) {
    TDialogFlood& flood = FBrowser->WindowFlood();
    if (flood.Blocked() || FStopOffer) {
        if (refused) refused();
        return;
    }
    if (!flood.OfferStop(GetTickCount())) {
        go();
        return;
    }
    // Asked without a nested loop: the engine may be waiting for the window's page.
    QMessageBox* box = MakeStopPageWindowsBox(FBrowser->Page()->url(), FBrowser);
    box->setAttribute(Qt::WA_DeleteOnClose);
    FStopOffer = box;
    const uint64_t document = FBrowser->DocumentSerial();
    connect(box, &QMessageBox::finished, this, [this, document, go, refused](int result) {
        FStopOffer = nullptr; // the box goes later; the next window may ask again
        // A page that has gone meanwhile gets nothing; stopping holds until the next page.
        const bool samePage = FBrowser->DocumentSerial() == document;
        if (samePage && result == QMessageBox::Yes) WindowEnded(true);
        if (samePage && result != QMessageBox::Yes) {
            go();
        } else if (refused) {
            refused();
        }
    });
    box->open();
}

void TIEShimHost::AddFavorite(const std::string& value) {
    // The old engine showed its dialog for any call; here a page gets it only right after the
    // user acted on it, one at a time, and only for a web address.
    if (FInAddFavorite || !FBrowser->OnAddFavorite) return;
    const auto request = ParseIEFavoriteRequest(value);
    if (!request) return;
    const QUrl url = FBrowser->Page()->url().resolved(QUrl(QString::fromStdString(request->Url)));
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return;
    const QString title =
        QString::fromStdString(request->Title).simplified().left(kFavoriteTitleMax);
    if (!FBrowser->ConsumeUserAction()) return; // one request per user action
    WhenMayRaise([this, address = url.toString().toStdString(), name = title.toStdString()] {
        if (!FBrowser->OnAddFavorite) return;
        FInAddFavorite = true;
        FBrowser->OnAddFavorite(address, name);
        FInAddFavorite = false;
        WindowEnded();
    });
}

QString TIEShimHost::PageOrigin() const {
    const QUrl url = FBrowser->Page()->url();
    return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') +
           QString::number(url.port());
}

bool TIEShimHost::ClipboardAllowedNow() const {
    return FClipboardVisit && FClipboardVisit->Origin == PageOrigin() &&
           FClipboardVisit->Document == FBrowser->DocumentSerial();
}

void TIEShimHost::AskForClipboard(const std::string& token) {
    // Only the top document and frames of its origin hold the token.
    if (!FBrowser->IsCommandToken(token)) return;
    const QString origin = PageOrigin();
    if (FClipboardRefused.contains(origin)) return;
    if (ClipboardAllowedNow()) {
        PushClipboard();
        return;
    }
    if (FClipboardQuestion) return;
    WhenMayRaise([this, origin, document = FBrowser->DocumentSerial()] {
        AskClipboardQuestion(origin, document);
    });
}

void TIEShimHost::AskClipboardQuestion(const QString& origin, uint64_t document) {
    if (FClipboardQuestion || PageOrigin() != origin || FBrowser->DocumentSerial() != document)
        return;
    // The origin that asks, with its scheme and port: another port of a host is another site.
    const QUrl url = FBrowser->Page()->url();
    const QString asker = url.host().isEmpty()
                              ? url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString()
                              : url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery |
                                             QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                                    .toString();
    auto* box = new QMessageBox(
        QMessageBox::Question, PageText("sClipboardReadCaption", "剪贴板"),
        PageText("sClipboardReadAsk", "“%1”想读取剪贴板中的文字，允许吗？").arg(asker),
        QMessageBox::Yes | QMessageBox::No, FBrowser);
    box->setObjectName(QStringLiteral("frmClipboardQuestion"));
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    FClipboardQuestion = box;
    connect(box, &QMessageBox::finished, this, [this, origin, document](int result) {
        WindowEnded();
        if (result != QMessageBox::Yes) {
            FClipboardRefused.insert(origin);
            return;
        }
        // The yes holds for this visit of the origin; the next document asks again.
        FClipboardVisit = TClipboardVisit{origin, document};
        PushClipboard();
    });
    box->open();
}

void TIEShimHost::PushClipboard() {
    // Each copy answers one read, and only while the user sees the page: a tab in the
    // background, or a minimised window, reads nothing.
    if (!ClipboardAllowedNow() || !FBrowser->isVisible() || FBrowser->window()->isMinimized())
        return;
    FBrowser->ExecScript(ScriptIEClipboardText(QApplication::clipboard()->text().toStdString()));
}

} // namespace ovx
