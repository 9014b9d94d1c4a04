#pragma once
// The favorites menu `pop_Favorites` (rebuilt from the folder on every opening, folder
// submenus filled when they open) and the favorites bar `pnl_Far` (rebuilt when the folder
// changes). The folder holds Internet shortcut files, so a folder from another machine works.
#include "shell/windows/ShellDialogs.h"
#include "shell/wiring/ShellHooks.h"

#include <QObject>
#include <string>
#include <tuple>
#include <vector>

class QAction;
class QFileSystemWatcher;
class QMenu;
class QToolButton;

namespace ovx {

class TfrmMain;

// Caption and address of every link file in a folder and its subfolders.
std::vector<std::pair<std::string, std::string>> FavoriteLinksIn(const std::string& folder,
                                                                 int depth = 0);

class TFavoritesWiring : public QObject {
public:
    explicit TFavoritesWiring(TShellDialogs dialogs = TShellDialogs::Standard());
    ~TFavoritesWiring() override;

    void Install(TShellHooks& hooks);

    // The folder the menu and the bar show; FindFavoritesFolder sets it (tests may too).
    std::string Folder;
    QMenu* Menu() const { return pop_Favorites; }
    QWidget* Bar() const { return FBar; }

    // Rebuilds the menu below its five fixed items (what opening the menu does).
    void Rebuild(TfrmMain& window);
    // The rule for a folder's submenu: two commands, a separator, the folder's entries.
    void FillFolderMenu(TfrmMain& window, QMenu* menu, const std::string& folder);
    void AddCurrentPage(TfrmMain& window, const std::string& folder);
    void OpenAllLinks(TfrmMain& window, QMenu* menu);
    void OpenLink(TfrmMain& window, const std::string& shortcutFile);
    // "添加到收藏夹 ...": name and folder in a small dialog, on both engines.
    void AddToFavorites(TfrmMain& window);
    // The same dialog for an address and title a page offers.
    void AddToFavorites(TfrmMain& window, const std::string& url, const std::string& title);
    void RebuildBar(TfrmMain& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildFixedItems(TfrmMain& window);
    void AppendEntries(TfrmMain& window, QMenu* menu, const std::string& folder);
    bool SaveShortcut(TfrmMain& window, const std::string& file, const std::string& url);
    // The fixed items' captions in the current language.
    void ApplyFixedTexts();

    TShellDialogs FDialogs;
    QMenu* pop_Favorites = nullptr;
    QWidget* FBar = nullptr;
    QFileSystemWatcher* FWatcher = nullptr;
    TfrmMain* FWindow = nullptr; // the window of the bar, once built
    // Maker site items with their names and deployment captions.
    std::vector<std::tuple<QAction*, std::string, std::string>> FSiteCaptions;
};

// Menu and button texts show "&" as written, not as a mnemonic marker.
QString EscapeMnemonic(const std::string& text);

} // namespace ovx
