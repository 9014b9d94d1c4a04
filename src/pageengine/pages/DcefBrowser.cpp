/*
 * Keeps an ordered list of pages in FPageItems and turns calls on the control into calls on the
 * active page. A page is addressed by a lasting id from FAddUpPageID or by its current index,
 * which shifts when an earlier page closes. New pages enter the list before OnPageAdd runs, and a
 * closing page stays in it until OnPageClose has returned, so handlers can look up both. Pop-ups
 * wait in FPendingPopups until AdoptPopup lists them. Closed addresses go to FClosedPageURL, from
 * which the reopen methods take them back.
 */
#include "pageengine/pages/DcefBrowser.h"

#include "pageengine/engine/EngineRuntime.h"
#include "pageengine/events/PageTexts.h"
#include "pageengine/pages/BasicBrowser.h"
#include "pageengine/pages/BrowserPage.h"

#include <QCoreApplication>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ovx {

TCustomDcefBrowser::TCustomDcefBrowser(TEngineProfiles& profiles, const std::string& appPath,
                                       QWidget* parent)
    : QWidget(parent), FProfiles(profiles), FPageControl(new QStackedWidget(this)),
      FOptions(appPath), FAppPath(appPath) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FPageControl);
    FDownloadManager.OnNoFolder = [this](const std::string& name, const std::string& folder) {
        ShowDownloadFailure(QString::fromStdString(name),
                            PageText("sDownloadNoFolder", "无法创建下载文件夹“%1”")
                                .arg(QString::fromStdString(folder)));
    };
}

// Deletes the pages here, while FPageControl and the other members still exist; QWidget's own
// destructor runs only after the members are gone. A pop-up still waiting is not in the first
// list, so it needs the second loop.
TCustomDcefBrowser::~TCustomDcefBrowser() {
    for (TBrowserPage* page : FPageItems)
        delete page;
    FPageItems.clear();
    for (TBrowserPage* page : FPendingPopups)
        delete page;
    FPendingPopups.clear();
}

// Returns the new page's index, not its id. An empty url opens FDefaultUrl, while OnPageAdd still
// receives the empty string. Any kernel type but ktWebKit becomes ktIE.
int TCustomDcefBrowser::AddPage(TKernelType kernelType, const std::string& url, bool show,
                                bool addAtLast, const std::string& zoomStr) {
    const std::string address = url.empty() ? FDefaultUrl : url;
    // The counter starts at -1, so the first page gets id 0.
    const int id = ++FAddUpPageID;
    auto* page = new TBrowserPage(this, kernelType == ktWebKit ? ktWebKit : ktIE, id, address, show,
                                  zoomStr, false, FDefaultEncoding);
    FPageItems.push_back(page);
    if (OnPageAdd) OnPageAdd(id, addAtLast, url);
    return int(FPageItems.size()) - 1;
}

TBrowserPage* TCustomDcefBrowser::CreatePopupPage(TBrowserPage* opener,
                                                  const std::string& targetUrl) {
    // The page stays out of the list until the engine has given it the pop-up, so page
    // indexes and the shell's tabs stay in step meanwhile.
    const int id = ++FAddUpPageID;
    auto* page = new TBrowserPage(this, ktWebKit, id, targetUrl, false, opener->sZoom(), true,
                                  FDefaultEncoding);
    FPendingPopups.push_back(page);
    return page;
}

void TCustomDcefBrowser::AdoptPopup(TBrowserPage* page, const std::string& targetUrl) {
    // Leaving one list before entering the other keeps the page from being deleted twice by the
    // destructor.
    std::erase(FPendingPopups, page);
    FPageItems.push_back(page);
    page->SetZoom(page->sZoom());
    if (OnPageAdd) OnPageAdd(page->PageID(), true, targetUrl);
    page->Show();
}

TIECompatBrowser* TCustomDcefBrowser::AdoptIENewWindow(TBrowserPage* opener) {
    // The engine loads the requested address into the new page itself; an initial
    // "about:blank" load would only race with it.
    const int id = ++FAddUpPageID;
    // Built here rather than through AddPage, which would replace the empty address with
    // FDefaultUrl.
    auto* page = new TBrowserPage(this, ktIE, id, std::string(), true, opener->sZoom(), false,
                                  FDefaultEncoding);
    FPageItems.push_back(page);
    if (OnPageAdd) OnPageAdd(id, true, "about:blank");
    page->Show();
    return page->IEBrowser();
}

