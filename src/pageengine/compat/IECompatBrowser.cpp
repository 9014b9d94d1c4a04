/*
 * Puts a Qt WebEngine page behind a browser widget that reports navigation, document and download
 * events through optional callbacks. Scripts injected at document creation talk back through
 * console messages and through addresses of a command scheme, which carry a per-browser token and
 * are never loaded. Download-control bits are enforced partly by page settings and partly by a
 * request interceptor. Load signals drive the busy flag, the document serial and the order of
 * events, while a record of user input decides which windows and downloads count as the user's
 * own. Script results arrive later, through callbacks.
 */
#include "pageengine/compat/IECompatBrowser.h"

#include "pageengine/compat/IECompatScript.h"
#include "pageengine/compat/IEShim.h"
#include "pageengine/compat/IEShimHost.h"
#include "pageengine/engine/EngineRuntime.h"
#include "pageengine/engine/EngineSchemes.h"
#include "pageengine/events/StopPageWindows.h"
#include "pageengine/events/UserInputWatcher.h"
#include "platform/TickCount.h"

#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <atomic>
#include <mutex>

namespace ovx {

// The bits have two senses: images, videos and sounds are permissions, the others prohibitions.
// With only NoImage and NoScript set, the result holds the video and sound permissions and the
// script prohibition; with no filter set, it holds the three permissions.
unsigned DownloadControlFromFilters(const TContentFilters& f) {
    unsigned options = 0;
    if (!f.NoImage) options |= dcDownloadImages;
    if (!f.NoVideo) options |= dcDownloadVideos;
    if (!f.NoBgsound) options |= dcDownloadBGSounds;
    if (f.NoJava) options |= dcDontExecuteJava;
    if (f.NoScript) options |= dcDontExecuteScripts;
    if (f.NoActivex) options |= dcDontDownloadActiveX | dcDontExecuteActiveX;
    return options;
}

// Slashes become underscores and outer blanks go: " News 1/2 " gives "News 1_2".
QString PrintJobName(const QWebEngineView* view) {
    return view->title().replace(QLatin1Char('/'), QLatin1Char('_')).trimmed();
}

// The printer is created on the heap because print() returns before the job is done. The
// connection is made before printing starts and is single-shot, so a later job of the same view
// does not delete this printer again.
void PrintWebView(QWebEngineView* view, QWidget* dialogParent) {
    auto* printer = new QPrinter(QPrinter::HighResolution);
    printer->setDocName(PrintJobName(view));
    QPrintDialog dialog(printer, dialogParent);
    if (dialog.exec() != QDialog::Accepted) {
        delete printer;
        return;
    }
    // The engine prints asynchronously; the printer must live until it has finished.
    QObject::connect(
        view, &QWebEngineView::printFinished, view, [printer](bool) { delete printer; },
        Qt::SingleShotConnection);
    view->print(printer);
}

namespace {

// Looks at the path alone, in lower case, so "/a/Song.MP3?id=7" counts as a sound. A media address
// without a listed extension is treated as a video by the interceptor.
bool IsSoundAddress(const QUrl& url) {
    static const QStringList kSound{".mp3", ".wav", ".ogg",  ".oga", ".mid",  ".midi",
                                    ".m4a", ".aac", ".flac", ".wma", ".opus", ".au"};
    const QString path = url.path().toLower();
    for (const QString& ext : kSound)
        if (path.endsWith(ext)) return true;
    return false;
}

// No value and an empty string both become empty text; callers that must tell them apart use
// RunForText.
std::string VariantText(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? "true" : "false";
    return v.toString().toStdString();
}

} // namespace

// Blocks the requests the page's download-control options forbid. Media requests are split
// into sounds and videos by the address's extension.
class TIEContentInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // Zero lacks the permission bits, so images, sounds and videos are blocked until
    // SetDownloadControl has stored the real options.
    std::atomic<unsigned> Options{0};

