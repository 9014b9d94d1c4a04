#include "pageengine/pages/BasicBrowser.h"

#include "pageengine/engine/ZoomTable.h"
#include "pageengine/events/UserInputWatcher.h"
#include "pageengine/chromium/ChromiumPage.h"
#include "platform/TickCount.h"

#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>

namespace ovx {

TBasicBrowser::TBasicBrowser(QWebEngineProfile* profile, int pageID, const std::string& defaultUrl,
                             QWidget* parent)
    : QWebEngineView(parent), FBasicDcefBrowserEvents(std::make_unique<TBasicDcefBrowserEvents>()),
      FPage(new TChromiumPage(profile, *FBasicDcefBrowserEvents, this)), FPageID(pageID),
      FLastAddress(defaultUrl) {
    setPage(FPage);
    setAcceptDrops(false); // drops belong to the main window
    connect(FPage, &QWebEnginePage::linkHovered, this, [this](const QString& url) {
        if (OnStatusMessage) OnStatusMessage(url.toStdString());
    });
    connect(FPage, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        FLastAddress = url.toString().toStdString();
        if (OnAddressChange) OnAddressChange(FLastAddress);
    });
    connect(FPage, &QWebEnginePage::titleChanged, this, &TBasicBrowser::HandleTitle);
    connect(FPage, &QWebEnginePage::loadingChanged, this, &TBasicBrowser::HandleLoading);
    ConnectEngineEvents();
    new TUserInputWatcher(this, FActivation);
}

void TBasicBrowser::LoadForUser(const QUrl& address) {
    FActivation.Load(ActivationAddressKey(address));
    load(address);
}

bool TBasicBrowser::StartedByUser(const QUrl& address) {
    return FActivation.Consume(GetTickCount(), ActivationAddressKey(address));
}

TBasicBrowser::~TBasicBrowser() {
    // Nothing the engine still reports may reach the page's owner from here on.
    FBasicDcefBrowserEvents->Disconnect();
    setPage(nullptr);
    delete FPage;
}

std::string TBasicBrowser::MainFrameURL() const {
    return FPage->url().toString().toStdString();
}

void TBasicBrowser::SetZoomLevel(double level) {
    FZoomLevel = level;
    FPage->setZoomFactor(ZoomFactorForLevel(level));
}

void TBasicBrowser::HandleTitle(const QString& title) {
    // Every title the engine reports is the page's title, also one that repeats the address
    // (the engine's own choice for a page without <title>).
    FLastTitle = title.toStdString();
    if (OnTitleChange) OnTitleChange(FLastTitle);
}

void TBasicBrowser::HandleLoading(const QWebEngineLoadingInfo& info) {
    FCanGoBack = FPage->history()->canGoBack();
    FCanGoForward = FPage->history()->canGoForward();
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        FIsLoading = true;
        if (OnLoadingStateChange) OnLoadingStateChange();
        if (OnLoadStart) OnLoadStart();
        return;
    }
    FIsLoading = false;
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) FActivation.DocumentShown();
    if (OnLoadingStateChange) OnLoadingStateChange();
    // A reload or an aborted load (a download) brings no new title: the old one stays. Only a
    // page that never got one is named here.
    if (FLastTitle.empty()) {
        FLastTitle = "无标题";
        if (OnTitleChange) OnTitleChange(FLastTitle);
    }
    int status = 0;
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
        status = 200;
    else if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        status = info.errorCode();
    if (OnLoadEnd) OnLoadEnd(status);
}

} // namespace ovx
