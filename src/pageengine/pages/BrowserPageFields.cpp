// "Insert formula" and "insert graph" in the context menu of a page's text fields, on both
// engines.
#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/events/PageTexts.h"
#include "pageengine/pages/BasicBrowser.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"

#include <QMenu>
#include <QPointer>
#include <QRandomGenerator>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace ovx {
namespace {

// Joins two 64-bit random numbers in base 36, each at most 13 digits long. Neither is padded, so
// the length varies, and the result holds only digits and lower-case letters.
QString NewToken() {
    return QString::number(QRandomGenerator::system()->generate64(), 36) +
           QString::number(QRandomGenerator::system()->generate64(), 36);
}

} // namespace

// Leads the menus of both engines into PopupContextMenu; a page with neither engine's view is left
// as it is.
void TBrowserPage::AttachFieldInsertion() {
    auto show = [this](QMenu* menu, const QPoint& at) { PopupContextMenu(menu, at); };
    if (FBasicBrowser)
        FBasicBrowser->ShowContextMenu = show;
    else if (QWebEngineView* view = FIEBrowser ? FIEBrowser->View() : nullptr) {
        // The compatibility engine's view builds its menu itself, and the engine calls it
        // directly, past any event filter: the view hands the request over instead.
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // The page is the context object, so the connection ends with it. The signal gives view
        // coordinates, which mapToGlobal turns into the screen position the menu needs.
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            QMenu* menu = view->createStandardContextMenu();
            menu->setAttribute(Qt::WA_DeleteOnClose);
            PopupContextMenu(menu, view->mapToGlobal(at));
        });
    }
}

// Shows the menu at once if nothing can be added, otherwise only after the script has answered, so
// callers must not count on it being visible on return.
void TBrowserPage::PopupContextMenu(QMenu* menu, const QPoint& globalPos) {
    QWebEngineView* view = View();
    QWebEngineContextMenuRequest* request = view ? view->lastContextMenuRequest() : nullptr;
    if (!request || !request->isContentEditable() || !FDcefBrowser->OnInsertIntoField) {
        menu->popup(globalPos);
        return;
    }
    // The field is taken before the menu shows, while it still has the focus the click gave it.
    const QString token = NewToken();
    WebPage()->runJavaScript(
        CaptureFieldScript(token), QWebEngineScript::ApplicationWorld,
        [self = QPointer<TBrowserPage>(this), menu = QPointer<QMenu>(menu), globalPos,
         token](const QVariant& answer) {
            // The answer comes later, when the menu or the page may be gone. Without the menu
            // there is nothing to show; without the page, or with an answer that yields no target,
            // the menu still opens, just without the extra entries.
            if (!menu) return;
            const std::optional<TFieldTarget> target = ParseFieldTarget(token, answer);
            if (self && target) {
                menu->addSeparator();
                auto add = [&](const char* name, const char* key, const char* fallback,
                               bool graph) {
                    QAction* item = menu->addAction(PageText(key, fallback));
                    item->setObjectName(QString::fromUtf8(name));
                    // The target is copied, since the callback's own copy is gone by the time the
                    // user clicks. The handler is tested again on the click because it may have
                    // been unset meanwhile.
                    QObject::connect(item, &QAction::triggered, self, [self, t = *target, graph] {
                        if (self && self->FDcefBrowser->OnInsertIntoField)
                            self->FDcefBrowser->OnInsertIntoField(self, t, graph);
                    });
                };
                add("miInsertFormula", "sInsertFormula", "插入公式…", false);
                if (target->RichText) add("miInsertGraph", "sInsertGraph", "插入图形…", true);
            }
            menu->popup(globalPos);
        });
}

// Reports through done: false at once if there is no web page, otherwise the script's answer
// later. An invalid QVariant counts as false, because toBool turns it into that.
void TBrowserPage::InsertIntoField(const TFieldTarget& target, const QString& content, bool html,
                                   std::function<void(bool)> done) {
    QWebEnginePage* page = WebPage();
    if (!page) {
        if (done) done(false);
        return;
    }
    page->runJavaScript(InsertIntoFieldScript(target.Token, content, html),
                        QWebEngineScript::ApplicationWorld,
                        [done = std::move(done)](const QVariant& inserted) {
                            if (done) done(inserted.toBool());
                        });
}

} // namespace ovx