int TCustomDcefBrowser::PageIDToIndex(int pageID) const {
    for (size_t i = 0; i < FPageItems.size(); ++i)
        if (FPageItems[i]->PageID() == pageID) return int(i);
    return -1;
}

int TCustomDcefBrowser::PageIndexToID(int index) const {
    if (index < 0 || index >= int(FPageItems.size())) return -1;
    return FPageItems[index]->PageID();
}

// An id of -1 matches no page, so ActivePage() is null while FActivePageID is -1.
TBrowserPage* TCustomDcefBrowser::GetPageByID(int pageID) const {
    const int index = PageIDToIndex(pageID);
    return index < 0 ? nullptr : FPageItems[index];
}

TBrowserPage* TCustomDcefBrowser::GetPageByIndex(int index) const {
    if (index < 0 || index >= int(FPageItems.size())) return nullptr;
    return FPageItems[index];
}

// Returns the id of the page to show next, or -1 if pageID is unknown or no neighbour is left. The
// id comes back even when needShowPage is false. With ids 0, 1 and 2 listed, closing 1 returns 2,
// and closing 2 returns 1.
int TCustomDcefBrowser::ClosePage(int pageID, bool needShowPage) {
    const int index = PageIDToIndex(pageID);
    if (index < 0) return -1;
    TBrowserPage* page = FPageItems[index];
    // Recorded first, because the steps below detach the page and hand it over for deletion.
    FClosedPageURL.push_back(page->KernelType() == ktWebKit
                                 ? page->URL()
                                 : (page->IEBrowser() ? page->IEBrowser()->LocationURL() : ""));
    TBrowserPage* neighbour = nullptr;
    if (index + 1 < int(FPageItems.size()))
        neighbour = FPageItems[index + 1];
    else if (index > 0)
        neighbour = FPageItems[index - 1];
    const int showPageID = neighbour ? neighbour->PageID() : -1;
    if (OnPageClose) OnPageClose(pageID, showPageID);

    // The page may be closing from inside one of its engine's signals, so the engine objects
    // are destroyed once control is back in the event loop.
    page->Detach();
    FPageControl->removeWidget(page->Sheet());
    page->Sheet()->hide();
    page->Sheet()->setParent(nullptr); // the page deletes its sheet; the container must not
    FPageItems.erase(FPageItems.begin() + index);
    page->DeleteWhenIdle();
    // Cleared before the neighbour is shown; if none is, ActivePage() stays null and the
    // forwarding methods do nothing.
    if (FActivePageID == pageID) FActivePageID = -1;

    if (!FPageItems.empty() && needShowPage && neighbour) neighbour->Show();
    // Checked whatever needShowPage says, so a batch that closes the last page also gets here.
    if (FPageItems.empty() && FOptions.TerminateAppWhenAllPageClosed) {
        if (OnTerminate)
            OnTerminate();
        else
            QCoreApplication::exit(0);
    }
    return showPageID;
}

// Unknown or repeated ids are passed over, as the single ClosePage returns -1 for them. The result
// is showPageID only if that page outlived the batch and was shown, otherwise -1.
int TCustomDcefBrowser::ClosePage(const std::vector<int>& pageIDs, bool needShowPage,
                                  int showPageID) {
    for (int id : pageIDs)
        ClosePage(id, false);
    if (needShowPage && showPageID >= 0) {
        if (TBrowserPage* page = GetPageByID(showPageID)) {
            page->Show();
            return showPageID;
        }
    }
    return -1;
}

// Goes from the back so that an erase does not move the pages still to be visited. The bound is
// tested again because an OnPageClose handler may itself have closed pages.
void TCustomDcefBrowser::CloseAllOtherPage(int pageID) {
    for (int i = int(FPageItems.size()) - 1; i >= 0; --i)
        if (i < int(FPageItems.size()) && FPageItems[i]->PageID() != pageID)
            ClosePage(FPageItems[i]->PageID(), false);
    ShowPage(pageID);
}

