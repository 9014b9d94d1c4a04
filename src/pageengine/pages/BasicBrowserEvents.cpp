// The engine reports of a Chromium page that go through its event table: keys, focus,
// context menu and load errors. The rest is raised by TChromiumPage.
#include "pageengine/events/KeyEventFilter.h"
#include "pageengine/pages/BasicBrowser.h"
#include "pageengine/chromium/ChromiumPage.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineLoadingInfo>

namespace ovx {

// Ties the key filter and failed loads to the event table. The lambdas go through Events() at the
// time of each event, so handlers may be assigned after this call, and after Disconnect the empty
// slots give their default results.
void TBasicBrowser::ConnectEngineEvents() {
    FKeyFilter = new TKeyEventFilter(this, this);
    FKeyFilter->OnKey = [this](const TKeyEvent& key) {
        bool isShortcut = false;
        // A key taken here does not reach OnKeyEvent.
        if (Events().OnPreKeyEvent(key, isShortcut)) return true;
        return Events().OnKeyEvent(key);
    };
    FKeyFilter->OnFocusIn = [this] {
        // True refuses the focus: the view gives it up again and OnGotFocus is not raised.
        if (Events().OnSetFocus(TFocusSource::System)) {
            clearFocus();
            return;
        }
        Events().OnGotFocus();
    };
    FKeyFilter->OnTabOut = [this](bool next) { Events().OnTakeFocus(next); };
    connect(FPage, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                // HandleLoading was connected to this signal earlier, in the constructor, so for a
                // failed load OnLoadEnd comes before OnLoadError.
                if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus) return;
                Events().OnLoadError({true, info.url().toString().toStdString()}, info.errorCode(),
                                     info.errorString().toStdString(),
                                     info.url().toString().toStdString());
            });
}

void TBasicBrowser::contextMenuEvent(QContextMenuEvent* e) {
    QWebEngineContextMenuRequest* request = lastContextMenuRequest();
    if (!request) return;
    // The request is copied into plain values, because the menu's lambdas can run after this
    // method has returned.
    const TFrameInfo frame{true, FPage->url().toString().toStdString()};
    TContextMenuParams params;
    params.X = request->position().x();
    params.Y = request->position().y();
    params.LinkUrl = request->linkUrl().toString().toStdString();
    params.SelectionText = request->selectedText().toStdString();
    params.Editable = request->isContentEditable();
    Events().OnBeforeContextMenu(frame, params);
    QMenu* menu = createStandardContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The command number is the action's data; an action without data is reported as 0.
    connect(menu, &QMenu::triggered, this, [this, frame, params](QAction* action) {
        Events().OnContextMenuCommand(frame, params, action->data().toInt(), 0);
    });
    connect(menu, &QMenu::aboutToHide, this,
            [this, frame] { Events().OnContextMenuDismissed(frame); });
    if (ShowContextMenu)
        ShowContextMenu(menu, e->globalPos());
    else
        menu->popup(e->globalPos());
}

} // namespace ovx
