/*
 * Builds the window's main menu and ties its items to the page and desktop commands. The work
 * hangs on the BuildMainMenu hook: the handler set earlier fills the menu first, then Build
 * empties it, adds its own items in order and puts the earlier ones back at their places. Build
 * also creates the two command objects, which the item lambdas hold as plain pointers and the
 * switch hooks reach through FDesktop. The hooks capture this wiring object, so it must outlive
 * them.
 */
#include "shell/menus/MainMenu.h"

#include "look/ui/WindowMessage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "shell/menus/DesktopCommands.h"
#include "shell/menus/EncodingMenu.h"
#include "shell/menus/PageCommands.h"
#include "shell/windows/frmHistory.h"
#include "shell/windows/frmMain.h"
#include "shell/wiring/EditorWiring.h"

#include <QMenu>

namespace ovx {
namespace {

// Without a command nothing is connected here and a click only emits the action's own signal. The
// object name is what MenuItem searches by; the caption plays no part in lookups.
QAction* Add(QMenu* menu, const char* name, const char* caption,
             std::function<void()> command = nullptr, bool visible = true) {
    QAction* item = menu->addAction(QString::fromUtf8(caption));
    item->setObjectName(QString::fromUtf8(name));
    item->setVisible(visible);
    // The menu is the context object, so the connection ends with it. Build calls this only after
    // it has emptied the menu, so its own items never pass through removeAction and keep their
    // connections.
    if (command) QObject::connect(item, &QAction::triggered, menu, std::move(command));
    return item;
}

QMenu* Sub(QMenu* menu, const char* name, const char* caption) {
    QMenu* sub = menu->addMenu(QString::fromUtf8(caption));
    sub->setObjectName(QString::fromUtf8(name));
    // MenuItem looks at actions only, so the submenu's action carries the name too; with the name
    // on the QMenu alone a submenu would not be found.
    sub->menuAction()->setObjectName(QString::fromUtf8(name));
    return sub;
}

} // namespace

// The search follows object ownership, not the visible entries: it goes down through submenus,
// finds hidden items as well, and misses an action whose parent lies outside this menu. With
// duplicate names the first hit wins; null means no match.
QAction* MenuItem(QMenu* menu, const char* name) {
    for (QAction* item : menu->findChildren<QAction*>())
        if (item->objectName() == QLatin1String(name)) return item;
    return nullptr;
}

TMainMenuWiring::TMainMenuWiring(TShellDialogs dialogs) : FDialogs(std::move(dialogs)) {}
TMainMenuWiring::~TMainMenuWiring() = default;

void TMainMenuWiring::Install(TShellHooks& hooks) {
    auto previous = hooks.BuildMainMenu;
    // The earlier handler is held by value because the hook itself is being overwritten. It must
    // run before Build, which can only arrange items that are already in the menu.
    hooks.BuildMainMenu = [this, previous](TfrmMain& window, QMenu* menu) {
        if (previous) previous(window, menu);
        Build(window, menu);
    };
    auto features = hooks.WriteIEFeatureSettings;
    // WriteFeatureSettings is called without an object, so this hook works even before a menu has
    // been built.
    hooks.WriteIEFeatureSettings = [features](TfrmMain& window) {
        if (features) features(window);
        TDesktopCommands::WriteFeatureSettings();
    };
    // This hook and the next replace the handler set before instead of calling it. Until Build has
    // created FDesktop they do nothing, and the flag passed in is ignored.
    hooks.AdvertisementSwitch = [this](TfrmMain&, bool) {
        if (FDesktop) FDesktop->AdvertisementSwitch();
    };
    hooks.BackgroundSoundSwitch = [this](TfrmMain&, bool) {
        if (FDesktop) FDesktop->BackgroundSoundSwitch();
    };
}

void TMainMenuWiring::Build(TfrmMain& window, QMenu* menu) {
    // What the other parts put in comes out first and goes back in its place below. Taking an
    // item out of a menu drops the connections the menu held for it, so the parts connect
    // their items with another context.
    const QList<QAction*> foreign = menu->actions();
    // Removing an action does not delete it, so the pointers in the list stay valid for the later
    // re-adding.
    for (QAction* item : foreign)
        menu->removeAction(item);
    // Only looks an item up and leaves it in the list; the contains check in the closing loop is
    // what keeps a placed item from being added twice.
    auto take = [&](const char* name) -> QAction* {
        // A submenu is named on the menu itself or on its action.
        for (QAction* item : foreign)
            if (item->objectName() == QLatin1String(name) ||
                (item->menu() && item->menu()->objectName() == QLatin1String(name)))
                return item;
        return nullptr;
    };
    FPage = new TPageCommands(window, FDialogs);
    FDesktop = new TDesktopCommands(window, FDialogs);
    ApplyDownloadOptions(window);
    window.MyBrowser1->Options().KillPopupAD = window.Settings().KillPopupAD;
    // The lambdas copy these locals, not the members, so each item stays bound to the command
    // object of its own build even if FPage or FDesktop later points elsewhere.
    TPageCommands* p = FPage;
    TDesktopCommands* d = FDesktop;
    TfrmMain* w = &window;
    menu->setObjectName(QStringLiteral("pop_MainMenu"));

    QMenu* file = Sub(menu, "miFile", "文件");
    QMenu* news = Sub(file, "miNews", "新建 ...");
    Add(news, "miNew1", "空白页面（WebKit内核）", [p] { p->NewPage(ktWebKit); });
    Add(news, "IE1", "空白页面（IE内核）", [p] { p->NewPage(ktIE); });
    Add(news, "miCopyPage", "复制当前页面", [p] { p->CopyPage(); });
    Add(file, "miOpenFile", "打开文件", [p] { p->OpenFile(); });
    Add(file, "miSaveToImage", "另存为图片", [p] { p->SaveToImage(); });
    Add(file, "miSaveAs", "另存为 ...", [p] { p->SaveAs(); });
    Add(file, "miProperty", "属性", [p] { p->Properties(); });
    Add(file, "miOfflinedoc", "脱机工作");
    file->addSeparator();
    Add(file, "miExit", "退出", [w] { w->close(); });

    QMenu* edit = Sub(menu, "miEdit", "编辑");
    Add(edit, "miSelectAll", "全选", [p] { p->SelectAll(); });
    Add(edit, "miFind", "在当前页查找", [p] { p->Find(); });
    // Hidden but fully wired, so it can still be found by name and triggered from code.
    Add(
        edit, "miMode", "编辑模式", [p] { p->EditMode(); }, false);

    QMenu* view = Sub(menu, "miView", "查看");
    Add(view, "miFullScreen", "全屏               F11");
    Add(view, "miRefresh", "刷新               F5", [w] { w->cbURLEnter(); });
    Add(view, "miStopAll", "全部停止", [p] { p->StopAll(); });
    Add(view, "miRefreshAll", "全部刷新", [p] { p->RefreshAll(); });
    Add(view, "miCloseAll", "全部关闭         Ctrl+Shift+W", nullptr, false);
    Add(view, "miSource", "源代码", [p] { p->Source(); });
    BuildEncodingMenu(window, Sub(view, "miEncoding", "编码"));

    QMenu* prints = Sub(menu, "miPrints", "打印");
    Add(prints, "miPrint", "打印", [p] { p->Print(); });
    Add(prints, "miPrintView", "打印预览", [p] { p->PrintPreview(); });
    Add(prints, "miPageSet", "页面设置", [p] { p->PageSetup(); });

    // The editors for the user's own use, with no page involved.
    QMenu* tools = Sub(menu, "miTools", "工具");
    Add(tools, "miMathEditor", "公式编辑器",
        [w] { PostWindowMessage(w, kOpenFormulaToolMessage); });
    Add(tools, "miDrawEditor", "图形编辑器", [w] { PostWindowMessage(w, kOpenGraphToolMessage); });
    menu->addSeparator();

    QMenu* security = Sub(menu, "miSec", "安全");
    Add(security, "miClearHis", "删除浏览的历史记录", [d] { d->ClearHistory(); });
    Add(security, "miViewHis", "查看浏览的历史记录", [w] { ShowHistoryWindow(*w); });

    QMenu* settings = Sub(menu, "miMySet", "设置");
    QMenu* kills = Sub(settings, "miKills", "广告屏蔽");
    // No command is passed; the check mark flips on a click because Qt toggles checkable actions
    // itself.
    for (auto [name, caption] : {std::pair{"miClearPop", "启用弹出窗口过滤"},
                                 std::pair{"miClearFloat", "启用漂浮广告过滤"},
                                 std::pair{"miClearFlash", "启用Flash过滤"}})
        Add(kills, name, caption)->setCheckable(true);
    d->BuildFilterMenu(Sub(settings, "miDownloads", "页面下载内容过滤"));
    settings->addSeparator();
    Add(settings, "miSetOVX", "设置OVX为默认浏览器", [d] { d->MakeDefaultBrowser(); });
    Add(settings, "miSetIE", "设置IE为默认浏览器", [d] { d->HandBackDefaultBrowser(); });
    menu->addSeparator();

    // The order of this list sets the order in the menu, whatever order the items were added in
    // before. A missing item is skipped without leaving a gap.
    for (const char* name : {"miLanguage", "miSkin", "miColor"})
        if (QAction* item = take(name)) {
            // The match may have come from the submenu's name, so the action gets the name as well
            // and MenuItem can find it.
            item->setObjectName(QString::fromUtf8(name));
            menu->addAction(item);
        }
    menu->addSeparator();
    Add(menu, "miDownload", "查看下载", nullptr, false);
    Add(menu, "miOption", "Internet 选项", [d] { d->Options(); });
    Add(menu, "miAbout", "关于本浏览器", [d] { d->About(); });
    // The login item and anything else another part added keep their order at the end.
    for (QAction* item : foreign)
        if (!menu->actions().contains(item)) menu->addAction(item);
}

} // namespace ovx
