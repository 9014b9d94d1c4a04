#pragma once
// Host of one Chromium (ktWebKit) page: the web view and the page state the engine reports.
#include "pageengine/events/UserActivation.h"
#include "pageengine/pages/BasicDcefBrowserEvents.h"

#include <QWebEngineView>
#include <functional>
#include <memory>
#include <string>

class QMenu;

namespace ovx {

class TChromiumPage;
class TKeyEventFilter;

class TBasicBrowser : public QWebEngineView {
    Q_OBJECT
public:
    TBasicBrowser(QWebEngineProfile* profile, int pageID, const std::string& defaultUrl,
                  QWidget* parent = nullptr);
    ~TBasicBrowser() override;

    int PageID() const { return FPageID; }
    bool isLoading() const { return FIsLoading; }
    bool canGoBack() const { return FCanGoBack; }
    bool canGoForward() const { return FCanGoForward; }
    const std::string& LastTitle() const { return FLastTitle; }
    const std::string& LastAddress() const { return FLastAddress; }
    std::string MainFrameURL() const;

    // Loads an address for the user (typed, a favorite, a new tab): its download is the
    // user's.
    void LoadForUser(const QUrl& address);
    // Whether the user started what the page starts now (for address, when it is a
    // download): a click or key just before, or the address loaded for the user. Uses it up.
    bool StartedByUser(const QUrl& address);
    TUserActivation& Activation() { return FActivation; }

    double ZoomLevel() const { return FZoomLevel; }
    void SetZoomLevel(double level);

    // Reports of the engine, already reduced to what the page needs.
    std::function<void(const std::string&)> OnStatusMessage;
    std::function<void(const std::string&)> OnAddressChange;
    std::function<void(const std::string&)> OnTitleChange;
    std::function<void()> OnLoadStart;
    std::function<void(int httpStatusCode)> OnLoadEnd;
    std::function<void()> OnLoadingStateChange;
    // Shows the context menu built for the engine's request (default: at once, as it is).
    std::function<void(QMenu* menu, const QPoint& globalPos)> ShowContextMenu;

    // The page's event table: the engine's callbacks arrive here.
    TBasicDcefBrowserEvents& Events() { return *FBasicDcefBrowserEvents; }
    TChromiumPage* ChromiumPage() const { return FPage; }

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void ConnectEngineEvents();

    void HandleLoading(const class QWebEngineLoadingInfo& info);
    void HandleTitle(const QString& title);

    std::unique_ptr<TBasicDcefBrowserEvents> FBasicDcefBrowserEvents;
    TUserActivation FActivation;
    TChromiumPage* FPage;
    TKeyEventFilter* FKeyFilter = nullptr;
    int FPageID;
    bool FIsLoading = true;
    bool FCanGoBack = false;
    bool FCanGoForward = false;
    std::string FLastTitle = "正在加载";
    std::string FLastAddress;
    double FZoomLevel = 0;
};

} // namespace ovx
