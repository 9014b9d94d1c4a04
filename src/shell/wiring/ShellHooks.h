#pragma once
// Steps of start-up and of the main window whose subsystems are built elsewhere. Each hook
// is optional; the window runs without it. The program assigns them as the subsystems land.
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class QWidget;

namespace ovx {

class TBrowserPage;
class TfrmMain;

struct TShellHooks {
    // Window creation, in this order (the first two before the configuration is loaded).
    std::function<void(TfrmMain&)> WriteIEFeatureSettings;    // Internet Explorer settings
    std::function<void(TfrmMain&)> StartFileTransferService;  // transport for the account
    std::function<void(TfrmMain&)> BuildLanguageAndSkinMenus; // language files and skins
    std::function<void(TfrmMain&)> StartUpdateServerLookup;   // account: version query
    std::function<void(TfrmMain&)> LoadHostScriptEngine;      // resource pack script engine
    // First showing.
    std::function<void(TfrmMain&)> ApplyLanguage;
    std::function<bool(TfrmMain&)> LoadWindowSkin; // false: show the administrator message
    std::function<void(TfrmMain&)> ApplyInterfaceColour;
    std::function<void(TfrmMain&)> FindFavoritesFolder;
    std::function<void(TfrmMain&, QWidget* favoritesBar)> BuildFavoritesBar;
    // Name and address of every favorite link, for the address bar's suggestions.
    std::function<std::vector<std::pair<std::string, std::string>>(TfrmMain&)> FavoriteLinks;
    // Menus and buttons whose commands live elsewhere.
    std::function<void(TfrmMain&, QMenu* mainMenu)> BuildMainMenu; // page commands
    std::function<void(TfrmMain&, QWidget* anchor)> ShowFavoritesMenu;
    std::function<void(TfrmMain&, bool on)> AdvertisementSwitch;
    std::function<void(TfrmMain&, bool on)> BackgroundSoundSwitch;
    // Every completed document of a compatibility page (the page command channel).
    std::function<void(TfrmMain&, TBrowserPage*, const std::string& url, bool topLevel)>
        IEDocumentComplete;
    // A compatibility page's window.external.AddFavorite: the add-to-favorites dialog for it.
    std::function<void(TfrmMain&, const std::string& url, const std::string& title)>
        PageAddFavorite;
    // Opens a paper container (".sep", ".spd") in a view of its own; false when there is no
    // viewer.
    std::function<bool(TfrmMain&, const std::string& fileName)> OpenPaperView;
    // Runs once the first page has shown (or after a short delay): work that can wait.
    std::function<void(TfrmMain&)> AfterFirstPage;
};

} // namespace ovx
