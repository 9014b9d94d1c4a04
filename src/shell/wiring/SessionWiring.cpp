/*
 * Saves the list of open pages while the program runs and brings the last run's list back at
 * start. The constructor reads the old list, Start reopens it if wanted and then sets a timer that
 * calls Record, and Closed writes the final list and marks a proper end. Start has to come after
 * the window has its first pages, and Closed has to be the last call.
 */
#include "shell/wiring/SessionWiring.h"

#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "shell/core/DamagedFiles.h"
#include "shell/core/ShellTexts.h"
#include "shell/windows/NoticeBar.h"
#include "shell/windows/frmMain.h"

#include <QTimer>
#include <cerrno>

namespace ovx {

// FStore must stay declared before FPrevious in the class, since members are built in that order
// and FPrevious is read from the store.
TSessionWiring::TSessionWiring(TfrmMain& window, const std::string& fileName, TShellDialogs dialogs)
    : QObject(&window), FWindow(window), FStore(fileName), FDialogs(std::move(dialogs)),
      FPrevious(FStore.Previous()) {}

std::vector<TSessionPage> TSessionWiring::CurrentPages() const {
    std::vector<TSessionPage> pages;
    TDcefBrowser* browser = FWindow.MyBrowser1;
    for (int i = 0; browser && i < browser->PageCount(); ++i) {
        TBrowserPage* page = browser->GetPageByIndex(i);
        if (!page) continue;
        const bool ie = page->KernelType() == ktIE;
        const std::string url = ie ? page->IEBrowser()->LocationURL() : page->URL();
        // Blank pages are nothing to come back to.
        if (url.empty() || url == "about:blank") continue;
        pages.push_back({url, ie});
    }
    return pages;
}

void TSessionWiring::Start(bool reopenAlways) {
    if (!FPrevious.SetAside.empty())
        TNoticeBar::Of(FWindow).Say(
            NoticeText("sFileSetAside", {FStore.FileName(), FPrevious.SetAside}));
    if (!FPrevious.Pages.empty()) {
        // A run that closed properly is not asked about: without the option its pages simply stay
        // closed.
        if (reopenAlways) {
            Reopen();
        } else if (FPrevious.EndedWithoutClosing) {
            std::string text = ShellMessage("sReopenPages");
            if (text.empty()) text = "浏览器上次没有正常关闭。要重新打开上次的网页吗？";
            std::string caption = ShellMessage("sHint");
            if (caption.empty()) caption = "提示";
            if (FDialogs.Ask(&FWindow, QString::fromStdString(caption),
                             QString::fromStdString(text), false))
                Reopen();
        }
    }
    // The first record comes after the question, so the old list is still on disk if the program
    // dies while the user is deciding.
    Record();
    FTimer = new QTimer(this);
    connect(FTimer, &QTimer::timeout, this, [this] { Record(); });
    FTimer->start(2000);
}

void TSessionWiring::Reopen() {
    // The blank page the start opened was only a place holder: the pages coming back take
    // its place.
    std::vector<int> blank;
    TDcefBrowser* browser = FWindow.MyBrowser1;
    for (int i = 0; i < browser->PageCount(); ++i)
        if (TBrowserPage* page = browser->GetPageByIndex(i)) {
            // Numbers are collected before anything opens, because new pages would be blank
            // themselves while loading and indexes shift as pages close.
            const std::string url =
                page->KernelType() == ktIE ? page->IEBrowser()->LocationURL() : page->URL();
            if (url.empty() || url == "about:blank") blank.push_back(page->PageID());
        }
    for (const TSessionPage& page : FPrevious.Pages)
        FWindow.OpenHost(page.IE ? ktIE : ktWebKit, page.Url);
    // Closing comes after opening, so the window is not emptied in between.
    for (int id : blank)
        browser->ClosePage(id, false);
}

void TSessionWiring::Record() {
    std::vector<TSessionPage> pages = CurrentPages();
    // Unchanged pages are not written again; the first record marks the run as running.
    if (FRecordedOnce && pages == FRecorded) return;
    FRecordedOnce = true;
    FRecorded = pages;
    if (!FStore.Save(pages)) {
        // errno is taken at once, before another call can overwrite it.
        const int error = errno;
        // Said once; the next change of pages tries again.
        FRecordedOnce = false;
        TNoticeBar::Of(FWindow).Say(
            NoticeText("sNotSaved", {ShellMessage("sWhatSession"), WriteFailureReason(error)}));
    }
}

void TSessionWiring::Closed() {
    // With the timer stopped first, no later Record can mark the run as running again. It is null
    // if Start was never called.
    if (FTimer) FTimer->stop();
    FRecorded = CurrentPages();
    FStore.Save(FRecorded);
    FStore.Closed();
}

} // namespace ovx
