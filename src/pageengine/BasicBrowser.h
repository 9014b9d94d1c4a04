/*
 * Pairs a web view with a page that points back to it, and keeps the loading, history, title,
 * address and zoom state that the host can read without asking the engine. Events leave through
 * std::function members; these start empty, and calling an empty one throws, so a target or a test
 * is needed first.
 */
#pragma once
// Host of one Chromium (ktWebKit) page: the web view and the page state the engine reports.
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <string>

namespace ovx {

class TBasicBrowser;

class TChromiumPage : public QWebEnginePage {
public:
    TChromiumPage(QWebEngineProfile* profile, TBasicBrowser* owner);

protected:
    // The empty body replaces Qt's default, which would write the page's console output to the
    // application log.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    // A plain back pointer that the page does not own; it is usable only while the browser lives.
    TBasicBrowser* FOwner;
};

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

    double ZoomLevel() const { return FZoomLevel; }
    void SetZoomLevel(double level);

    // Reports of the engine, already reduced to what the page needs.
    std::function<void(const std::string&)> OnStatusMessage;
    std::function<void(const std::string&)> OnAddressChange;
    std::function<void(const std::string&)> OnTitleChange;
    std::function<void()> OnLoadStart;
    std::function<void(int httpStatusCode)> OnLoadEnd;
    std::function<void()> OnLoadingStateChange;
    std::function<QWebEnginePage*()> OnNewWindow;

private:
    void HandleLoading(const class QWebEngineLoadingInfo& info);
    void HandleTitle(const QString& title);

    TChromiumPage* FPage;
    int FPageID;
    // Starts true, so a new browser reads as loading before the engine has reported anything.
    bool FIsLoading = true;
    bool FCanGoBack = false;
    bool FCanGoForward = false;
    // Gives LastTitle() a text before the first title is known.
    std::string FLastTitle = "正在加载";
    std::string FLastAddress;
    double FZoomLevel = 0;
};

} // namespace ovx