void TCustomDcefBrowser::ShowPage(int pageID, bool) {
    if (TBrowserPage* page = GetPageByID(pageID)) page->Show();
}

// Takes the oldest address, so repeated calls reopen pages in the order they were closed. The page
// comes back on ktWebKit at 100%, whichever engine and zoom it had.
void TCustomDcefBrowser::ReOpenClosedPage() {
    if (FClosedPageURL.empty()) return;
    const std::string url = FClosedPageURL.front();
    FClosedPageURL.erase(FClosedPageURL.begin());
    AddPage(ktWebKit, url, true, true, "100%");
}

void TCustomDcefBrowser::ReOpenLastClosedPage() {
    if (FClosedPageURL.empty()) return;
    const std::string url = FClosedPageURL.back();
    FClosedPageURL.pop_back();
    AddPage(ktWebKit, url, true, true, "100%");
}

void TCustomDcefBrowser::CopyPage(TKernelType kernelType, int pageID, bool show) {
    if (TBrowserPage* page = GetPageByID(pageID))
        AddPage(kernelType, page->URL(), show, false, page->sZoom());
}

void TCustomDcefBrowser::GetSource() {
    TBrowserPage* page = ActivePage();
    if (page && page->KernelType() == ktWebKit)
        AddPage(ktWebKit, "view-source:" + page->URL(), true, true, "100%");
}

// Opens a page only if the list is empty; with pages but none active the call does nothing.
void TCustomDcefBrowser::Load(const std::string& url) {
    if (FPageItems.empty()) {
        AddPage(ktWebKit, url, true, true, "100%");
        return;
    }
    if (TBrowserPage* page = ActivePage()) page->Load(url);
}

// Unlike Load, opens nothing on an empty list, as it needs an active page.
void TCustomDcefBrowser::GoHome() {
    if (ActivePage()) Load(FDefaultUrl);
}

// Defines a method that calls the page method of the same name, or does nothing without an active
// page.
#define OVX_FORWARD(name)                                                                          \
    void TCustomDcefBrowser::name() {                                                              \
        if (TBrowserPage* page = ActivePage()) page->name();                                       \
    }
OVX_FORWARD(GoBack)
OVX_FORWARD(GoForward)
OVX_FORWARD(Reload)
OVX_FORWARD(ReloadIgnoreCache)
OVX_FORWARD(StopLoad)
OVX_FORWARD(Print)
OVX_FORWARD(DebugTool)
OVX_FORWARD(AddZoomLevel)
OVX_FORWARD(ReduceZoomLevel)
OVX_FORWARD(ResetZoomLevel)
#undef OVX_FORWARD

void TCustomDcefBrowser::SearchText() {
    if (TBrowserPage* page = ActivePage()) page->SearchText();
}

void TCustomDcefBrowser::SetPageFocus() {
    if (TBrowserPage* page = ActivePage()) page->SetFocus();
}

void TCustomDcefBrowser::ExecuteJavaScript(const std::string& code) {
    if (TBrowserPage* page = ActivePage()) page->ExecuteJavaScript(code);
}

// The queries from here on answer false or an empty string when no page is active.
bool TCustomDcefBrowser::isLoading() const {
    const TBrowserPage* page = ActivePage();
    return page && page->isLoading();
}
bool TCustomDcefBrowser::canGoBack() const {
    const TBrowserPage* page = ActivePage();
    return page && page->canGoBack();
}
bool TCustomDcefBrowser::canGoForward() const {
    const TBrowserPage* page = ActivePage();
    return page && page->canGoForward();
}

std::string TCustomDcefBrowser::ZoomLevel() const {
    const TBrowserPage* page = ActivePage();
    return page ? page->ZoomLevel() : std::string();
}

std::string TCustomDcefBrowser::LocationUrl() const {
    const TBrowserPage* page = ActivePage();
    if (!page) return {};
    if (page->WebKitBrowser()) return page->WebKitBrowser()->LastAddress();
    return page->IEBrowser()->LocationURL();
}

std::string TCustomDcefBrowser::LocationName() const {
    const TBrowserPage* page = ActivePage();
    if (!page) return {};
    if (page->WebKitBrowser()) return page->WebKitBrowser()->LastTitle();
    return page->IEBrowser()->LocationName();
}

} // namespace ovx