    // The engine has no way to keep one response out of its disk cache, but it neither reads
    // nor writes the cache for a request with a precondition header; one that always holds
    // leaves the server's answer unchanged.
    void SetUncached(const QUrl& url) {
        std::lock_guard lock(FUncachedLock);
        FUncached = url;
    }
    // Returns a copy, so the lock is held only while copying and not while a request is being
    // judged.
    QUrl Uncached() {
        std::lock_guard lock(FUncachedLock);
        return FUncached;
    }

    // The header goes only to requests for exactly the remembered address; other requests use the
    // cache as usual. That address stays in force until the next NavigateUncached replaces it, so
    // a reload of it also bypasses the cache. Permission bits block when absent, the ActiveX bit
    // when present.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl uncached = Uncached();
        if (!uncached.isEmpty() && info.requestUrl() == uncached)
            info.setHttpHeader("If-Unmodified-Since", "Fri, 31 Dec 9999 23:59:59 GMT");
        const unsigned o = Options.load();
        switch (info.resourceType()) {
        case QWebEngineUrlRequestInfo::ResourceTypeImage:
            if (!(o & dcDownloadImages)) info.block(true);
            break;
        case QWebEngineUrlRequestInfo::ResourceTypeMedia:
            if (IsSoundAddress(info.requestUrl()) ? !(o & dcDownloadBGSounds)
                                                  : !(o & dcDownloadVideos))
                info.block(true);
            break;
        case QWebEngineUrlRequestInfo::ResourceTypeObject:
        case QWebEngineUrlRequestInfo::ResourceTypePluginResource:
            if (o & dcDontDownloadActiveX) info.block(true);
            break;
        default:
            break;
        }
    }

private:
    std::mutex FUncachedLock;
    QUrl FUncached;
};

// Routes the engine's questions to the owning browser, whose private members it uses directly. The
// owner is also its QObject parent.
class TIECompatPage : public QWebEnginePage {
public:
    TIECompatPage(QWebEngineProfile* profile, TIECompatBrowser* owner)
        : QWebEnginePage(profile, owner), FOwner(owner) {}

protected:
    // Returning false for the command scheme keeps the current document in place, whether or not
    // the token matched. The address is passed fully encoded so that its escapes reach the parser
    // undecoded.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (url.scheme() == QLatin1String(kCommandScheme)) {
            // Without the page's token the command comes from a document of another origin.
            if (auto about = TrustedCommandFromUrl(url.toString(QUrl::FullyEncoded).toStdString(),
                                                   FOwner->FCommandToken))
                FOwner->HandleCommandNavigation(*about, isMainFrame);
            return false;
        }
        if (!IsEngineScheme(url.scheme())) {
            if (FOwner->OnExternalScheme) FOwner->OnExternalScheme(url.toString().toStdString());
            return false; // the engine never hands such an address to the desktop itself
        }
        return true;
    }

    void javaScriptAlert(const QUrl& origin, const QString& msg) override {
        FOwner->RunJsDialog(TIECompatBrowser::TJsDialog::Alert, origin, msg, {}, nullptr);
    }
    bool javaScriptConfirm(const QUrl& origin, const QString& msg) override {
        return FOwner->RunJsDialog(TIECompatBrowser::TJsDialog::Confirm, origin, msg, {}, nullptr);
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue,
                          QString* result) override {
        return FOwner->RunJsDialog(TIECompatBrowser::TJsDialog::Prompt, origin, msg, defaultValue,
                                   result);
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        // Reports of the injected script become events; page messages are dropped, as the
        // old engine ran silently.
        FOwner->HandleReport(message.toStdString());
    }

    QWebEnginePage* createWindow(WebWindowType) override {
        // Windows expected by the shim come first, so killing pop-ups does not stop them. A true
        // answer ends the matter even when the page handed back is null.
        if (QWebEnginePage* dialog = nullptr; FOwner->FShimHost->TakeDialogWindow(dialog))
            return dialog;
        // With pop-ups killed the request is decided on newWindowRequested, which names the
        // address.
        if (FOwner->PopupsKilled && FOwner->PopupsKilled()) return nullptr;
        TIECompatBrowser* target = FOwner->OpenNewWindow();
        return target ? target->Page() : nullptr;
    }

