/*
 * Records which tab and document an editor belongs to and later runs the result call there. The
 * two origin functions take the snapshot; the two insert functions compare it with the browser's
 * current state and only return false when it no longer matches.
 */
#include "science/ui/EditorResult.h"

#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "science/ui/EditorScripts.h"

namespace ovx {
namespace {

TIECompatBrowser* OpeningCompatPage(const TEditorOrigin& origin) {
    if (!origin.Browser) return nullptr;
    TBrowserPage* page = origin.Browser->ActivePage();
    if (!page || page->PageID() != origin.PageID || page->KernelType() != ktIE) return nullptr;
    TIECompatBrowser* ie = page->IEBrowser();
    if (!ie || !ie->HasDocument() || ie->LocationURL() != origin.URL) return nullptr;
    // Bound to the asking page: it must be that page, still showing that document.
    if (origin.Page && (origin.Page != ie || ie->DocumentSerial() != origin.Document))
        return nullptr;
    return ie;
}

} // namespace

// Leaves Page null, so a later insert is matched by tab id and address, without the document
// serial.
TEditorOrigin EditorOriginOf(TCustomDcefBrowser* browser) {
    TEditorOrigin origin;
    origin.Browser = browser;
    if (!browser) return origin;
    if (TBrowserPage* page = browser->ActivePage()) {
        origin.PageID = page->PageID();
        // A tab without a compatibility page leaves the URL empty.
        if (page->IEBrowser()) origin.URL = page->IEBrowser()->LocationURL();
    }
    return origin;
}

TEditorOrigin EditorOriginOfPage(TCustomDcefBrowser* browser, TIECompatBrowser* ie) {
    TEditorOrigin origin;
    origin.Browser = browser;
    origin.Page = ie;
    if (!browser || !ie) return origin;
    // Searches every tab, since the asking page need not be the active one; PageID stays -1 when
    // no tab holds it.
    for (int i = 0; i < browser->PageCount(); ++i) {
        TBrowserPage* page = browser->GetPageByIndex(i);
        if (page && page->IEBrowser() == ie) origin.PageID = page->PageID();
    }
    origin.URL = ie->LocationURL();
    origin.Document = ie->DocumentSerial();
    return origin;
}

bool InsertMath(const TEditorOrigin& origin, const std::string& Str) {
    TIECompatBrowser* ie = OpeningCompatPage(origin);
    if (!ie) return false;
    ie->ExecScript(InsertMathResultCall(Str));
    return true;
}

bool InsertDraw(const TEditorOrigin& origin, const std::string& Str) {
    TIECompatBrowser* ie = OpeningCompatPage(origin);
    if (!ie) return false;
    ie->ExecScript(InsertDrawResultCall(Str));
    return true;
}

} // namespace ovx
