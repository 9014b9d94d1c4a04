// Downloads of the control: the profiles' download requests reach the page they came from
// (which hands them to the download browser) or, for the download browser and compatibility
// pages, the download manager.
#include "pageengine/downloads/BasicDownloadOSR.h"
#include "pageengine/downloads/DownloadNaming.h"
#include "pageengine/downloads/QtEngineDownload.h"
#include "pageengine/engine/EngineRuntime.h"
#include "pageengine/pages/BasicBrowser.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "platform/TickCount.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace ovx {

void TCustomDcefBrowser::WatchDownloads(QWebEngineProfile* profile) {
    if (FWatchedProfiles.contains(profile)) return;
    FWatchedProfiles.insert(profile);
    connect(profile, &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest* request) { HandleDownloadRequest(request); });
}

void TCustomDcefBrowser::CheckDownProIsCreate() {
    if (FDownloadOSR) return;
    FDownloadOSR = new TBasicDownloadOSR(FProfiles.Chromium(), this);
    WatchDownloads(FProfiles.Chromium());
    TBasicDcefBrowserEvents& t = FDownloadOSR->Events();
    t.OnDownloadUpdated = [this](TEngineDownload& d) {
        auto engine = FLiveDownloads.value(d.Id());
        if (engine) FDownloadManager.HandleDownloadUpdated(engine, OnDownloadUpdated);
    };
    t.OnBeforeDownload = [this](TEngineDownload& d, const std::string& suggestedName) {
        auto engine = FLiveDownloads.value(d.Id());
        if (engine)
            FDownloadManager.HandleBeforeDownload(engine, suggestedName, FOptions.DownLoadPath(),
                                                  FOptions.AutoDown);
    };
}

TBrowserPage* TCustomDcefBrowser::PageOfWebPage(const QWebEnginePage* webPage) const {
    for (TBrowserPage* page : FPageItems)
        if (page->WebPage() == webPage) return page;
    for (TBrowserPage* page : FPendingPopups)
        if (page->WebPage() == webPage) return page;
    return nullptr;
}

void TCustomDcefBrowser::HandleDownloadRequest(QWebEngineDownloadRequest* request) {
    const QWebEnginePage* source = request->page();
    TBrowserPage* owner = PageOfWebPage(source);
    const bool fromDownloadBrowser = FDownloadOSR && source == FDownloadOSR->Browser();
    if (!owner && !fromDownloadBrowser) return; // another control's, or no page's
    auto engine = std::make_shared<TQtEngineDownload>(request);
    const std::string suggested = engine->SuggestedName();
    if (owner && owner->KernelType() == ktWebKit && !request->isSavePageDownload()) {
        // The page never downloads itself: it hands the address over and drops its own.
        TBasicDcefBrowserEvents& t = owner->WebKitBrowser()->Events();
        t.OnBeforeDownload(*engine, suggested);
        t.OnDownloadUpdated(*engine);
        return;
    }
    // Without a question only what the user starts: files a desktop runs, and a compatibility
    // page's quick further downloads (that page fetches them itself), are asked for, naming
    // the site.
    if (!request->isSavePageDownload()) {
        const QUrl site = owner ? owner->WebPage()->url() : request->url();
        const QString host = site.host().isEmpty() ? site.scheme() : site.host();
        const std::string name = PlainDownloadName(suggested);
        const bool ask = owner && owner->KernelType() == ktIE
                             ? FDownloadAsk.MustAsk(host.toStdString(), name, GetTickCount())
                             : IsRunnableDownloadName(name);
        if (ask) engine->AskNamingSite(host);
    }
    // The download browser's own downloads, saved pages, and compatibility pages (whose
    // profile, with its cookies, fetches the file) go into the list.
    CheckDownProIsCreate();
    FLiveDownloads.insert(engine->Id(), engine);
    TBasicDcefBrowserEvents& t = FDownloadOSR->Events();
    auto report = [this, engine] {
        engine->Sample();
        if (FDownloadOSR) FDownloadOSR->Events().OnDownloadUpdated(*engine);
        if (!engine->IsInProgress()) FLiveDownloads.remove(engine->Id());
    };
    t.OnDownloadUpdated(*engine);
    t.OnBeforeDownload(*engine, suggested);
    if (request->state() != QWebEngineDownloadRequest::DownloadInProgress) {
        report(); // refused (unknown, or the user said no): the item ends cancelled
        return;
    }
    connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this, report);
    connect(request, &QWebEngineDownloadRequest::stateChanged, this, report);
    report();
}

void TCustomDcefBrowser::DownloadFile(const std::string& url) {
    TBrowserPage* page = ActivePage();
    if (page && page->WebKitBrowser())
        page->WebKitBrowser()->page()->download(QUrl(QString::fromStdString(url)));
}

} // namespace ovx
