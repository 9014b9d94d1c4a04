#pragma once
// What the pages of both engines leave in the history: a visit once a page has loaded (a
// compatibility page: once its top document is complete), and its title when that arrives.
#include <string>
#include <string_view>

namespace ovx {

class TBrowserPage;
class THistory;

// Web pages and local files; blank pages, commands, data and the program's own pages are not
// kept.
bool IsKeptInHistory(std::string_view url);
// Each does nothing without a history or a page.
void RecordVisit(THistory* history, TBrowserPage* page, const std::string& url);
void RecordTitle(THistory* history, TBrowserPage* page, const std::string& title);

} // namespace ovx
