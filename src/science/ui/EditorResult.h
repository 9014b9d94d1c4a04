#pragma once
// Results of the editors go back into the page that opened them.
#include <QPointer>
#include <string>

namespace ovx {

class TCustomDcefBrowser;

// The page an editor was opened from: the active page of the browser control at that time,
// and the address its document had.
struct TEditorOrigin {
    QPointer<TCustomDcefBrowser> Browser;
    int PageID = -1;
    std::string URL;
};
TEditorOrigin EditorOriginOf(TCustomDcefBrowser* browser);

// Run RUDeduduv_insertMath / RUDeduduv_insertDraw with the result in the opening page, but
// only while it is still the active compatibility page and shows the same document, so a
// result never lands in a page that replaced it. Script errors are ignored. Returns whether
// the call was made.
bool InsertMath(const TEditorOrigin& origin, const std::string& Str);
bool InsertDraw(const TEditorOrigin& origin, const std::string& Str);

} // namespace ovx
