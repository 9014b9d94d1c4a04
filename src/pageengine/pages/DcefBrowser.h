#pragma once
// The multi-page browser control: an ordered list of pages, each on one of two engines, shown
// one at a time. The shell draws the tabs; this control only keeps pages and reports events.
#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/downloads/DownloadManager.h"
#include "pageengine/engine/BrowserOptions.h"
#include "pageengine/engine/KernelType.h"
#include "pageengine/events/FieldInsertion.h"
#include "pageengine/pages/DcefBrowserEvents.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QStackedWidget;
class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWebEngineProfile;

namespace ovx {

class TBrowserPage;
class TEngineProfiles;
class TBasicDownloadOSR;
class TQtEngineDownload;

class TCustomDcefBrowser : public QWidget, public TDcefBrowserEngineEvents {
public:
    TCustomDcefBrowser(TEngineProfiles& profiles, const std::string& appPath,
                       QWidget* parent = nullptr);
    ~TCustomDcefBrowser() override;

    int AddPage(TKernelType kernelType, const std::string& url, bool show, bool addAtLast,
                const std::string& zoomStr);
    int ClosePage(int pageID, bool needShowPage);
    int ClosePage(const std::vector<int>& pageIDs, bool needShowPage, int showPageID);
    void CloseAllOtherPage(int pageID);
    void ShowPage(int pageID, bool focus = false);
    void ReOpenClosedPage();
    // The newest entry instead of the oldest: what a user's "reopen closed tab" expects.
    void ReOpenLastClosedPage();
    void CopyPage(TKernelType kernelType, int pageID, bool show);
    void GetSource();
    void Load(const std::string& url);
    void GoHome();
    void GoBack();
    void GoForward();
    void Reload();
    void ReloadIgnoreCache();
    void StopLoad();
    void Print();
    void SearchText();
    void DebugTool();
    void SetPageFocus();
    void ExecuteJavaScript(const std::string& code);
    void AddZoomLevel();
    void ReduceZoomLevel();
    void ResetZoomLevel();
    void DownloadFile(const std::string& url);
    // Creates the download browser once.
    void CheckDownProIsCreate();
    TDcefBrowserDownloadManager& DownloadManager() { return FDownloadManager; }

    int PageIDToIndex(int pageID) const;
    int PageIndexToID(int index) const;
    TBrowserPage* GetPageByID(int pageID) const;
    TBrowserPage* GetPageByIndex(int index) const;

    TBrowserPage* ActivePage() const { return GetPageByID(FActivePageID); }
    int ActivePageIndex() const { return PageIDToIndex(FActivePageID); }
    int ActivePageID() const { return FActivePageID; }
    void SetActivePageID(int id) { FActivePageID = id; }
    int PageCount() const { return int(FPageItems.size()); }
    int ClosedPageCount() const { return int(FClosedPageURL.size()); }
    const std::vector<std::string>& ClosedPageURLs() const { return FClosedPageURL; }
    bool isLoading() const;
    bool canGoBack() const;
    bool canGoForward() const;
    std::string ZoomLevel() const;
    std::string LocationUrl() const;
    std::string LocationName() const;

    const std::string& DefaultURL() const { return FDefaultUrl; }
    void SetDefaultURL(const std::string& url) { FDefaultUrl = url; }
    const std::string& DefaultEncoding() const { return FDefaultEncoding; }
    void SetDefaultEncoding(const std::string& e) { FDefaultEncoding = e; }
    const std::string& AppPath() const { return FAppPath; }
    void SetAppPath(const std::string& p) { FAppPath = p; }
    TDcefBrowserOptions& Options() { return FOptions; }
    // The content filters the compatibility pages are created with.
    TContentFilters ContentFilters;
    // Script run in every compatibility page after each completed navigation.
    std::string PageScriptPreamble;
    // Pages that hold MathML get it drawn (a setting; on unless the user turns it off).
    bool DrawMathML = true;

    TEngineProfiles& Profiles() { return FProfiles; }
    QStackedWidget* PageControl() const { return FPageControl; }