private:
    TIECompatBrowser* FOwner;
};

TIECompatBrowser::TIECompatBrowser(QWebEngineProfile* profile, unsigned downloadControl,
                                   QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FView = new QWebEngineView(this);
    FPage = new TIECompatPage(profile, this);
    FInterceptor = new TIEContentInterceptor(this);
    FPage->setUrlRequestInterceptor(FInterceptor);
    // Both injected scripts have the token built in, and acceptNavigationRequest compares against
    // the same value, so it must exist before either script is made.
    FCommandToken = NewCommandToken();

    QWebEngineScript script;
    script.setName(QStringLiteral("ovx-compat"));
    script.setSourceCode(QString::fromStdString(IECompatInjectedScript(FCommandToken)));
    // Runs before the document's own scripts, and in the main world, so that those scripts see
    // what it defines.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setWorldId(QWebEngineScript::MainWorld);
    FPage->scripts().insert(script);
    // The old engine's page interfaces, on compatibility pages only.
    if (const std::string& shim = IEShimScript(); !shim.empty()) {
        QWebEngineScript layer;
        layer.setName(QStringLiteral("ovx-ieshim"));
        layer.setSourceCode(QString::fromStdString(IEShimScriptFor(FCommandToken)));
        layer.setInjectionPoint(QWebEngineScript::DocumentCreation);
        layer.setRunsOnSubFrames(true);
        layer.setWorldId(QWebEngineScript::MainWorld);
        FPage->scripts().insert(layer);
    }

    FView->setPage(FPage);
    FView->setAcceptDrops(false); // dropped files go to the main window, not into the page
    layout->addWidget(FView);
    setFocusProxy(FView);
    new TUserInputWatcher(FView, FActivation);
    FWindowFlood.FollowUser(FActivation);
    // Needs the page and the interceptor, and must come before the first load, because the
    // interceptor starts with its permissions off.
    SetDownloadControl(downloadControl);
    // Created before any load, since HandleReport and createWindow use it without a null test.
    FShimHost = new TIEShimHost(this);

    connect(FPage, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        if (OnTitleChange) OnTitleChange(title.toStdString());
    });
    connect(FPage, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        // A command is no page, so its address must not be announced as a completed navigation.
        if (url.scheme() == QLatin1String(kCommandScheme)) return;
        if (OnNavigateComplete) OnNavigateComplete(url.toString().toStdString());
    });
    connect(FPage, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) {
                // Only a window createWindow left open: with pop-ups killed, the link the
                // user clicked still opens; what the page's script asks for does not.
                if (!PopupsKilled || !PopupsKilled() || !request.isUserInitiated()) return;
                // The address must also equal the link under the mouse. If the user clicks a link
                // to page A and the script uses that click to open page B, the request stays
                // unanswered.
                if (FHoveredLink.isEmpty() || request.requestedUrl() != FHoveredLink) return;
                if (TIECompatBrowser* target = OpenNewWindow()) request.openIn(target->Page());
            });
    connect(FPage, &QWebEnginePage::linkHovered, this, [this](const QString& url) {
        // Qt sends an empty address when the mouse leaves the link, which clears both the
        // remembered link and the status text.
        FHoveredLink = QUrl(url);
        if (OnStatusTextChange) OnStatusTextChange(url.toStdString());
    });
    connect(FPage, &QWebEnginePage::windowCloseRequested, this, [this] {
        if (OnWindowClosing) OnWindowClosing();
    });
    connect(FPage, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                if (info.url().scheme() == QLatin1String(kCommandScheme)) return;
                // Recorded before HandleLoadFinished, so the callbacks run from there already find
                // the activation state updated. A failed load is not recorded, though it still
                // counts as completed below.
                if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
                    FActivation.DocumentShown();
                if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                    HandleLoadStarted();
                else
                    HandleLoadFinished(info.status() != QWebEngineLoadingInfo::LoadStoppedStatus);
            });
}

