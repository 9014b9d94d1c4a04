#include "shell/menus/FavoritesMenu.h"

#include "look/LookMenus.h"
#include "look/ui/WindowMessage.h"

#include "pageengine/pages/DcefBrowser.h"
#include "platform/Paths.h"
#include "shell/core/DamagedFiles.h"
#include "shell/core/ShellTexts.h"
#include "shell/menus/FavoritesDialog.h"
#include "shell/toolbar/AddressBar.h"
#include "shell/windows/NoticeBar.h"
#include "shell/windows/frmMain.h"
#include "winintegration/Favorites.h"

#include <QCollator>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLayout>
#include <QMenu>
#include <QToolButton>

namespace ovx {
namespace {

constexpr int kFixedItems = 5;

QString Message(std::string_view key) {
    return QString::fromStdString(ShellMessage(key));
}

// Locale-aware order without letter case, as the file manager shows names.
TNameCompare LocaleCompare() {
    auto collator = std::make_shared<QCollator>();
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    collator->setNumericMode(true);
    return [collator](const std::string& a, const std::string& b) {
        return collator->compare(QString::fromStdString(a), QString::fromStdString(b));
    };
}

QString FolderDisplayName(const std::string& folder, const std::string& top) {
    if (IncludeTrailingPathDelimiter(folder) == IncludeTrailingPathDelimiter(top))
        return Message("sFavoritesFolder");
    return QFileInfo(QString::fromStdString(folder).chopped(folder.back() == '/' ? 1 : 0))
        .fileName();
}

} // namespace

std::vector<std::pair<std::string, std::string>> FavoriteLinksIn(const std::string& folder,
                                                                 int depth) {
    std::vector<std::pair<std::string, std::string>> links;
    for (const TFavoriteEntry& entry : ListFavorites(folder)) {
        if (entry.IsFolder && depth < 8) {
            for (auto& link : FavoriteLinksIn(entry.Hint, depth + 1))
                links.push_back(std::move(link));
        } else if (entry.IsShortcut()) {
            std::string url = ReadShortcutURL(entry.Hint);
            if (!url.empty()) links.emplace_back(entry.Caption, std::move(url));
        }
    }
    return links;
}

QString EscapeMnemonic(const std::string& text) {
    QString escaped = QString::fromStdString(text);
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

TFavoritesWiring::TFavoritesWiring(TShellDialogs dialogs) : FDialogs(std::move(dialogs)) {}
TFavoritesWiring::~TFavoritesWiring() = default;

void TFavoritesWiring::Install(TShellHooks& hooks) {
    hooks.PageAddFavorite = [this](TfrmMain& window, const std::string& url,
                                   const std::string& title) {
        if (Folder.empty()) Folder = FavoritesDir();
        AddToFavorites(window, url, title);
    };
    hooks.FindFavoritesFolder = [this](TfrmMain&) {
        if (Folder.empty()) Folder = FavoritesDir();
    };
    hooks.FavoriteLinks = [this](TfrmMain&) {
        if (Folder.empty()) Folder = FavoritesDir();
        return FavoriteLinksIn(Folder);
    };
    hooks.ShowFavoritesMenu = [this](TfrmMain& window, QWidget* anchor) {
        Rebuild(window);
        pop_Favorites->popup(anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height())));
    };
    hooks.BuildFavoritesBar = [this](TfrmMain& window, QWidget* bar) {
        FBar = new QWidget(bar);
        FBar->setObjectName(QStringLiteral("FavoritesButtons"));
        bar->layout()->addWidget(FBar);
        bar->setFixedHeight(28);
        FWatcher = new QFileSystemWatcher(FBar);
        TfrmMain* w = &window;
        connect(FWatcher, &QFileSystemWatcher::directoryChanged, FBar,
                [this, w] { RebuildBar(*w); });
        // The colour message follows every skin change: the buttons take the new skin's
        // picture.
        window.installEventFilter(this);
        FWindow = &window;
        RebuildBar(window);
    };
}

void TFavoritesWiring::BuildFixedItems(TfrmMain& window) {
    pop_Favorites = new QMenu(&window);
    pop_Favorites->setObjectName(QStringLiteral("pop_Favorites"));
    TfrmMain* w = &window;
    // Captions come from the message list each time the menu opens (ApplyFixedTexts).
    auto add = [](QMenu* menu, const char* name) {
        QAction* item = menu->addAction(QString());
        item->setObjectName(QString::fromUtf8(name));
        return item;
    };
    connect(add(pop_Favorites, "miFavorites"), &QAction::triggered, this,
            [this, w] { AddToFavorites(*w); });
    // The old organiser dialog has no counterpart here: the file manager organises the folder.
    connect(add(pop_Favorites, "miProcessFav"), &QAction::triggered, this,
            [this] { FDialogs.ShellOpen(Folder); });
    connect(add(pop_Favorites, "miOpenFavDir"), &QAction::triggered, this,
            [this] { FDialogs.ShellOpen(Folder); });
    pop_Favorites->addSeparator()->setObjectName(QStringLiteral("MenuItem3"));
    QMenu* sites = pop_Favorites->addMenu(QString());
    sites->setObjectName(QStringLiteral("miLXLink"));
    sites->menuAction()->setObjectName(QStringLiteral("miLXLink"));
    for (const TMakerSite& site : window.Deployment().MakerSites()) {
        QAction* item = add(sites, site.Name.c_str());
        item->setVisible(site.Visible);
        FSiteCaptions.emplace_back(item, site.Name, site.Caption);
        const std::string url = site.URL;
        connect(item, &QAction::triggered, this, [w, url] { w->OpenHost(ktIE, url); });
    }
}

