/*
 * Translates the calls and signals of a Qt WebEngine page into an event table and carries the
 * answers back to the engine. Many engine calls need their answer on return, while the table may
 * take a question over and answer later through a callback; such calls wait in a nested event
 * loop. One depth counter covers these waits and the modal dialogs, and the callback given to
 * EndModals runs when it falls to zero. Questions the table does not handle go to Qt's own
 * behaviour or are refused.
 */
#include "pageengine/chromium/ChromiumPage.h"

#include "pageengine/events/PopupWindow.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/engine/EngineSchemes.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineQuotaRequest>
#include <memory>

namespace ovx {
namespace {

TFrameInfo MainFrame(const QUrl& url) {
    return {true, url.toString().toStdString()};
}

} // namespace

// The event table is held by reference, so it must outlive the page.
TChromiumPage::TChromiumPage(QWebEngineProfile* profile, TBasicDcefBrowserEvents& events,
                             QObject* parent)
    : QWebEnginePage(profile, parent), FEvents(events) {
    Connect();
}

// RunJsDialog recognises the leave-page question by comparing with this text. Context and wording
// must therefore match Qt's own exactly, so that an installed translation yields the same string
// on both sides.
QString TChromiumPage::LeavePageText() {
    return QCoreApplication::translate(
        "QWebEnginePage",
        "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

// Counts the dialog for as long as exec() runs. With one dialog opened from within another the
// depth is 2; the inner return leaves 1 and a pending EndModals callback still waits, and the
// outer return reaches 0 and runs it.
int TChromiumPage::RunModal(QDialog& dialog) {
    ++FModalDepth;
    FDialogs.emplace_back(&dialog);
    const int result = dialog.exec();
    std::erase_if(FDialogs, [&](const QPointer<QDialog>& d) { return d.isNull() || d == &dialog; });
    if (--FModalDepth == 0 && FAfterModals) {
        // The callback is moved out and the member cleared before the call, because it may destroy
        // this page. Afterwards only the local result is used.
        auto done = std::move(FAfterModals);
        FAfterModals = nullptr;
        done();
    }
    return result;
}

// With nothing open the callback runs before this returns; otherwise it is stored for the
// outermost RunModal or WaitFor to run. Setting it also ends the loops in WaitFor, which have no
// dialog to reject.
void TChromiumPage::EndModals(std::function<void()> done) {
    if (FModalDepth == 0) {
        done();
        return;
    }
    FAfterModals = std::move(done);
    // reject() only asks a dialog's loop to end. RunModal removes its entry after exec() has
    // returned, which cannot happen before this loop is done, so the list does not shrink while it
    // is walked.
    for (const QPointer<QDialog>& d : FDialogs)
        if (d) d->reject();
}

// Returns at once if the answer came during the event call itself. Otherwise it ends on the answer
// or on a pending EndModals, so callers must be ready for a return without an answer. The
// predicate is tested after each batch of events, and WaitForMoreEvents sleeps between batches.
template <class Pred> void TChromiumPage::WaitFor(Pred answered) {
    if (answered()) return;
    // The shell took over the question and answers later; keep the engine call open until
    // then, as a dialog would.
    ++FModalDepth;
    QEventLoop loop;
    while (!answered() && !FAfterModals)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    if (--FModalDepth == 0 && FAfterModals) {
        auto done = std::move(FAfterModals);
        FAfterModals = nullptr;
        done();
    }
}

void TChromiumPage::Connect() {
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            [this](RenderProcessTerminationStatus status, int) {
                // The entries stand in the order of Qt's status values 0 to 3, for example 2 for a
                // crash; the mask keeps the index inside the table.
                static const TTerminationStatus kMap[] = {
                    TTerminationStatus::Normal, TTerminationStatus::Abnormal,
                    TTerminationStatus::Crashed, TTerminationStatus::Killed};
                FEvents.OnRenderProcessTerminated(kMap[int(status) & 3]);
            });
    connect(this, &QWebEnginePage::windowCloseRequested, this, [this] { FEvents.OnClose(); });
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { HandleNewWindow(request); });
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [this](const QUrl& url, QAuthenticator* auth) {
                HandleAuthentication(url, auth, false, {});
            });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl& url, QAuthenticator* auth, const QString& host) {
                HandleAuthentication(url, auth, true, host);
            });
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature feature) {
                if (feature != Geolocation || !FEvents.OnRequestGeolocationPermission) {
                    // Camera, microphone, notifications...: a page gets none of them unasked.
                    setFeaturePermission(origin, feature, PermissionDeniedByUser);
                    return;
                }
                // The answer may come after the page is gone, so the callback holds a guarded
                // pointer and then does nothing.
                QPointer<TChromiumPage> self(this);
                FEvents.OnRequestGeolocationPermission(
                    origin.toString().toStdString(), 0, [self, origin](bool allow) {
                        if (self)
                            self->setFeaturePermission(origin, Geolocation,
                                                       allow ? PermissionGrantedByUser
                                                             : PermissionDeniedByUser);
                    });
            });
    connect(this, &QWebEnginePage::featurePermissionRequestCanceled, this,
            [this](const QUrl& origin, Feature feature) {
                if (feature == Geolocation)
                    FEvents.OnCancelGeolocationPermission(origin.toString().toStdString(), 0);
            });
    connect(this, &QWebEnginePage::quotaRequested, this, [this](QWebEngineQuotaRequest request) {
        // The callback may outlive this handler, so it shares ownership of a copy of the request.
        auto shared = std::make_shared<QWebEngineQuotaRequest>(request);
        const bool handled = FEvents.OnQuotaRequest(
            request.origin().toString().toStdString(), request.requestedSize(),
            [shared](bool allow) { allow ? shared->accept() : shared->reject(); });
        if (!handled) request.reject();
    });
}