// Deleting the page here, and not leaving it to the QWidget destructor, means the token, callbacks
// and activation state still exist while it goes; members are destroyed before child objects.
TIECompatBrowser::~TIECompatBrowser() {
    // The view must let go of the page before the page goes.
    FView->setPage(nullptr);
    delete FPage;
}

QWebEnginePage* TIECompatBrowser::Page() const {
    return FPage;
}

void TIECompatBrowser::Navigate(const std::string& url) {
    if (IsAboutCommandAddress(url)) {
        HandleCommandNavigation(url, true);
        return;
    }
    const QUrl address = QUrl::fromUserInput(QString::fromStdString(url));
    FActivation.Load(ActivationAddressKey(address));
    FPage->load(address);
}

// The interceptor must know the address before load(), or the first request would go out without
// the header. FUncachedAddress is a second note of it, for removing its traces after loading.
void TIECompatBrowser::NavigateUncached(const std::string& url) {
    const QUrl address = QUrl::fromUserInput(QString::fromStdString(url));
    FInterceptor->SetUncached(address);
    FUncachedAddress = address;
    FActivation.Load(ActivationAddressKey(address));
    FPage->load(address);
}

// Runs at each load end while an address is remembered. After loading X the current address is
// still X, so history is cleared but X is kept; after the next page Y, X has become a back entry,
// is cleared again and then forgotten. Pages visited before X leave the back list too, since the
// whole history is cleared.
void TIECompatBrowser::ForgetUncachedAddress() {
    if (FUncachedAddress.isEmpty()) return;
    // Cleared again after the next page, when the address has become a back entry.
    FPage->profile()->clearVisitedLinks({FUncachedAddress});
    FPage->history()->clear();
    if (FPage->url() != FUncachedAddress) FUncachedAddress.clear();
}

void TIECompatBrowser::GoBack() {
    FPage->triggerAction(QWebEnginePage::Back);
}
void TIECompatBrowser::GoForward() {
    FPage->triggerAction(QWebEnginePage::Forward);
}
void TIECompatBrowser::Refresh() {
    FPage->triggerAction(QWebEnginePage::Reload);
}
void TIECompatBrowser::Stop() {
    FPage->triggerAction(QWebEnginePage::Stop);
}

std::string TIECompatBrowser::LocationURL() const {
    return FPage->url().toString().toStdString();
}
std::string TIECompatBrowser::LocationName() const {
    return FPage->title().toStdString();
}
bool TIECompatBrowser::HasDocument() const {
    return FHasDocument;
}

// Takes each console line of the page. Lines that do not parse are dropped, the shim host gets
// first choice of the rest, and only what it declines is read as a status text or a frame's
// completion.
void TIECompatBrowser::HandleReport(const std::string& line) {
    const auto report = ParseIEScriptReport(line);
    if (!report) return;
    // A report is the page's own text: it may name a document, never start a command.
    if (IsAboutCommandAddress(report->Value)) return;
    if (FShimHost->HandleReport(*report)) return;
    if (report->Kind == "status") {
        if (OnStatusTextChange) OnStatusTextChange(report->Value);
    } else if (report->Kind == "dc" && !report->TopLevel) {
        // The top-level document is reported from the load end, which also comes when the
        // page's scripts are switched off.
        if (OnNavigateComplete) OnNavigateComplete(LocationURL());
        if (OnDocumentComplete) OnDocumentComplete(report->Value, false);
    }
}

// Hands the command to the host as a completed document; busy state, history and the shown page
// stay as they are.
void TIECompatBrowser::HandleCommandNavigation(const std::string& aboutAddress, bool mainFrame) {
    if (OnDocumentComplete) OnDocumentComplete(aboutAddress, mainFrame);
}

// The hovered link belonged to the old document and must not vouch for a pop-up of the new one.
// The serial changes with each load, so work begun under an earlier document can be recognised.
void TIECompatBrowser::HandleLoadStarted() {
    FBusy = true;
    FHoveredLink.clear();
    ++FDocumentSerial;
    FWindowFlood.Reset();
    if (OnDownloadBegin) OnDownloadBegin();
}