void TFavoritesWiring::Rebuild(TfrmMain& window) {
    if (!pop_Favorites) BuildFixedItems(window);
    ApplyFixedTexts();
    // What a reader calls the menu, in the current language.
    pop_Favorites->setWindowTitle(QString::fromStdString(ShellMessage("sFavoritesFolder")));
    if (Folder.empty()) Folder = FavoritesDir();
    const QList<QAction*> items = pop_Favorites->actions();
    for (qsizetype i = kFixedItems; i < items.size(); ++i) {
        pop_Favorites->removeAction(items[i]);
        if (QMenu* sub = items[i]->menu()) sub->deleteLater();
        items[i]->deleteLater();
    }
    AppendEntries(window, pop_Favorites, Folder);
}

void TFavoritesWiring::ApplyFixedTexts() {
    const QList<QAction*> items = pop_Favorites->actions();
    items[0]->setText(Message("sFavAdd"));
    items[1]->setText(Message("sFavOrganize"));
    items[2]->setText(Message("sFavOpenFolder"));
    items[4]->menu()->setTitle(Message("sFavMakerSites"));
    // A site's caption in the interface language, keyed by its item name; the deployment's
    // caption where the language has none.
    for (const auto& [item, name, caption] : FSiteCaptions) {
        const std::string text = ShellMessage(name);
        item->setText(QString::fromStdString(text.empty() ? caption : text));
    }
}

void TFavoritesWiring::AppendEntries(TfrmMain& window, QMenu* menu, const std::string& folder) {
    TfrmMain* w = &window;
    for (const TFavoriteEntry& entry : ListFavorites(folder, LocaleCompare())) {
        if (IsSetAsideName(entry.Name)) continue;
        const QString hint = QString::fromStdString(entry.Hint);
        if (entry.IsShortcut()) {
            QAction* link = menu->addAction(EscapeMnemonic(entry.Caption));
            link->setToolTip(hint);
            link->setData(hint);
            const std::string file = entry.Hint;
            connect(link, &QAction::triggered, this, [this, w, file] { OpenLink(*w, file); });
            continue;
        }
        // Folders, and files of other kinds as the old menu had them, get a folder submenu,
        // filled when it first opens.
        QMenu* sub = menu->addMenu(EscapeMnemonic(entry.Caption));
        sub->setToolTipsVisible(true);
        sub->menuAction()->setToolTip(hint);
        sub->menuAction()->setData(hint);
        const std::string path = entry.Hint;
        connect(sub, &QMenu::aboutToShow, this, [this, w, sub, path] {
            if (sub->actions().isEmpty()) FillFolderMenu(*w, sub, path);
        });
    }
}

void TFavoritesWiring::FillFolderMenu(TfrmMain& window, QMenu* menu, const std::string& folder) {
    TfrmMain* w = &window;
    QAction* addHere = menu->addAction(Message("sFavAddHere"));
    addHere->setData(QString::fromStdString(folder));
    connect(addHere, &QAction::triggered, this, [this, w, folder] { AddCurrentPage(*w, folder); });
    QAction* openAll = menu->addAction(Message("sFavOpenAll"));
    openAll->setData(QString::fromStdString(folder));
    connect(openAll, &QAction::triggered, this, [this, w, menu] { OpenAllLinks(*w, menu); });
    menu->addSeparator();
    AppendEntries(window, menu, folder);
}

void TFavoritesWiring::OpenLink(TfrmMain& window, const std::string& shortcutFile) {
    const std::string url = ReadShortcutURL(shortcutFile);
    window.cbURL->SetText(url);
    window.OpenHost(window.EngineMemory().EngineChoice(url), url);
}

void TFavoritesWiring::OpenAllLinks(TfrmMain& window, QMenu* menu) {
    for (QAction* item : menu->actions()) {
        const std::string hint = item->data().toString().toStdString();
        if (!item->menu() &&
            QString::fromStdString(hint).endsWith(QStringLiteral(".url"), Qt::CaseInsensitive))
            OpenLink(window, hint);
    }
}

