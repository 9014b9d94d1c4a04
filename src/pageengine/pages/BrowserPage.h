#pragma once
// One page of the multi-page control: one engine, one page ID, for its whole life.
#include "pageengine/engine/EngineTypes.h"
#include "pageengine/engine/KernelType.h"
#include "pageengine/events/DialogFlood.h"
#include "pageengine/events/FieldInsertion.h"

#include <QObject>
#include <functional>
#include <string>

class QWidget;
class QSplitter;
class QWebEngineView;
class QWebEnginePage;
class QWebEngineNewWindowRequest;
class QMenu;
class QPoint;

namespace ovx {

class TCustomDcefBrowser;
class TBasicBrowser;
class TIECompatBrowser;
class TSearchTextBar;
class TKeyEventFilter;

class TBrowserPage : public QObject {
public:
    TBrowserPage(TCustomDcefBrowser* owner, TKernelType kernelType, int pageID,
                 const std::string& url, bool show, const std::string& zoomStr, bool createByPopup,
                 const std::string& defaultEncoding);
    ~TBrowserPage() override;

    TKernelType KernelType() const { return FKernelType; }
    int PageID() const { return FPageID; }
    int PageIndex() const;
    bool CreateByPopup() const { return FCreateByPopup; }
    TBasicBrowser* WebKitBrowser() const { return FBasicBrowser; }
    TIECompatBrowser* IEBrowser() const { return FIEBrowser; }
    QWidget* Sheet() const { return FTabsheet; }
    QWebEngineView* View() const; // the engine's web view, whichever kind
    QWebEnginePage* WebPage() const;

    // Zoom as text ("125%") and as level code; the shell keeps both up to date.
    const std::string& sZoom() const { return FsZoom; }
    void SetsZoom(const std::string& zoom) { FsZoom = zoom; }
    int iZoom() const { return FiZoom; }
    void SetiZoom(int code) { FiZoom = code; }
    const std::string& Caption() const { return FCaption; }
    const std::string& CaptionHint() const { return FCaptionHint; }

    void Load(const std::string& url);
    void GoBack();
    void GoForward();
    void Reload();
    void ReloadIgnoreCache();
    void StopLoad();
    void Print();
    void ExecuteJavaScript(const std::string& code);
    // Puts content into the field the user took from the context menu; done(false) when that
    // field or its document is gone.
    void InsertIntoField(const TFieldTarget& target, const QString& content, bool html,
                         std::function<void(bool inserted)> done = {});
    void SetFocus();
    void Show();
    std::string URL() const;
    bool isLoading() const;
    bool canGoBack() const;
    bool canGoForward() const;
    // Chromium pages: applies the level code iZoom; compatibility pages: the zoom text.
    void SetZoom(const std::string& text);
    void AddZoomLevel();
    void ReduceZoomLevel();
    void ResetZoomLevel();
    std::string ZoomLevel() const;
    void DebugTool();
    bool DebugToolOpen() const { return FDebugView != nullptr; }
    QWebEngineView* DebugView() const { return FDebugView; }
    // Opens the find bar (created on first use); both engines.
    void SearchText();
    TSearchTextBar* SearchBar() const { return FSearchTextBar; }
    void Close();
    void GetSource();
    // The encoding forced on this page ("" for automatic); setting it reloads the page.
    const std::string& TextEncoding() const { return FTextEncoding; }
    void SetTextEncoding(const std::string& encoding);
    // The notice shown in place of the page after its renderer process has ended; null until
    // the first time. Reload (F5, the button, the notice's own button) brings the page back.
    class TPageCrashNotice* CrashNotice() const {
        return FCrashNotice;
    }
    bool Crashed() const;
    // Watches whether the page's renderer still answers (offer to wait or end it).
    class TPageHangWatch* HangWatch() const {
        return FHangWatch;
    }

    // Detaches the page from its engine's reports before it is destroyed.
    void Detach();
    // Destroys the page once no engine call of it is waiting on a dialog; open dialogs of
    // the page are rejected first.
    void DeleteWhenIdle();

    // Pop-ups: the page made for a pop-up takes the engine's new window.
    void AcceptPopup(QWebEngineNewWindowRequest& request);

    // A download question the page raised on its own is one of its windows, under the flood
    // guard of its engine's other windows. False: the user has stopped them.
    bool MayAskForDownload();
    void DownloadQuestionClosed();

private:
    void CreateWebKit(const std::string& url);
    void CreateIE(const std::string& url);
    void ReportState(TBrowserDataChangeKind kind, const std::string& value, bool actived);
    bool IsActive() const;
    void ApplyIEZoom();
    void FocusAfter();
    void AttachEventTable();
    void AttachPopupAdoption();
    void AttachIEKeys();
    bool HandlePageKey(const TKeyEvent& key);
    void RunScriptDialog(const std::string& origin, TJsDialogType type, const std::string& text,
                         const std::string& defaultText, const TJsDialogCallback& done);
    void OpenExternal(const std::string& url);
    void AttachTextEncoding();
    void AttachMathRendering();
    void AttachFieldInsertion();
    void PopupContextMenu(QMenu* menu, const QPoint& globalPos);
    void AttachCrashNotice();
    void AttachHangWatch();
    void ShowCrashNotice(int status, int exitCode);
    void HideCrashNotice();

    TCustomDcefBrowser* FDcefBrowser;
    TKernelType FKernelType;
    int FPageID;
    bool FCreateByPopup;
    std::string FDefaultEncoding;
    QWidget* FTabsheet = nullptr;
    QSplitter* FSplitter = nullptr;
    QWidget* FBrowserPanel = nullptr;
    QWebEngineView* FDebugView = nullptr;
    TBasicBrowser* FBasicBrowser = nullptr;
    TIECompatBrowser* FIEBrowser = nullptr;
    TSearchTextBar* FSearchTextBar = nullptr;
    TKeyEventFilter* FIEKeyFilter = nullptr;
    TDialogFlood FDialogFlood;
    bool FAdopted = false;
    std::string FURL;
    bool FIsLoading = false;
    bool FDetached = false;
    std::string FsZoom;
    int FiZoom = 0;
    std::string FCaption, FCaptionHint;
    std::string FTextEncoding;
    bool FEncodingArmed = false;
    class TPageCrashNotice* FCrashNotice = nullptr;
    class TPageHangWatch* FHangWatch = nullptr;
};

} // namespace ovx
