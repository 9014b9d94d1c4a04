#pragma once
// Puts the look choices into the browser: the language, skin and colour menus in the main
// menu, "Config.XML" saved on every choice, and the main window's answers to the look
// messages (1025 colour, 1026 skin, 1027 language).
#include "shell/wiring/ShellHooks.h"

#include <memory>

class QObject;

namespace ovx {

class TLookController;
class TLookMenuBinder;

class TLookWiring {
public:
    TLookWiring();
    ~TLookWiring();
    TLookWiring(const TLookWiring&) = delete;
    TLookWiring& operator=(const TLookWiring&) = delete;

    // Sets the language hook of the first showing and the menu hook, keeping a menu hook that
    // is already set (it runs first).
    void Install(TShellHooks& hooks);
    TLookController* Controller() const { return FController.get(); }
    TLookMenuBinder* Binder() const { return FBinder.get(); }

private:
    void Build(TfrmMain& window, QMenu* mainMenu);

    std::unique_ptr<TLookController> FController;
    std::unique_ptr<TLookMenuBinder> FBinder;
    std::unique_ptr<QObject> FMessages;
};

} // namespace ovx