bool TFavoritesWiring::SaveShortcut(TfrmMain& window, const std::string& file,
                                    const std::string& url) {
    if (QFileInfo::exists(QString::fromStdString(file)) &&
        !FDialogs.Ask(
            &window, QString::fromStdString(ShellMessage("sHint")),
            Message("sFavReplace")
                .replace(QStringLiteral("%s"), QFileInfo(QString::fromStdString(file)).fileName()),
            true))
        return false;
    return SayIfNotSaved(
        window, WriteShortcut(file, url),
        NoticeText("sWhatFavorite",
                   {QFileInfo(QString::fromStdString(file)).completeBaseName().toStdString()}));
}

void TFavoritesWiring::AddCurrentPage(TfrmMain& window, const std::string& folder) {
    const QString url = QString::fromStdString(window.MyBrowser1->LocationUrl()).trimmed();
    if (url.isEmpty() || url == QStringLiteral("about:blank")) return;
    const std::string title = window.MyBrowser1->LocationName();
    if (!SaveShortcut(window, ShortcutPathFor(folder, title), url.toStdString())) return;
    QString text = QString::fromStdString(ShellMessage("sAddFavoSuccess"));
    text.replace(text.indexOf(QStringLiteral("%s")), 2, QString::fromStdString(title));
    const qsizetype second = text.indexOf(QStringLiteral("%s"));
    if (second >= 0) text.replace(second, 2, FolderDisplayName(folder, Folder));
    FDialogs.Inform(&window, QString::fromStdString(ShellMessage("sHint")), text);
}

void TFavoritesWiring::AddToFavorites(TfrmMain& window) {
    AddToFavorites(window, window.MyBrowser1->LocationUrl(), window.MyBrowser1->LocationName());
}

void TFavoritesWiring::AddToFavorites(TfrmMain& window, const std::string& address,
                                      const std::string& title) {
    const QString url = QString::fromStdString(address).trimmed();
    if (url.isEmpty() || url == QStringLiteral("about:blank")) return;
    TfrmAddFavorite dialog(QString::fromStdString(TitleToFileName(title)),
                           QString::fromStdString(Folder), &window);
    if (FDialogs.Exec(&dialog) != QDialog::Accepted) return;
    const std::string folder = dialog.ChosenFolder().toStdString();
    SaveShortcut(window, ShortcutPathFor(folder, dialog.ChosenName().toStdString()),
                 url.toStdString());
}

bool TFavoritesWiring::eventFilter(QObject* watched, QEvent* event) {
    if (FWindow && watched == FWindow &&
        TWindowMessageEvent::MessageOf(event) == WM_LOOK_APPLY_COLOR)
        RebuildBar(*FWindow);
    return false; // the window answers the message itself
}

constexpr int kBarButtonWidth = 86;

void TFavoritesWiring::RebuildBar(TfrmMain& window) {
    if (!FBar) return;
    qDeleteAll(FBar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly));
    if (Folder.empty()) Folder = FavoritesDir();
    // Watch again: a folder that was removed and made anew is a new folder to the watcher.
    if (!FWatcher->directories().isEmpty()) FWatcher->removePaths(FWatcher->directories());
    FWatcher->addPath(QString::fromStdString(Folder));
    // The skin in use now, which may differ from the one the program started with.
    const QString skin =
        window.SkinFolder().isEmpty()
            ? QString::fromStdString(window.Folders().SkinDir(window.Look().SkinName))
            : window.SkinFolder();
    const QPixmap picture(skin + QStringLiteral("OVX.bmp"));
    TfrmMain* w = &window;
    int count = 0;
    for (const TFavoriteEntry& entry : ListFavorites(Folder, LocaleCompare())) {
        if (entry.IsFolder || IsSetAsideName(entry.Name)) continue;
        // A shortcut without an address is no favorite: kept aside, not shown as a button.
        if (entry.IsShortcut() && ReadShortcutURL(entry.Hint).empty()) {
            const std::string aside = SetAsideDamagedFile(entry.Hint);
            if (!aside.empty())
                TNoticeBar::Of(window).Say(NoticeText("sFileSetAside", {entry.Hint, aside}));
            continue;
        }
        auto* button = new QToolButton(FBar);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIcon(picture);
        // Shortened to the button's room with an ellipsis, so a cut name shows it is cut.
        const QString caption = QString::fromStdString(entry.Caption);
        const QFontMetrics metrics(button->font());
        for (int room = kBarButtonWidth - button->iconSize().width() - 10; room > 0; room -= 4) {
            button->setText(
                EscapeMnemonic(metrics.elidedText(caption, Qt::ElideRight, room).toStdString()));
            if (button->sizeHint().width() <= kBarButtonWidth) break;
        }
        button->setToolTip(QString::fromStdString(entry.Hint));
        button->setProperty("Tag", count);
        button->setGeometry(6 + 90 * count, 3, kBarButtonWidth, 22);
        const std::string file = entry.Hint;
        connect(button, &QToolButton::clicked, this, [this, w, file] { OpenLink(*w, file); });
        button->show();
        ++count;
    }
}

} // namespace ovx
