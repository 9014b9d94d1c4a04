/*
 * Decides which visits and titles reach the history. RecordVisit gets the address from its caller,
 * while RecordTitle has to ask the page for it; both drop addresses that IsKeptInHistory refuses.
 */
#include "shell/wiring/HistoryRecording.h"

#include "pageengine/pages/BrowserPage.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "shell/history/History.h"

#include <QWebEnginePage>

namespace ovx {
namespace {

// A page without a compatibility browser gives an empty address, which IsKeptInHistory then
// refuses.
std::string PageAddress(TBrowserPage* page) {
    if (page->KernelType() == ktWebKit) return page->URL();
    return page->IEBrowser() ? page->IEBrowser()->LocationURL() : std::string();
}

std::string PageTitle(TBrowserPage* page) {
    QWebEnginePage* web = page->WebPage();
    return web ? web->title().toStdString() : std::string();
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

} // namespace

bool IsKeptInHistory(std::string_view url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://") ||
           StartsWithNoCase(url, "file://");
}

void RecordVisit(THistory* history, TBrowserPage* page, const std::string& url) {
    if (!history || !page || !IsKeptInHistory(url)) return;
    std::string title = PageTitle(page);
    // The engine shows the address as the title of a page without one.
    if (title == url || QUrl(QString::fromStdString(url)).toDisplayString().toStdString() == title)
        title.clear();
    // The visit is stored even when its title was cleared; RecordTitle can supply one later.
    history->AddVisit(url, title, THistory::Now(), int(page->KernelType()));
}

void RecordTitle(THistory* history, TBrowserPage* page, const std::string& title) {
    // "无标题" means "untitled"; such a placeholder must not replace a stored title.
    if (!history || !page || title.empty() || title == "无标题") return;
    const std::string url = PageAddress(page);
    if (IsKeptInHistory(url) && title != url) history->SetTitle(url, title);
}

} // namespace ovx