// The busy flag and document flag are set before the callbacks, which may query them.
// OnDownloadComplete answers the OnDownloadBegin of the start even for a stopped load; navigation
// and document completion follow, in that order, only for a completed one.
void TIECompatBrowser::HandleLoadFinished(bool completed) {
    FBusy = false;
    // A document exists once a load has ended with one, even an error page; a navigation
    // that is still waiting for its server has none yet.
    if (completed) FHasDocument = true;
    ForgetUncachedAddress();
    if (OnDownloadComplete) OnDownloadComplete();
    if (!completed) return;
    if (OnNavigateComplete) OnNavigateComplete(LocationURL());
    if (OnDocumentComplete) OnDocumentComplete(LocationURL(), true);
}

void TIECompatBrowser::RunForText(const std::string& script, TTextResult done) {
    FPage->runJavaScript(QString::fromStdString(script), QWebEngineScript::MainWorld,
                         [done = std::move(done)](const QVariant& v) {
                             if (!done) return;
                             // The first argument separates no value from an empty string, which
                             // arrives as true with empty text.
                             if (!v.isValid() || v.isNull())
                                 done(false, {});
                             else
                                 done(true, v.toString().toStdString());
                         });
}

void TIECompatBrowser::RunForBool(const std::string& script, std::function<void(bool)> done) {
    FPage->runJavaScript(QString::fromStdString(script), QWebEngineScript::MainWorld,
                         [done = std::move(done)](const QVariant& v) {
                             // A script that yields no value counts as false.
                             if (done) done(v.toBool());
                         });
}

// JsQuote turns the code into a string literal for eval. For "1+2" the wrapper returns 3 and the
// callback gets "3"; for "document" the result is an object, so the wrapper returns undefined and
// the callback gets empty text. A thrown exception ends the same way, so the caller cannot tell
// these cases apart.
void TIECompatBrowser::ExecScript(const std::string& code,
                                  std::function<void(const std::string&)> done) {
    // Indirect eval runs the code in the global scope, so its declarations stay visible to the
    // page; exceptions stay inside the page as they did with the old engine.
    const std::string wrapped = "(function(){try{var r=(0,eval)(" + JsQuote(code) +
                                ");return (r!==null&&typeof r==='object')||typeof r==='function'"
                                "?undefined:r;}catch(e){return undefined;}})()";
    if (!done) {
        FPage->runJavaScript(QString::fromStdString(wrapped), QWebEngineScript::MainWorld);
        return;
    }
    FPage->runJavaScript(QString::fromStdString(wrapped), QWebEngineScript::MainWorld,
                         [done = std::move(done)](const QVariant& v) { done(VariantText(v)); });
}

// Runs in the application world, which shares the document with the page but not its script
// variables. The code is passed without a wrapper, so the value of its last expression is the
// result.
void TIECompatBrowser::ExecHostScript(const std::string& code,
                                      std::function<void(const std::string&)> done) {
    const QString script = QString::fromStdString(code);
    if (!done) {
        FPage->runJavaScript(script, QWebEngineScript::ApplicationWorld);
        return;
    }
    FPage->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                         [done = std::move(done)](const QVariant& v) { done(VariantText(v)); });
}

