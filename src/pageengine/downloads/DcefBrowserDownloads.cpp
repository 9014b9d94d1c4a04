// Downloads of the control: the profiles' download requests reach the page they came from
// (which hands them to the download browser) or, for the download browser and compatibility
// pages, the download manager.
#include "pageengine/downloads/BasicDownloadOSR.h"
#include "pageengine/downloads/DownloadAsk.h"
#include "pageengine/downloads/DownloadNaming.h"
#include "pageengine/downloads/QtEngineDownload.h"
#include "pageengine/engine/EngineRuntime.h"
#include "pageengine/pages/BasicBrowser.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"

#include "pageengine/events/PageTexts.h"
#include "pageengine/events/PopupWindow.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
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

namespace {

// A page that shows nothing but a blank document (or none) and has no way back was opened for
// the download alone: a link with a target, a typed address, an "about:blank" pop-up.
bool OnlyForDownload(const QWebEnginePage* page) {
    const QUrl url = page->url();
    const bool blank = url.isEmpty() || url == QUrl(QStringLiteral("about:blank"));
    return page->history()->count() == 0 || (blank && !page->history()->canGoBack());
}

} // namespace

void TCustomDcefBrowser::CloseIfOnlyForDownload(const QWebEnginePage* source) {
    if (!source || !OnlyForDownload(source)) return;
    if (TBrowserPage* page = PageOfWebPage(source)) {
        // A page may start several downloads in a row, and the engine hands out a request of
        // a page already destroyed with a dangling page pointer: close it only once it has
        // been quiet for a while.
        const int id = page->PageID();
        const bool scheduled = FDownloadOnlyCloseDue.contains(id);
        FDownloadOnlyCloseDue[id] = QDateTime::currentMSecsSinceEpoch() + DownloadOnlyQuietMs;
        if (!scheduled) ScheduleDownloadOnlyClose(id, DownloadOnlyQuietMs);
    } else if (TPopupWindow* window = TPopupWindow::Of(source)) {
        QTimer::singleShot(int(DownloadOnlyQuietMs), window, &QWidget::close);
    }
}

void TCustomDcefBrowser::ScheduleDownloadOnlyClose(int id, qint64 delayMs) {
    QPointer<TCustomDcefBrowser> self(this);
    QTimer::singleShot(int(delayMs), this, [self, id] {
        if (!self) return;
        const auto due = self->FDownloadOnlyCloseDue.find(id);
        if (due == self->FDownloadOnlyCloseDue.end()) return;
        const qint64 left = due.value() - QDateTime::currentMSecsSinceEpoch();
        if (left > 0) {
            self->ScheduleDownloadOnlyClose(id, left);
            return;
        }
        self->FDownloadOnlyCloseDue.erase(due);
        // Never the last tab: the window would close with it.
        if (self->PageCount() > 1 && self->GetPageByID(id)) self->ClosePage(id, true);
    });
}