// The order matters: the table may cancel first, and only an address it lets through is tested for
// a scheme the engine can load. Other schemes are reported and refused whatever the handler writes
// to allow. Dialog state is reset only for an accepted main-frame navigation that is no reload.
bool TChromiumPage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                            bool isMainFrame) {
    const TFrameInfo frame{isMainFrame, url.toString().toStdString()};
    TRequestInfo request;
    request.Url = frame.Url;
    request.UserGesture = type == NavigationTypeLinkClicked || type == NavigationTypeTyped;
    if (FEvents.OnBeforeBrowse(frame, request, type == NavigationTypeRedirect)) return false;
    if (!IsEngineScheme(url.scheme())) {
        bool allow = false;
        FEvents.OnProtocolExecution(frame.Url, allow);
        return false; // the engine never hands such an address to the desktop itself
    }
    if (isMainFrame && type != NavigationTypeReload) FEvents.OnResetDialogState();
    return true;
}

void TChromiumPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message,
                                             int line, const QString& source) {
    // The table's answer only decides whether the engine logs the line; this page never does.
    FEvents.OnConsoleMessage(message.toStdString(), source.toStdString(), line);
}

// Offers a script dialog to the table and returns what the engine expects. There are three
// outcomes: handled, where the answer is awaited; not handled but suppressed, which returns false
// without showing anything; and neither, where Qt shows its own dialog.
bool TChromiumPage::RunJsDialog(TJsDialogType type, const QUrl& origin, const QString& msg,
                                const QString& defaultValue, QString* result) {
    // The answer lives on the heap, shared with the callback, because the shell may keep the
    // callback after this call has returned. The false start value of ok makes a wait that ends
    // unanswered count as a refusal.
    auto answered = std::make_shared<bool>(false);
    auto ok = std::make_shared<bool>(false);
    auto text = std::make_shared<std::string>();
    const TJsDialogCallback callback = [answered, ok, text](bool accepted,
                                                            const std::string& value) {
        *answered = true;
        *ok = accepted;
        *text = value;
    };
    bool suppress = false;
    bool handled = false;
    if (type == JSDIALOGTYPE_CONFIRM && msg == LeavePageText()) {
        // The engine no longer passes the page's own text for this question.
        handled = FEvents.OnBeforeUnloadDialog(std::string(), false, callback);
        if (!handled) return QWebEnginePage::javaScriptConfirm(origin, msg);
    } else {
        handled =
            FEvents.OnJsdialog(origin.toString().toStdString(), "zh-CN", type, msg.toStdString(),
                               defaultValue.toStdString(), callback, suppress);
        if (!handled) {
            if (suppress) return false;
            switch (type) {
            case JSDIALOGTYPE_ALERT:
                QWebEnginePage::javaScriptAlert(origin, msg);
                return true;
            case JSDIALOGTYPE_CONFIRM:
                return QWebEnginePage::javaScriptConfirm(origin, msg);
            case JSDIALOGTYPE_PROMPT:
                return QWebEnginePage::javaScriptPrompt(origin, msg, defaultValue, result);
            }
        }
    }
    WaitFor([&] { return *answered; });
    FEvents.OnDialogClosed();
    // The prompt text is written only on acceptance, and result is null for alerts and confirms.
    if (result && *ok) *result = QString::fromStdString(*text);
    return *ok;
}

