#pragma once
// The main menu `pop_MainMenu` behind the settings button: every item in its place, wired to
// the page commands and the desktop settings. Items other parts add through the menu hook
// (language, skin, colour, login) are moved into their places.
#include "shell/windows/ShellDialogs.h"
#include "shell/wiring/ShellHooks.h"

#include <memory>

class QAction;
class QMenu;

namespace ovx {

class TDesktopCommands;
class TPageCommands;
class TfrmMain;

class TMainMenuWiring {
public:
    explicit TMainMenuWiring(TShellDialogs dialogs = TShellDialogs::Standard());
    ~TMainMenuWiring();
    TMainMenuWiring(const TMainMenuWiring&) = delete;
    TMainMenuWiring& operator=(const TMainMenuWiring&) = delete;

    // Install last: it wraps the hooks already set (they run first) and orders their items.
    void Install(TShellHooks& hooks);

    TPageCommands* PageCommands() const { return FPage; }
    TDesktopCommands* DesktopCommands() const { return FDesktop; }

private:
    void Build(TfrmMain& window, QMenu* menu);

    TShellDialogs FDialogs;
    TPageCommands* FPage = nullptr;       // owned by the window
    TDesktopCommands* FDesktop = nullptr; // owned by the window
};

// The menu item (or submenu) with that object name, anywhere in the menu.
QAction* MenuItem(QMenu* menu, const char* name);

} // namespace ovx
