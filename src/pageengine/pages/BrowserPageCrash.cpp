// A page whose renderer process has ended: a notice in its tab until the user reloads it; a
// page whose renderer no longer answers: the offer to end it.
#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/events/PageTexts.h"
#include "pageengine/pages/BasicBrowser.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "pageengine/pages/PageCrashNotice.h"
#include "pageengine/pages/PageHangWatch.h"

#include <QLayout>
#include <QWebEngineView>

namespace ovx {

void TBrowserPage::AttachCrashNotice() {
    QWebEnginePage* page = WebPage();
    if (!page) return;
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                // A normal end comes with closing the page, not as a fault.
                if (status != QWebEnginePage::NormalTerminationStatus)
                    ShowCrashNotice(int(status), exitCode);
            });
    // Any new load (reload, another address, back) brings the page back into view.
    connect(page, &QWebEnginePage::loadStarted, this, [this] { HideCrashNotice(); });
}

void TBrowserPage::AttachHangWatch() {
    QWebEnginePage* page = WebPage();
    if (!page) return;
    // A page held at a breakpoint of the developer tools waits for the developer, not hangs.
    FHangWatch = new TPageHangWatch(
        page, FDcefBrowser,
        [this] {
            return !FDetached && IsActive() && View() && View()->isVisible() && !DebugToolOpen();
        },
        this);
}

bool TBrowserPage::Crashed() const {
    return FCrashNotice && !FCrashNotice->isHidden();
}

void TBrowserPage::ShowCrashNotice(int status, int exitCode) {
    if (FDetached) return;
    if (!FCrashNotice) {
        FCrashNotice = new TPageCrashNotice(FBrowserPanel);
        FBrowserPanel->layout()->addWidget(FCrashNotice);
        // Never reloads by itself: a page that crashes on load would loop.
        FCrashNotice->OnReload = [this] { Reload(); };
    }
    const bool hadFocus = View() && View()->hasFocus();
    if (FBasicBrowser) FBasicBrowser->hide();
    if (FIEBrowser) FIEBrowser->hide();
    FCrashNotice->ShowFor(QWebEnginePage::RenderProcessTerminationStatus(status), exitCode);
    if (!hadFocus && !IsActive()) FCrashNotice->clearFocus();
    FIsLoading = false;
    ReportState(BrowserDataChange_StatusMessage,
                PageText("sPageCrashedStatus", "网页已崩溃").toStdString(), IsActive());
}

void TBrowserPage::HideCrashNotice() {
    if (!Crashed()) return;
    FCrashNotice->hide();
    if (FBasicBrowser) FBasicBrowser->show();
    if (FIEBrowser) FIEBrowser->show();
    SetFocus();
}

} // namespace ovx