void TCustomDcefBrowser::HandleDownloadRequest(QWebEngineDownloadRequest* request) {
    const QWebEnginePage* source = request->page();
    TBrowserPage* owner = PageOfWebPage(source);
    const bool fromDownloadBrowser = FDownloadOSR && source == FDownloadOSR->Browser();
    // Pop-up windows of this control's pages (an "about:blank" target) have no page of
    // their own; their downloads go into the list like those of compatibility pages.
    const bool fromPopupWindow = !owner && TPopupWindow::Of(source) != nullptr &&
                                 FWatchedProfiles.contains(source->profile());
    if (!owner && !fromDownloadBrowser && !fromPopupWindow) return; // another control's
    auto engine = std::make_shared<TQtEngineDownload>(request);
    const std::string suggested = engine->SuggestedName();
    // A download the program asked for (a link's "save as") leaves its page alone.
    bool asked = false;
    if (auto pending = FAskedDownloads.find(request->url()); pending != FAskedDownloads.end()) {
        asked = true;
        if (--pending.value() == 0) FAskedDownloads.erase(pending);
    }
    if (!request->isSavePageDownload() && !asked) CloseIfOnlyForDownload(source);
    if (owner && owner->KernelType() == ktWebKit && !request->isSavePageDownload()) {
        // The page never downloads itself: it hands the address over and drops its own. A
        // download it started without the user's click or key is asked for when the download
        // browser's request for it comes.
        if (!asked && !owner->WebKitBrowser()->StartedByUser(request->url())) {
            // Hand-overs whose request never came (a failed fetch) are not kept for ever.
            if (FUnaskedHandOvers.size() >= 256) FUnaskedHandOvers.clear();
            FUnaskedHandOvers.insert(request->url(), owner->PageID());
        }
        TBasicDcefBrowserEvents& t = owner->WebKitBrowser()->Events();
        t.OnBeforeDownload(*engine, suggested);
        t.OnDownloadUpdated(*engine);
        return;
    }
    // Without a question only what the user starts: files a desktop runs, and a download a
    // compatibility page starts without the user's click or key just before (that page
    // fetches it itself), are asked for, naming the site.
    bool siteAsked = false;
    TBrowserPage* handedBy = nullptr; // the Chromium page that started it without the user
    if (fromDownloadBrowser) {
        if (auto unasked = FUnaskedHandOvers.find(request->url());
            unasked != FUnaskedHandOvers.end()) {
            handedBy = GetPageByID(unasked.value());
            FUnaskedHandOvers.erase(unasked);
        }
    }
    if (!request->isSavePageDownload()) {
        const QUrl site = owner      ? owner->WebPage()->url()
                          : handedBy ? handedBy->WebPage()->url()
                                     : request->url();
        const QString host = site.host().isEmpty() ? site.scheme() : site.host();
        const bool byUser = !owner || owner->KernelType() != ktIE ||
                            owner->IEBrowser()->DownloadStartedByUser(request->url());
        siteAsked = !byUser || handedBy || IsRunnableDownloadName(PlainDownloadName(suggested));
        if (siteAsked) engine->AskNamingSite(host);
    }
    // The question is one of the page's windows, under its flood guard: the compatibility page
    // that asks, or the Chromium page that handed its download over.
    QPointer<TBrowserPage> asker = !siteAsked                             ? nullptr
                                   : owner && owner->KernelType() == ktIE ? owner
                                                                          : handedBy;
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
    // The save dialog and the questions run the event loop: the request may end meanwhile.
    QPointer<QWebEngineDownloadRequest> alive(request);
    if (request->isSavePageDownload()) {
        FDownloadManager.HandleSavedPage(engine);
    } else if (asker && !asker->MayAskForDownload()) {
        engine->Cancel();
    } else {
        t.OnBeforeDownload(*engine, suggested);
        if (asker) asker->DownloadQuestionClosed();
    }
    if (!alive) {
        FLiveDownloads.remove(engine->Id());
        return;
    }
    if (request->state() != QWebEngineDownloadRequest::DownloadInProgress) {
        report(); // refused (unknown, or the user said no): the item ends cancelled
        return;
    }
    connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this, report);
    connect(request, &QWebEngineDownloadRequest::stateChanged, this, report);
    connect(request, &QWebEngineDownloadRequest::stateChanged, this,
            [this, request](QWebEngineDownloadRequest::DownloadState state) {
                if (state == QWebEngineDownloadRequest::DownloadInterrupted)
                    ShowDownloadFailure(request->downloadFileName(),
                                        request->interruptReasonString());
            });
    report();
}

void TCustomDcefBrowser::ShowDownloadFailure(const QString& fullName, const QString& reason) {
    // A long name is shortened in the middle, so the box fits and keeps the extension.
    const QString name = fullName.size() <= 64
                             ? fullName
                             : fullName.left(44) + QStringLiteral("…") + fullName.right(16);
    // One box at a time: a page whose downloads all fail cannot stack them.
    if (FDownloadFailure) {
        FDownloadFailure->setText(
            FDownloadFailure->text() + QLatin1Char('\n') +
            PageText("sDownloadFailed", "无法保存“%1”：%2").arg(name, reason));
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, PageText("sDownloadSaveAs", "保存文件"),
                                PageText("sDownloadFailed", "无法保存“%1”：%2").arg(name, reason),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("ovxDownloadFailed"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    FDownloadFailure = box;
    box->open();
}

void TCustomDcefBrowser::DownloadFile(const std::string& url) {
    TBrowserPage* page = ActivePage();
    if (page && page->WebKitBrowser()) {
        const QUrl address(QString::fromStdString(url));
        ++FAskedDownloads[address];
        page->WebKitBrowser()->page()->download(address);
    }
}

} // namespace ovx
