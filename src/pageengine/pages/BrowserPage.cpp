/*
 * Runs one browser page on one of two engines: the kernel type decides whether FBasicBrowser
 * (Chromium) or FIEBrowser (compatibility) is created, and the commands branch on which pointer is
 * set. Commands go down to that engine; its callbacks come back to lambdas here, which pass them
 * to the owner, FDcefBrowser, with the page's ID, its index or the page itself. The constructor
 * puts the page's sheet into the owner's container, and may make it active, before it builds the
 * engine. Teardown starts with Detach, which cuts callbacks before the widgets are deleted.
 */
#include "pageengine/pages/BrowserPage.h"

#include "pageengine/chromium/ChromiumPage.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/engine/EngineRuntime.h"
#include "pageengine/engine/ZoomTable.h"
#include "pageengine/events/KeyEventFilter.h"
#include "pageengine/events/SearchTextBar.h"
#include "pageengine/pages/BasicBrowser.h"
#include "pageengine/pages/DcefBrowser.h"
#include "pageengine/pages/PageHangWatch.h"

#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <cmath>

namespace ovx {

TBrowserPage::TBrowserPage(TCustomDcefBrowser* owner, TKernelType kernelType, int pageID,
                           const std::string& url, bool show, const std::string& zoomStr,
                           bool createByPopup, const std::string& defaultEncoding)
    : FDcefBrowser(owner), FKernelType(kernelType), FPageID(pageID), FCreateByPopup(createByPopup),
      FDefaultEncoding(defaultEncoding), FsZoom(zoomStr), FiZoom(ZoomLevelFromText(zoomStr)) {
    FTabsheet = new QWidget;
    auto* sheetLayout = new QVBoxLayout(FTabsheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    FSplitter = new QSplitter(Qt::Vertical, FTabsheet);
    FSplitter->setHandleWidth(3);
    FSplitter->setChildrenCollapsible(false);
    sheetLayout->addWidget(FSplitter);
    FBrowserPanel = new QWidget(FSplitter);
    auto* panelLayout = new QVBoxLayout(FBrowserPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    FSplitter->addWidget(FBrowserPanel);

    QStackedWidget* container = owner->PageControl();
    container->addWidget(FTabsheet);
    // The page comes to the front when asked to, and also when the owner has no active page, so
    // that the container is not left without one. This has to happen before the engine is created:
    // CreateWebKit asks IsActive() to decide whether to report the first title and address.
    if (show || owner->ActivePageID() < 0 || !owner->ActivePage()) {
        container->setCurrentWidget(FTabsheet);
        owner->SetActivePageID(pageID);
    }
    if (kernelType == ktIE)
        CreateIE(url);
    else
        CreateWebKit(url);
    AttachTextEncoding();
    AttachMathRendering();
    AttachFieldInsertion();
    AttachCrashNotice();
    AttachHangWatch();
}

TBrowserPage::~TBrowserPage() {
    // The callbacks hold a bare pointer to this page, so they are cut before the widgets that
    // could still raise them are destroyed.
    Detach();
    delete FTabsheet; // engine window, tools panel, browser panel and splitter go with it
}

// Takes the page off its engine and may be called repeatedly: DeleteWhenIdle calls it and the
// destructor calls it again, when the flag ends it at once.
void TBrowserPage::Detach() {
    if (FDetached) return;
    FDetached = true;
    if (FBasicBrowser) {
        FBasicBrowser->OnStatusMessage = nullptr;
        FBasicBrowser->OnAddressChange = nullptr;
        FBasicBrowser->OnTitleChange = nullptr;
        FBasicBrowser->OnLoadStart = nullptr;
        FBasicBrowser->OnLoadEnd = nullptr;
        FBasicBrowser->OnLoadingStateChange = nullptr;
        FBasicBrowser->Events().Disconnect();
        // Stopping comes after the handlers are gone, as an aborted load makes the engine report
        // once more.
        FBasicBrowser->page()->triggerAction(QWebEnginePage::Stop);
    }
    if (FIEBrowser) {
        FIEBrowser->OnDocumentComplete = nullptr;
        FIEBrowser->OnNavigateComplete = nullptr;
        FIEBrowser->OnTitleChange = nullptr;
        FIEBrowser->OnStatusTextChange = nullptr;
        FIEBrowser->OnDownloadBegin = nullptr;
        FIEBrowser->OnDownloadComplete = nullptr;
        FIEBrowser->OnNewWindow = nullptr;
        FIEBrowser->OnWindowClosing = nullptr;
        FIEBrowser->OnAddFavorite = nullptr;
        FIEBrowser->OnExternalScheme = nullptr;
        FIEBrowser->Stop();
    }
    if (FIEKeyFilter) FIEKeyFilter->OnKey = nullptr;
}

// Ends the page from the event loop instead of deleting it directly, so a caller that is still
// inside one of the page's own methods or signals can return first. The page is detached right
// away and reports no more state while it waits.
void TBrowserPage::DeleteWhenIdle() {
    Detach();
    if (!FBasicBrowser) {
        // Dialogs the page is showing (or keeps opening) end, so the page can go.
        if (FIEBrowser) FIEBrowser->EndDialogs();
        deleteLater();
        return;
    }
    // A dialog of the page runs inside an engine call: destroying the page there would pull
    // the engine out from under it.
    QPointer<TBrowserPage> self(this);
    // The QPointer covers the case that the page is deleted, for instance with its owner, before
    // EndModals calls back.
    FBasicBrowser->ChromiumPage()->EndModals([self] {
        if (self) self->deleteLater();
    });
}

void TBrowserPage::CreateWebKit(const std::string& url) {
    const bool active = IsActive();
    // Done before the browser exists, so the profile is already being watched when the first
    // address loads.
    FDcefBrowser->WatchDownloads(FDcefBrowser->Profiles().Chromium());
    FBasicBrowser =
        new TBasicBrowser(FDcefBrowser->Profiles().Chromium(), FPageID, url, FBrowserPanel);
    FBrowserPanel->layout()->addWidget(FBasicBrowser);
    FDialogFlood.FollowUser(FBasicBrowser->Activation());
    // Without a default encoding the engine's own setting stays.
    if (!FDefaultEncoding.empty())
        FBasicBrowser->page()->settings()->setDefaultTextEncoding(
            QString::fromStdString(FDefaultEncoding));
    FBasicBrowser->OnStatusMessage = [this](const std::string& text) {
        ReportState(BrowserDataChange_StatusMessage, text, IsActive());
    };
    FBasicBrowser->OnAddressChange = [this](const std::string& address) {
        ReportState(BrowserDataChange_Address, address, IsActive());
    };
    FBasicBrowser->OnTitleChange = [this](const std::string& title) {
        ReportState(BrowserDataChange_Title, title, IsActive());
    };
    FBasicBrowser->OnLoadingStateChange = [this] {
        if (FDcefBrowser->OnPageLoadingStateChange)
            FDcefBrowser->OnPageLoadingStateChange(FPageID, this, FBasicBrowser->isLoading(),
                                                   FBasicBrowser->canGoBack(),
                                                   FBasicBrowser->canGoForward());
    };
    FBasicBrowser->OnLoadStart = [this] {
        if (FDcefBrowser->OnLoadStart) FDcefBrowser->OnLoadStart(PageIndex());
    };
    FBasicBrowser->OnLoadEnd = [this](int status) {
        if (FDcefBrowser->OnLoadEnd) FDcefBrowser->OnLoadEnd(PageIndex(), status);
    };
    AttachEventTable();
    // A page made for a pop-up only records its address here; the load at the end of this method
    // is skipped for it.
    if (FCreateByPopup) {
        FURL = url;
        AttachPopupAdoption();
    }
    // The callbacks report changes only, so an active page first hands over the browser's starting
    // values: the title \"正在加载\" and the address it was created with.
    if (active) {
        ReportState(BrowserDataChange_Title, FBasicBrowser->LastTitle(), true);
        ReportState(BrowserDataChange_Address, FBasicBrowser->LastAddress(), true);
    }
    // fromUserInput completes what a user may have typed, such as a host name without a scheme.
    // LoadForUser also marks the address as the user's, so if it turns out to be a download, that
    // download counts as started by the user.
    if (!FCreateByPopup && !url.empty())
        FBasicBrowser->LoadForUser(QUrl::fromUserInput(QString::fromStdString(url)));
}

// Builds the compatibility engine's view and sets its callbacks. This engine has no event table,
// so the page itself keeps the address, the caption and the loading flag in FURL, FCaption and
// FIsLoading.
void TBrowserPage::CreateIE(const std::string& url) {
    FDcefBrowser->WatchDownloads(FDcefBrowser->Profiles().IE());
    FIEBrowser = new TIECompatBrowser(FDcefBrowser->Profiles().IE(),
                                      DownloadControlFromFilters(FDcefBrowser->ContentFilters),
                                      FBrowserPanel);
    FBrowserPanel->layout()->addWidget(FIEBrowser);
    FIEBrowser->OnTitleChange = [this](const std::string& title) {
        FCaption = title;
        FCaptionHint = title;
        const bool active = IsActive();
        ReportState(BrowserDataChange_Title, title, active);
        if (active) ReportState(BrowserDataChange_Address, FURL, false);
    };
    FIEBrowser->OnStatusTextChange = [this](const std::string& text) {
        // The status text of a page in the background is dropped.
        if (!IsActive()) return;
        const QString trimmed = QString::fromStdString(text).trimmed();
        // Blank text is shown as \"完成\" so that the status does not go empty: \"  \" trims to
        // nothing and is reported as \"完成\". Other text is passed on untrimmed.
        const bool done = trimmed.isEmpty() || trimmed == QStringLiteral("完成");
        ReportState(BrowserDataChange_StatusMessage, done ? "完成" : text, true);
    };
    FIEBrowser->OnNavigateComplete = [this](const std::string&) {
        // Takes the address the engine ended up at, which after a redirect differs from the one
        // asked for.
        FURL = FIEBrowser->LocationURL();
        if (IsActive()) ReportState(BrowserDataChange_Address, FURL, true);
        // Script state goes away with its document, so the preamble is run again after each
        // navigation.
        if (!FDcefBrowser->PageScriptPreamble.empty())
            FIEBrowser->ExecScript(FDcefBrowser->PageScriptPreamble);
    };
    FIEBrowser->OnDocumentComplete = [this](const std::string& address, bool topLevel) {
        // Applies the stored zoom again for each finished document; a page at 100% needs no call.
        if (FsZoom != "100%") ApplyIEZoom();
        if (FDcefBrowser->OnIEDocumentComplete)
            FDcefBrowser->OnIEDocumentComplete(this, address, topLevel);
    };
    FIEBrowser->OnDownloadBegin = [this] { FIsLoading = true; };
    FIEBrowser->OnDownloadComplete = [this] { FIsLoading = false; };
    FIEBrowser->OnNewWindow = [this]() { return FDcefBrowser->AdoptIENewWindow(this); };
    // Reads the option when asked, so a changed setting also holds for pages already open.
    FIEBrowser->PopupsKilled = [this] { return FDcefBrowser->Options().KillPopupAD; };
    FIEBrowser->OnAddFavorite = [this](const std::string& url, const std::string& title) {
        if (FDcefBrowser->OnIEAddFavorite) FDcefBrowser->OnIEAddFavorite(this, url, title);
    };
    FIEBrowser->OnExternalScheme = [this](const std::string& url) { OpenExternal(url); };
    FIEBrowser->OnWindowClosing = [this] {
        // Close after the engine's signal has returned; the page deletes its view.
        QPointer<TBrowserPage> self(this);
        // With the owner as context object the call is dropped if the owner goes first; the
        // QPointer covers the page going first.
        QTimer::singleShot(0, FDcefBrowser, [self] {
            if (self) self->Close();
        });
    };
    AttachIEKeys();
    // Navigation comes last, so that the handlers above are in place for the first load's reports.
    FURL = url;
    if (!url.empty()) FIEBrowser->Navigate(url);
}

void TBrowserPage::AttachIEKeys() {
    // The compatibility engine has no event table; its keys take the same road, so the find
    // bar and the shell's keys work on both engines.
    FIEKeyFilter = new TKeyEventFilter(FIEBrowser->View(), FIEBrowser);
    FIEKeyFilter->OnKey = [this](const TKeyEvent& key) {
        bool isShortcut = false, cancel = false;
        if (FDcefBrowser->OnPreKeyEvent)
            FDcefBrowser->OnPreKeyEvent(PageIndex(), key, isShortcut, cancel);
        // True keeps the key from the page. A key the owner cancels is not offered to
        // HandlePageKey.
        return cancel || HandlePageKey(key);
    };
}

// The bar is created at the first search and then reused; Open clears the earlier text. Nothing
// happens while there is no web page to search.
void TBrowserPage::SearchText() {
    QWebEnginePage* page = WebPage();
    if (!page) return;
    if (!FSearchTextBar) FSearchTextBar = new TSearchTextBar(FBrowserPanel, page, View());
    FSearchTextBar->Open();
}

QWebEnginePage* TBrowserPage::WebPage() const {
    if (FBasicBrowser) return FBasicBrowser->page();
    return FIEBrowser ? FIEBrowser->Page() : nullptr;
}

// Asked of the owner at each use instead of being stored, so a change in the page order needs no
// update here.
int TBrowserPage::PageIndex() const {
    return FDcefBrowser->PageIDToIndex(FPageID);
}

bool TBrowserPage::IsActive() const {
    return FDcefBrowser->ActivePageID() == FPageID;
}

QWebEngineView* TBrowserPage::View() const {
    if (FBasicBrowser) return FBasicBrowser;
    return FIEBrowser ? FIEBrowser->View() : nullptr;
}

void TBrowserPage::ReportState(TBrowserDataChangeKind kind, const std::string& value,
                               bool actived) {
    // The flag stops late reports from reaching the owner once the page has been detached.
    if (!FDetached && FDcefBrowser->OnPageStateChange)
        FDcefBrowser->OnPageStateChange(FPageID, kind, value, actived);
}

// Packs the load into a function object, so that the hang watch can decide when to run it. The
// address is captured by value because the caller's string may be gone by then, and FURL changes
// only when the load really runs.
void TBrowserPage::Load(const std::string& url) {
    auto load = [this, url] {
        if (FBasicBrowser)
            FBasicBrowser->LoadForUser(QUrl::fromUserInput(QString::fromStdString(url)));
        else if (FIEBrowser) {
            FURL = url;
            FIEBrowser->Navigate(url);
        }
    };
    // A page stuck in its own script would hold the new address back.
    if (FHangWatch)
        FHangWatch->Load(load);
    else
        load();
}

// The navigation commands end here, so that keys go to the page again and not to the control that
// gave the command.
void TBrowserPage::FocusAfter() {
    SetFocus();
}

void TBrowserPage::GoBack() {
    if (FBasicBrowser)
        FBasicBrowser->back();
    else if (FIEBrowser)
        FIEBrowser->GoBack();
    FocusAfter();
}

void TBrowserPage::GoForward() {
    if (FBasicBrowser)
        FBasicBrowser->forward();
    else if (FIEBrowser)
        FIEBrowser->GoForward();
    FocusAfter();
}

void TBrowserPage::Reload() {
    // A reload replaces what the notice was about, so the notice goes first.
    HideCrashNotice();
    if (FBasicBrowser)
        FBasicBrowser->reload();
    else if (FIEBrowser)
        FIEBrowser->Refresh();
    FocusAfter();
}

// Bypasses the cache on Chromium only; a compatibility page gets the same Refresh as in Reload.
void TBrowserPage::ReloadIgnoreCache() {
    HideCrashNotice();
    if (FBasicBrowser)
        FBasicBrowser->page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
    else if (FIEBrowser)
        FIEBrowser->Refresh();
    FocusAfter();
}

void TBrowserPage::StopLoad() {
    if (FBasicBrowser)
        FBasicBrowser->stop();
    else if (FIEBrowser)
        FIEBrowser->Stop();
    FocusAfter();
}

void TBrowserPage::Print() {
    if (FBasicBrowser)
        PrintWebView(FBasicBrowser, FDcefBrowser);
    else if (FIEBrowser)
        FIEBrowser->ExecWB(TIECommand::Print);
}

void TBrowserPage::ExecuteJavaScript(const std::string& code) {
    if (FBasicBrowser)
        FBasicBrowser->page()->runJavaScript(QString::fromStdString(code));
    else if (FIEBrowser)
        FIEBrowser->ExecScript(code);
}

void TBrowserPage::SetFocus() {
    if (FBasicBrowser)
        FBasicBrowser->setFocus();
    else if (FIEBrowser)
        FIEBrowser->SetFocusToDocument();
}

// Brings the page to the front and repeats its stored state, because switching pages changes
// nothing in the engine and so raises no title or address report. The active ID is set before the
// focus moves, so that a callback raised by the focus change already finds IsActive() true.
void TBrowserPage::Show() {
    FDcefBrowser->PageControl()->setCurrentWidget(FTabsheet);
    FDcefBrowser->SetActivePageID(FPageID);
    SetFocus();
    if (FBasicBrowser) {
        ReportState(BrowserDataChange_Title, FBasicBrowser->LastTitle(), true);
        ReportState(BrowserDataChange_Address, FBasicBrowser->LastAddress(), true);
    } else {
        ReportState(BrowserDataChange_Address, FURL, true);
    }
}

// Answers for Chromium pages; a compatibility page gives an empty string here and keeps its
// address in FURL.
std::string TBrowserPage::URL() const {
    return FBasicBrowser ? FBasicBrowser->MainFrameURL() : "";
}

bool TBrowserPage::isLoading() const {
    // For a compatibility page this is the flag set between OnDownloadBegin and
    // OnDownloadComplete.
    return FBasicBrowser ? FBasicBrowser->isLoading() : FIsLoading;
}
// A compatibility page answers false, as its history is not tracked here.
bool TBrowserPage::canGoBack() const {
    return FBasicBrowser && FBasicBrowser->canGoBack();
}
bool TBrowserPage::canGoForward() const {
    return FBasicBrowser && FBasicBrowser->canGoForward();
}

void TBrowserPage::ApplyIEZoom() {
    // One zoom mechanism for compatibility pages (the view's factor): stacking a body zoom
    // style on top of it would show 150% as 225%.
    QString text = QString::fromStdString(FsZoom);
    // The text is read as a whole number: \"125%\" gives 125, while a text such as \"12.5%\" fails
    // to convert and leaves the zoom as it is.
    text.remove(QLatin1Char('%'));
    bool ok = false;
    const int percent = text.trimmed().toInt(&ok);
    if (ok) FIEBrowser->ExecWB(TIECommand::OpticalZoom, percent);
}

void TBrowserPage::SetZoom(const std::string& text) {
    if (FBasicBrowser)
        FBasicBrowser->SetZoomLevel(FiZoom);
    else if (FIEBrowser) {
        // Stored with the percent sign, \"125\" becoming \"125%\", because OnDocumentComplete
        // compares the text with \"100%\".
        FsZoom = text.find('%') == std::string::npos ? text + "%" : text;
        ApplyIEZoom();
    }
}

// Goes up one whole level at a time and does nothing once the level has reached kMaxZoomLevel.
void TBrowserPage::AddZoomLevel() {
    if (FBasicBrowser && FBasicBrowser->ZoomLevel() < kMaxZoomLevel)
        FBasicBrowser->SetZoomLevel(FBasicBrowser->ZoomLevel() + 1);
}

void TBrowserPage::ReduceZoomLevel() {
    if (FBasicBrowser && FBasicBrowser->ZoomLevel() > kMinZoomLevel)
        FBasicBrowser->SetZoomLevel(FBasicBrowser->ZoomLevel() - 1);
}

void TBrowserPage::ResetZoomLevel() {
    if (FBasicBrowser) FBasicBrowser->SetZoomLevel(0);
}

// Empty for a compatibility page, whose zoom is kept as text in FsZoom.
std::string TBrowserPage::ZoomLevel() const {
    return FBasicBrowser ? ZoomTextForLevel(FBasicBrowser->ZoomLevel()) : std::string();
}

// A toggle: the first call opens the developer tools below the page, the next one closes them.
// Chromium pages only.
void TBrowserPage::DebugTool() {
    if (!FBasicBrowser) return;
    if (FDebugView) {
        // The tools page is a child of FDebugView and is deleted with it, so the inspected page
        // has to let go of it first.
        FBasicBrowser->page()->setDevToolsPage(nullptr);
        delete FDebugView;
        FDebugView = nullptr;
        return;
    }
    FDebugView = new QWebEngineView(FSplitter);
    auto* toolsPage = new QWebEnginePage(FDcefBrowser->Profiles().Chromium(), FDebugView);
    FDebugView->setPage(toolsPage);
    FSplitter->addWidget(FDebugView);
    FBasicBrowser->page()->setDevToolsPage(toolsPage);
    const int total = FDcefBrowser->PageControl()->height();
    const int tools = int(std::nearbyint(0.4 * total)); // halves round to even
    // The tools get two fifths of the height and the page the rest: of 803 pixels, 0.4 * 803 =
    // 321.2 rounds to 321, which leaves 482 for the page.
    FSplitter->setSizes({total - tools, tools});
}

// The owner closes the page by its ID; the page does not delete itself here.
void TBrowserPage::Close() {
    FDcefBrowser->ClosePage(FPageID, true);
}

void TBrowserPage::GetSource() {
    if (FBasicBrowser) FDcefBrowser->GetSource();
}

} // namespace ovx