    std::function<void(int pageID, bool addAtLast, const std::string& url)> OnPageAdd;
    std::function<void(int closePageID, int showPageID)> OnPageClose;
    std::function<void(int pageID, TBrowserDataChangeKind kind, const std::string& value,
                       bool pageActived)>
        OnPageStateChange;
    std::function<void(int pageID, TBrowserPage* page, bool isLoading, bool canGoBack,
                       bool canGoForward)>
        OnPageLoadingStateChange;
    // Compatibility pages: each completed document (top level or frame), after the page's
    // zoom has been applied again; the command channel hangs here.
    std::function<void(TBrowserPage* page, const std::string& url, bool topLevel)>
        OnIEDocumentComplete;
    // Compatibility pages: the page asks to add an address to the favorites (after the user
    // acted on it); the browser's own dialog should show.
    std::function<void(TBrowserPage* page, const std::string& url, const std::string& title)>
        OnIEAddFavorite;
    // The user chose "insert formula" (graph false) or "insert graph" in a text field's context
    // menu of page; target names the field until its document goes.
    std::function<void(TBrowserPage* page, const TFieldTarget& target, bool graph)>
        OnInsertIntoField;
    // Runs when the last page has closed and TerminateAppWhenAllPageClosed is on; the default
    // ends the application's event loop with exit code 0.
    std::function<void()> OnTerminate;

private:
    friend class TBrowserPage;
    // A page for a pop-up of opener: not listed and not announced until its browser exists.
    TBrowserPage* CreatePopupPage(TBrowserPage* opener, const std::string& targetUrl);
    void AdoptPopup(TBrowserPage* page, const std::string& targetUrl);
    TIECompatBrowser* AdoptIENewWindow(TBrowserPage* opener);
    // Downloads of a profile reach this control's pages from the first page on.
    void WatchDownloads(QWebEngineProfile* profile);
    void HandleDownloadRequest(QWebEngineDownloadRequest* request);
    // A download that could not be saved says so, naming the file and the reason.
    void ShowDownloadFailure(const QString& name, const QString& reason);
    // Closes the tab (never the last) or blank pop-up window that only started a download.
    void CloseIfOnlyForDownload(const QWebEnginePage* source);
    void ScheduleDownloadOnlyClose(int pageID, qint64 delayMs);
    static constexpr qint64 DownloadOnlyQuietMs = 1500;
    TBrowserPage* PageOfWebPage(const QWebEnginePage* webPage) const;

    TEngineProfiles& FProfiles;
    QStackedWidget* FPageControl;
    TDcefBrowserDownloadManager FDownloadManager;
    std::vector<TBrowserPage*> FPageItems;
    std::vector<TBrowserPage*> FPendingPopups;
    TBasicDownloadOSR* FDownloadOSR = nullptr;
    QSet<QWebEngineProfile*> FWatchedProfiles;
    // Started by DownloadFile, not by a page's navigation: a count per address, since the
    // same address may be asked for more than once before its requests arrive.
    QHash<QUrl, int> FAskedDownloads;
    // Downloads a Chromium page started without the user, handed to the download browser:
    // the page's id by address, until the download browser's request for it comes.
    QHash<QUrl, int> FUnaskedHandOvers;
    // Pages opened only for a download, closing once their requests have stopped arriving.
    QHash<int, qint64> FDownloadOnlyCloseDue;
    QHash<int, std::shared_ptr<TQtEngineDownload>> FLiveDownloads;
    std::vector<std::string> FClosedPageURL;
    QPointer<QMessageBox> FDownloadFailure;
    TDcefBrowserOptions FOptions;
    std::string FDefaultUrl = "about:blank";
    std::string FDefaultEncoding;
    int FActivePageID = -1;
    int FAddUpPageID = -1;
    std::string FAppPath;
};

class TDcefBrowser : public TCustomDcefBrowser {
public:
    using TCustomDcefBrowser::TCustomDcefBrowser;
};

} // namespace ovx
