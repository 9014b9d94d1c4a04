// What a Chromium page does with each callback of its event table: page state, the built-in
// dialogs, pop-ups, keys, and forwarding to the control's events with the page's index.
#include "pageengine/downloads/BasicDownloadOSR.h"
#include "pageengine/events/PageKeys.h"
#include "pageengine/events/PageTexts.h"
#include "pageengine/events/PasswordDialog.h"
#include "pageengine/events/ScriptDialogs.h"
#include "pageengine/events/SearchTextBar.h"
#include "pageengine/events/StopPageWindows.h"
#include "pageengine/pages/BasicBrowser.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/chromium/ChromiumPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "platform/TickCount.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineNewWindowRequest>

namespace ovx {

// Wires the Chromium engine's callback table to the control's events, so FBasicBrowser has to
// exist before this runs. PageIndex() is asked anew inside each forwarding handler rather than
// captured, so the shell gets the page's position as of the event, while FPageID stays fixed.
// Where an event lets the shell decide, the local default set before the call is what counts when
// no handler is assigned.
void TBrowserPage::AttachEventTable() {
    TBasicDcefBrowserEvents& t = FBasicBrowser->Events();
    // The handlers capture this reference by reference, which binds them to the control itself and
    // not to the local name, so they stay valid after this method returns for as long as the
    // control lives.
    TCustomDcefBrowser& c = *FDcefBrowser;
    // Forwarded as they are.
    t.OnLoadError = [this, &c](const TFrameInfo& f, int code, const std::string& text,
                               const std::string& url) {
        if (c.OnLoadError) c.OnLoadError(PageIndex(), f, code, text, url);
    };
    t.OnTakeFocus = [this, &c](bool next) {
        if (c.OnTakeFocus) c.OnTakeFocus(PageIndex(), next);
    };
    t.OnBeforeContextMenu = [this, &c](const TFrameInfo& f, const TContextMenuParams& p) {
        if (c.OnBeforeContextMenu) c.OnBeforeContextMenu(PageIndex(), f, p);
    };
    t.OnContextMenuDismissed = [this, &c](const TFrameInfo& f) {
        if (c.OnContextMenuDismissed) c.OnContextMenuDismissed(PageIndex(), f);
    };
    t.OnRequestGeolocationPermission = [this, &c](const std::string& url, int id,
                                                  const std::function<void(bool)>& answer) {
        // With a handler assigned, answering is entirely its job, now or later; nothing here calls
        // answer for it.
        if (c.OnRequestGeolocationPermission)
            c.OnRequestGeolocationPermission(PageIndex(), url, id, answer);
        else
            answer(false); // nobody asks the user: the page does not learn the position
    };
    t.OnCancelGeolocationPermission = [this, &c](const std::string& url, int id) {
        if (c.OnCancelGeolocationPermission) c.OnCancelGeolocationPermission(PageIndex(), url, id);
    };
    t.OnDialogClosed = [this, &c] {
        if (c.OnDialogClosed) c.OnDialogClosed(PageIndex());
    };
    // Forwarded; the shell's answer is the result.
    t.OnSetFocus = [this, &c](TFocusSource source) {
        bool cancel = false;
        if (c.OnSetFocus) c.OnSetFocus(PageIndex(), source, cancel);
        return cancel;
    };
    t.OnContextMenuCommand = [this, &c](const TFrameInfo& f, const TContextMenuParams& p, int id,
                                        int flags) {
        bool cancel = false;
        if (c.OnContextMenuCommand) c.OnContextMenuCommand(PageIndex(), f, p, id, flags, cancel);
        return cancel;
    };
    t.OnKeyEvent = [this, &c](const TKeyEvent& key) {
        bool cancel = false;
        if (c.OnKeyEvent) c.OnKeyEvent(PageIndex(), key, cancel);
        return cancel;
    };
    t.OnBeforeBrowse = [this, &c](const TFrameInfo& f, const TRequestInfo& r, bool redirect) {
        bool cancel = false;
        if (c.OnBeforeBrowse) c.OnBeforeBrowse(PageIndex(), f, r, redirect, cancel);
        return cancel;
    };
    t.OnQuotaRequest = [this, &c](const std::string& origin, int64_t size,
                                  const std::function<void(bool)>& answer) {
        // Stays false without a handler, and answer is then not called here; a handler that takes
        // the request sets result and uses answer itself.
        bool result = false;
        if (c.OnQuotaRequest) c.OnQuotaRequest(PageIndex(), origin, size, answer, result);
        return result;
    };
    t.OnFileDialog = [this, &c](TFileDialogMode mode, const std::string& title,
                                const std::string& name, const std::vector<std::string>& types,
                                const TFileDialogCallback& done) {
        // Same contract as the quota request: false means nobody took the file dialog over, and
        // done has not been called from here.
        bool result = false;
        if (c.OnFileDialog) c.OnFileDialog(PageIndex(), mode, title, name, types, done, result);
        return result;
    };
    t.OnGotFocus = [this, &c] {
        bool cancel = false;
        if (c.OnGotFocus) c.OnGotFocus(PageIndex(), cancel);
        // A handler that sets cancel also stops the find bar from being raised; pages not made for
        // a pop-up never need this step here.
        if (!cancel && FCreateByPopup && FSearchTextBar && FSearchTextBar->isVisible())
            FSearchTextBar->raise();
    };
    t.OnPreKeyEvent = [this, &c](const TKeyEvent& key, bool& isShortcut) {
        bool cancel = false;
        // The shell sees the key before the page's own shortcuts. If it cancels, HandlePageKey is
        // skipped and the key counts as used; otherwise HandlePageKey's result decides.
        if (c.OnPreKeyEvent) c.OnPreKeyEvent(PageIndex(), key, isShortcut, cancel);
        if (cancel) return true;
        return HandlePageKey(key);
    };
    t.OnConsoleMessage = [this, &c](const std::string& message, const std::string& source,
                                    int line) {
        if (c.OnConsoleMessage) c.OnConsoleMessage(PageIndex(), message, source, line);
        return true;
    };
    t.OnClose = [this] {
        // After the engine's signal has returned: the page deletes its view.
        QPointer<TBrowserPage> self(this);
        // The control is the timer's context, so the call is dropped if the control goes first;
        // the QPointer covers the page being deleted before the timer fires.
        QTimer::singleShot(0, FDcefBrowser, [self] {
            if (self) self->Close();
        });
        return true;
    };
    t.OnProtocolExecution = [this, &c](const std::string& url, bool& allow) {
        // Without a handler the address goes on to OpenExternal, where the user still has to
        // confirm. The user's No there does not change allow, which carries only the shell's
        // decision.
        allow = true;
        if (c.OnProtocolExecution) c.OnProtocolExecution(PageIndex(), url, allow);
        if (allow) OpenExternal(url);
    };
    // The same guard serves script dialogs and download questions on this page, so a reset affects
    // both.
    t.OnResetDialogState = [this] { FDialogFlood.Reset(); };
    t.OnJsdialog = [this, &c](const std::string& origin, const std::string& lang,
                              TJsDialogType type, const std::string& text,
                              const std::string& defaultText, const TJsDialogCallback& done,
                              bool& suppress) {
        // A handler that sets this takes over the duty to call done. One that leaves it false must
        // not have answered already, because RunScriptDialog will call done as well.
        bool builtInCancelled = false;
        if (c.OnJsdialog)
            c.OnJsdialog(PageIndex(), origin, lang, type, text, defaultText, done, suppress,
                         builtInCancelled);
        if (!builtInCancelled) RunScriptDialog(origin, type, text, defaultText, done);
        // The two results go together: an alert yields suppress true and returns false, while a
        // confirm or prompt yields suppress false and returns true. Whatever the handler wrote to
        // suppress is replaced here.
        suppress = type == JSDIALOGTYPE_ALERT;
        return type != JSDIALOGTYPE_ALERT;
    };
    t.OnBeforeUnloadDialog = [this, &c](const std::string& text, bool isReload,
                                        const TJsDialogCallback& done) {
        bool builtInCancelled = false;
        if (c.OnBeforeUnloadDialog)
            c.OnBeforeUnloadDialog(PageIndex(), text, isReload, done, builtInCancelled);
        if (!builtInCancelled) {
            const QString message =
                text.empty() ? PageText("sLeavePageChanges", "系统可能不会保存您所做的更改。")
                             : QString::fromStdString(text);
            auto box = MakeLeavePageDialog(FBasicBrowser, message);
            // Only Ok means leave; closing the box in any other way keeps the user on the page.
            // The text argument of done is empty because this question has no input field.
            const bool leave = FBasicBrowser->ChromiumPage()->RunModal(*box) == QMessageBox::Ok;
            done(leave, std::string());
        }
        return true;
    };
    t.OnGetAuthCredentials = [this, &c](const TFrameInfo& f, bool isProxy, const std::string& host,
                                        int port, const std::string& realm,
                                        const std::string& scheme, const TAuthCallback& done) {
        bool builtInCancelled = false;
        if (c.OnGetAuthCredentials)
            c.OnGetAuthCredentials(PageIndex(), f, isProxy, host, port, realm, scheme, done,
                                   builtInCancelled);
        // True tells the engine that credentials are being supplied, here by the handler through
        // done. Cancelling the built-in form returns false instead, without calling done.
        if (builtInCancelled) return true;
        TPasswordDialogForm form(FBasicBrowser);
        if (FBasicBrowser->ChromiumPage()->RunModal(form) != QDialog::Accepted) return false;
        done.Continue(form.FEditUserName->text().toStdString(),
                      form.FEditPassword->text().toStdString());
        return true;
    };
    t.OnBeforeDownload = [this, &c](TEngineDownload& download, const std::string&) {
        c.CheckDownProIsCreate();
        // The file is fetched by the control's own downloader from the address alone; the engine's
        // parallel download is dropped in OnDownloadUpdated.
        c.FDownloadOSR->Download(download.Url());
        // A pop-up opened only for the download has nothing to show.
        const QUrl shown = WebPage()->url();
        // Example: a pop-up still at an empty address or about:blank closes itself, but one that
        // already shows a document stays open, as does a blank tab the user opened. The close is
        // deferred, as in OnClose, so that the page is not torn down inside the engine's callback.
        if (FCreateByPopup && (shown.isEmpty() || shown == QUrl(QStringLiteral("about:blank")))) {
            QPointer<TBrowserPage> self(this);
            QTimer::singleShot(0, FDcefBrowser, [self] {
                if (self) self->Close();
            });
        }
    };
    // Cancels the engine's own transfer at its first report, since OnBeforeDownload has already
    // passed the address to the control's downloader; without this the file would be fetched
    // twice.
    t.OnDownloadUpdated = [](TEngineDownload& download) { download.Cancel(); };
    t.OnBeforePopup = [this, &c](const TFrameInfo&, const std::string& targetUrl,
                                 const std::string&, TPopupTarget& target, TKernelType kind) {
        // An empty target and any spelling of about:blank, such as "About:Blank", count alike. For
        // these, and whenever PopupNewWindow is set, target.Page is left as it came in.
        const bool blank = targetUrl.empty() ||
                           QString::fromStdString(targetUrl).compare(QStringLiteral("about:blank"),
                                                                     Qt::CaseInsensitive) == 0;
        if (blank || c.Options().PopupNewWindow) return false; // a window of its own
        target.Page = c.CreatePopupPage(this, targetUrl);
        // The window opened on the user's click may start the download of that click.
        if (target.Page->WebKitBrowser() && FBasicBrowser->StartedByUser(QUrl()))
            target.Page->WebKitBrowser()->Activation().Activate(GetTickCount());
        return false;
    };
}

// Returns true when the key is used up and must go no further. It serves both engines, hence the
// FIEBrowser test below; DebugToolAvailable is passed in so that PageKeyAction can take it into
// account when choosing the action.
bool TBrowserPage::HandlePageKey(const TKeyEvent& key) {
    switch (PageKeyAction(key, FDcefBrowser->Options().DebugToolAvailable)) {
    case TPageKeyAction::DebugTools:
        DebugTool();
        return true;
    case TPageKeyAction::ReloadIgnoreCache:
        if (FIEBrowser)
            FIEBrowser->Refresh(); // the compatibility engine has no other reload
        else
            ReloadIgnoreCache();
        return true;
    case TPageKeyAction::FindBar:
        SearchText();
        return true;
    case TPageKeyAction::Swallow:
        return true;
    case TPageKeyAction::None:
        break;
    }
    return false;
}

// Shows the built-in alert, confirm or prompt and blocks in RunModal until it is closed. On each
// path done is called exactly once, so the waiting script always gets its answer. Members are used
// again after RunModal returns, so the page must outlive the dialog; DeleteWhenIdle is the way to
// destroy it for that reason.
void TBrowserPage::RunScriptDialog(const std::string& origin, TJsDialogType type,
                                   const std::string& text, const std::string& defaultText,
                                   const TJsDialogCallback& done) {
    if (FDialogFlood.Blocked()) {
        done(false, std::string()); // the user stopped this page's dialogs
        return;
    }
    // Asked when the dialog opens, while Closed at the end takes a fresh tick count: the dialog
    // may have stood open for minutes, and the guard needs both moments.
    const bool offerStop = FDialogFlood.OfferStop(GetTickCount());
    const QString caption = ScriptDialogCaption(origin);
    const QString message = QString::fromStdString(text);
    TChromiumPage* page = FBasicBrowser->ChromiumPage();
    bool stop = false;
    if (type == JSDIALOGTYPE_ALERT) {
        auto box = MakeAlertDialog(FBasicBrowser, caption, message, offerStop);
        page->RunModal(*box);
        stop = StopTicked(*box);
        done(true, std::string());
    } else {
        // One dialog class covers both remaining types; the flag adds the input for a prompt.
        // Example: a prompt accepted with "abc" answers true and "abc", a cancelled one answers
        // false and an empty text, whatever had been typed.
        TConfirmDialog dialog(FBasicBrowser, caption, message, type == JSDIALOGTYPE_PROMPT,
                              QString::fromStdString(defaultText), offerStop);
        const bool ok = page->RunModal(dialog) == QDialog::Accepted;
        stop = dialog.StopChecked();
        done(ok, ok ? dialog.Value().toStdString() : std::string());
    }
    // Reports the end of the dialog along with the stop tick, which is how a later call finds the
    // guard blocked and answers without showing anything.
    FDialogFlood.Closed(GetTickCount(), stop);
}

// Called before the download question is shown. When the guard does not yet offer a stop, it
// returns true without calling Closed, because the question itself is still to come and
// DownloadQuestionClosed reports its end.
bool TBrowserPage::MayAskForDownload() {
    if (FIEBrowser) return FIEBrowser->MayAskForDownload();
    if (!FBasicBrowser || FDialogFlood.Blocked()) return false;
    if (!FDialogFlood.OfferStop(GetTickCount())) return true;
    std::unique_ptr<QMessageBox> box(MakeStopPageWindowsBox(WebPage()->url(), FBasicBrowser));
    // Yes means stop: the guard is told so and the result is false. No, or closing the box,
    // returns true and the download question may follow.
    const bool stop = FBasicBrowser->ChromiumPage()->RunModal(*box) == QMessageBox::Yes;
    FDialogFlood.Closed(GetTickCount(), stop);
    return !stop;
}

void TBrowserPage::DownloadQuestionClosed() {
    if (FIEBrowser)
        FIEBrowser->DownloadQuestionClosed();
    else
        FDialogFlood.Closed(GetTickCount(), false);
}

void TBrowserPage::OpenExternal(const std::string& url) {
    // A page must not start desktop programs unasked: the user confirms each address.
    QString question = PageText("sOpenExternal", "要使用外部程序打开此链接吗？\n%s");
    // A text from PageText may hold a backslash and an n as two characters, which become a real
    // line break here. This runs before the address is inserted, so the same two characters inside
    // an address stay as they are.
    question.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    question.replace(QStringLiteral("%s"), QString::fromStdString(url));
    if (FIEBrowser && FIEBrowser->WindowFlood().Blocked()) return;
    QWidget* parent = FBasicBrowser ? static_cast<QWidget*>(FBasicBrowser) : FIEBrowser;
    QMessageBox box(QMessageBox::Question, PageText("sHint", "提示"), question,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("ovxOpenExternal"));
    // Otherwise Qt would guess the format, and markup inside the address could be rendered instead
    // of shown literally.
    box.setTextFormat(Qt::PlainText);
    const int answer =
        FBasicBrowser ? FBasicBrowser->ChromiumPage()->RunModal(box) : FIEBrowser->RunModal(box);
    if (answer == QMessageBox::Yes) QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

// The new window is opened in this page's engine first and adoption follows, through the handler
// that AttachPopupAdoption installs, so that must have run before.
void TBrowserPage::AcceptPopup(QWebEngineNewWindowRequest& request) {
    request.openIn(FBasicBrowser->page());
    FBasicBrowser->Events().OnAfterCreated();
}

void TBrowserPage::AttachPopupAdoption() {
    FBasicBrowser->Events().OnAfterCreated = [this] {
        if (!FCreateByPopup || FAdopted || FDcefBrowser->Options().PopupNewWindow) return;
        // Set before the call, so a repeated OnAfterCreated, even one raised during AdoptPopup,
        // does not adopt the page twice.
        FAdopted = true;
        FDcefBrowser->AdoptPopup(this, FURL);
    };
}

} // namespace ovx
