#pragma once
// Results of the editors go back into the page that opened them.
#include "pageengine/compat/IECompatBrowser.h"

#include <QPointer>
#include <cstdint>
#include <string>

namespace ovx {

class TCustomDcefBrowser;
class TIECompatBrowser;

// The page an editor was opened from: the active page of the browser control at that time,
// and the address its document had.
struct TEditorOrigin {
    QPointer<TCustomDcefBrowser> Browser;
    int PageID = -1;
    std::string URL;
    QPointer<TIECompatBrowser> Page; // the page that asked, when known
    uint64_t Document = 0;           // its document then
};
TEditorOrigin EditorOriginOf(TCustomDcefBrowser* browser);
// The origin of an editor that page asked for (its tab in browser, its current document).
TEditorOrigin EditorOriginOfPage(TCustomDcefBrowser* browser, TIECompatBrowser* page);

// Run RUDeduduv_insertMath / RUDeduduv_insertDraw with the result in the opening page, but
// only while it is still the active compatibility page and shows the same document, so a
// result never lands in a page that replaced it. Script errors are ignored. Returns whether
// the call was made.
bool InsertMath(const TEditorOrigin& origin, const std::string& Str);
bool InsertDraw(const TEditorOrigin& origin, const std::string& Str);

} // namespace ovx
