#include "shell/menus/EncodingMenu.h"

#include "pageengine/engine/TextEncodings.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "shell/windows/frmMain.h"

#include <QActionGroup>
#include <QMenu>

namespace ovx {

void BuildEncodingMenu(TfrmMain& window, QMenu* menu) {
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    TfrmMain* w = &window;
    for (const TEncodingChoice& choice : EncodingChoices()) {
        QAction* item = menu->addAction(QString::fromStdString(choice.Caption));
        item->setObjectName(QString::fromStdString(choice.ItemName));
        item->setCheckable(true);
        item->setData(QString::fromStdString(choice.Name));
        group->addAction(item);
        QObject::connect(item, &QAction::triggered, menu, [w, name = choice.Name] {
            if (TBrowserPage* page = w->MyBrowser1 ? w->MyBrowser1->ActivePage() : nullptr)
                page->SetTextEncoding(name);
        });
    }
    QObject::connect(menu, &QMenu::aboutToShow, menu, [w, group] {
        TBrowserPage* page = w->MyBrowser1 ? w->MyBrowser1->ActivePage() : nullptr;
        const QString current = page ? QString::fromStdString(page->TextEncoding()) : QString();
        for (QAction* item : group->actions()) {
            item->setEnabled(page != nullptr);
            item->setChecked(item->data().toString() == current);
        }
    });
}

} // namespace ovx