// The element and body calls below share one pattern: reads go through RunForText, so a missing
// value differs from an empty one, and writes through RunForBool, so the caller learns the
// script's verdict.
void TIECompatBrowser::GetElementValue(const std::string& id, TTextResult done) {
    RunForText(ScriptReadElementValue(id), std::move(done));
}
void TIECompatBrowser::SetElementValue(const std::string& id, const std::string& value,
                                       std::function<void(bool)> done) {
    RunForBool(ScriptWriteElementValue(id, value), std::move(done));
}
void TIECompatBrowser::GetElementInnerHTML(const std::string& id, TTextResult done) {
    RunForText(ScriptReadElementInnerHtml(id), std::move(done));
}
void TIECompatBrowser::SetElementInnerHTML(const std::string& id, const std::string& html,
                                           std::function<void(bool)> done) {
    RunForBool(ScriptWriteElementInnerHtml(id, html), std::move(done));
}
void TIECompatBrowser::RemoveElement(const std::string& id, std::function<void(bool)> done) {
    RunForBool(ScriptRemoveElement(id), std::move(done));
}
void TIECompatBrowser::SetBodyInnerHTML(const std::string& html, std::function<void(bool)> done) {
    RunForBool(ScriptWriteBodyInnerHtml(html), std::move(done));
}
void TIECompatBrowser::SetBodyZoom(const std::string& zoom, std::function<void(bool)> done) {
    RunForBool(ScriptWriteBodyZoom(zoom), std::move(done));
}
void TIECompatBrowser::GetBodyZoom(TTextResult done) {
    RunForText(ScriptReadBodyZoom(), std::move(done));
}

void TIECompatBrowser::ExecWB(TIECommand command, int argument) {
    switch (command) {
    case TIECommand::Print:
        PrintWebView(FView, this);
        break;
    case TIECommand::OpticalZoom:
        // The argument is a percentage: 150 becomes a factor of 1.5. Values outside 10 to 1000
        // leave the zoom unchanged.
        if (argument >= 10 && argument <= 1000) FPage->setZoomFactor(argument / 100.0);
        break;
    }
}

// Applies the options at two levels. The settings switch images, scripts and plugins for the page,
// and the interceptor judges single requests, which is the only place here where sounds and videos
// are told apart.
void TIECompatBrowser::SetDownloadControl(unsigned options) {
    FDownloadControl = options;
    FInterceptor->Options = options;
    QWebEngineSettings* s = FPage->settings();
    s->setAttribute(QWebEngineSettings::AutoLoadImages, (options & dcDownloadImages) != 0);
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, !(options & dcDontExecuteScripts));
    s->setAttribute(QWebEngineSettings::PluginsEnabled, !(options & dcDontExecuteActiveX));
    // Pages run silently: no error boxes; script dialogs stay (they are page content).
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
}

// The activation is consumed only if a window was really supplied, so a refused window does not
// use up the click. It then passes to the new browser, and the old one cannot spend it again.
TIECompatBrowser* TIECompatBrowser::OpenNewWindow() {
    TIECompatBrowser* target = OnNewWindow ? OnNewWindow() : nullptr;
    // The window opened on the user's click may start the download of that click.
    if (target && FActivation.Consume(GetTickCount())) target->FActivation.Activate(GetTickCount());
    return target;
}

bool TIECompatBrowser::ConsumeUserAction() {
    return FActivation.Consume(GetTickCount());
}

// The key must be built by the same function as in Navigate and NavigateUncached, or a download
// from an address the host loaded would not match its record.
bool TIECompatBrowser::DownloadStartedByUser(const QUrl& address) {
    return FActivation.Consume(GetTickCount(), ActivationAddressKey(address));
}

// Decides whether a download question may be shown now. It is refused while dialogs are being
// ended or after the page was blocked. When an offer to stop is due, the user is asked first: Yes
// blocks and returns false, and closing the box in another way lets the question through.
bool TIECompatBrowser::MayAskForDownload() {
    if (FEndingDialogs || FWindowFlood.Blocked()) return false;
    if (!FWindowFlood.OfferStop(GetTickCount())) return true;
    // The same offer as for the command channel's windows, naming the page's host.
    std::unique_ptr<QMessageBox> box(MakeStopPageWindowsBox(FPage->url(), this));
    const bool stop = RunModal(*box) == QMessageBox::Yes;
    FWindowFlood.Closed(GetTickCount(), stop);
    return !stop;
}

// Counterpart of a true answer from MayAskForDownload: it records when the question closed,
// without a wish to stop.
void TIECompatBrowser::DownloadQuestionClosed() {
    FWindowFlood.Closed(GetTickCount(), false);
}

void TIECompatBrowser::SetFocusToDocument() {
    FView->setFocus();
}

} // namespace ovx