void TChromiumPage::javaScriptAlert(const QUrl& origin, const QString& msg) {
    RunJsDialog(JSDIALOGTYPE_ALERT, origin, msg, {}, nullptr);
}

bool TChromiumPage::javaScriptConfirm(const QUrl& origin, const QString& msg) {
    return RunJsDialog(JSDIALOGTYPE_CONFIRM, origin, msg, {}, nullptr);
}

bool TChromiumPage::javaScriptPrompt(const QUrl& origin, const QString& msg,
                                     const QString& defaultValue, QString* result) {
    return RunJsDialog(JSDIALOGTYPE_PROMPT, origin, msg, defaultValue, result);
}

// Serves both server and proxy logins; only the reported host differs. The port is -1 when the
// address names none, which is how QUrl reports a default port.
void TChromiumPage::HandleAuthentication(const QUrl& url, QAuthenticator* auth, bool isProxy,
                                         const QString& proxyHost) {
    auto answered = std::make_shared<bool>(false);
    auto cancelled = std::make_shared<bool>(false);
    auto user = std::make_shared<std::string>();
    auto password = std::make_shared<std::string>();
    TAuthCallback callback;
    callback.Continue = [=](const std::string& u, const std::string& p) {
        *answered = true;
        *user = u;
        *password = p;
    };
    callback.Cancel = [=] {
        *answered = true;
        *cancelled = true;
    };
    const std::string host = (isProxy ? proxyHost : url.host()).toStdString();
    const bool handled = FEvents.OnGetAuthCredentials(MainFrame(url), isProxy, host, url.port(),
                                                      auth->realm().toStdString(),
                                                      url.scheme().toStdString(), callback);
    if (handled) WaitFor([&] { return *answered; });
    // The last test covers a wait that EndModals ended before anyone had answered.
    if (!handled || *cancelled || !*answered) {
        *auth = QAuthenticator(); // a null authenticator fails the request
        return;
    }
    auth->setUser(QString::fromStdString(*user));
    auth->setPassword(QString::fromStdString(*password));
}

QStringList TChromiumPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                       const QStringList& acceptedMimeTypes) {
    std::vector<std::string> types;
    for (const QString& t : acceptedMimeTypes)
        types.push_back(t.toStdString());
    // If the wait ends without an answer, paths is still empty, and the engine takes an empty list
    // as a cancelled choice.
    auto answered = std::make_shared<bool>(false);
    auto paths = std::make_shared<std::vector<std::string>>();
    const TFileDialogCallback callback = [=](const std::vector<std::string>& chosen) {
        *answered = true;
        *paths = chosen;
    };
    const bool handled = FEvents.OnFileDialog(
        mode == FileSelectOpenMultiple ? TFileDialogMode::OpenMultiple : TFileDialogMode::Open,
        std::string(), oldFiles.isEmpty() ? std::string() : oldFiles.front().toStdString(), types,
        callback);
    if (!handled) return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
    WaitFor([&] { return *answered; });
    QStringList result;
    for (const std::string& p : *paths)
        result << QString::fromStdString(p);
    return result;
}

// The table decides first. It may cancel, name an existing page in target that takes the request
// over, or leave target empty, which opens a separate window on the same profile.
void TChromiumPage::HandleNewWindow(QWebEngineNewWindowRequest& request) {
    TPopupTarget target;
    const bool cancel =
        FEvents.OnBeforePopup(MainFrame(url()), request.requestedUrl().toString().toStdString(),
                              std::string(), target, ktWebKit);
    if (cancel) return; // an unanswered request opens nothing
    if (target.Page)
        target.Page->AcceptPopup(request);
    else
        request.openIn(TPopupWindow::Open(profile())); // a window of its own
}

} // namespace ovx
