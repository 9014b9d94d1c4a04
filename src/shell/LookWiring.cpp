/*
 * Adds language, skin and colour menus to the main menu and applies look changes to the main
 * window. Install wraps the menu-building hook; when that hook runs, Build creates the controller
 * from the window's current settings, the binder that fills the three menus, and an event filter
 * for the look messages. The binder and the filter are built on the controller, so it is created
 * first and destroyed last.
 */
#include "shell/LookWiring.h"

#include "config/ConfigXml.h"
#include "look/LookController.h"
#include "look/ui/LanguageApply.h"
#include "look/ui/LookApply.h"
#include "look/ui/LookMenuBinder.h"
#include "look/ui/WindowMessage.h"
#include "shell/frmMain.h"

#include <QMenu>

namespace ovx {
namespace {

constexpr int WM_APPLY_COLOR = 1024 + 1;
constexpr int WM_RELOAD_SKIN = 1024 + 2;
constexpr int WM_APPLY_LANGUAGE = 1024 + 3;

// The main window's part of the look messages, applied from the controller's current state.
class TLookMessageFilter : public QObject {
public:
    TLookMessageFilter(TfrmMain& window, TLookController& controller)
        : FWindow(window), FController(controller) {}
    // Returning true ends the event here, so the window's own handler does not see the look
    // messages. Since the state is read when a message arrives, two quick choices both apply the
    // later one.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const int message = TWindowMessageEvent::MessageOf(event);
        const TLookState& state = FController.State();
        const QString skin = QString::fromStdString(state.SkinFolder);
        if (message == WM_APPLY_COLOR) {
            ApplyInterfaceColor({&FWindow, nullptr, nullptr}, skin, state.UIMainColor);
            return true;
        }
        if (message == WM_RELOAD_SKIN) {
            ReloadWindowSkin(&FWindow, skin, state.UIMainColor);
            return true;
        }
        if (message == WM_APPLY_LANGUAGE) {
            ApplyLanguage(&FWindow, FController.ProgramDir(), state.Language);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TfrmMain& FWindow;
    TLookController& FController;
};

} // namespace

TLookWiring::TLookWiring() = default;

// The filter goes first, which also takes it off the window, then the binder. The controller they
// were given goes last.
TLookWiring::~TLookWiring() {
    FMessages.reset();
    FBinder.reset();
    FController.reset();
}

void TLookWiring::Install(TShellHooks& hooks) {
    // The earlier hook is copied and called first, so whatever it adds to the menu stands above
    // these entries. The new hook captures this object, which must therefore live as long as the
    // hook can be called.
    auto previous = hooks.BuildMainMenu;
    hooks.BuildMainMenu = [this, previous](TfrmMain& window, QMenu* mainMenu) {
        if (previous) previous(window, mainMenu);
        Build(window, mainMenu);
    };
}

void TLookWiring::Build(TfrmMain& window, QMenu* mainMenu) {
    const TAppFolders& folders = window.Folders();
    const TLookSettings& look = window.Look();
    // The values go in by position: language, skin name, main colour, skin folder.
    TLookState state{look.DefaultLanguage, look.SkinName, look.UIMainColor,
                     folders.SkinDir(look.SkinName)};
    const std::string programDir = folders.ProgramDir;
    const std::string workingDir = window.WorkingDir();
    // Every choice rewrites "Config.XML" from the window's settings and the new choice.
    auto save = [&window, programDir, workingDir](const TLookState& chosen) {
        TLookSettings settings = window.Look();
        settings.DefaultLanguage = chosen.Language;
        settings.SkinName = chosen.SkinName;
        settings.UIMainColor = chosen.UIMainColor;
        settings.DefaultTop = window.y();
        settings.DefaultLeft = window.x();
        return TConfigXml(programDir, workingDir).Save(settings);
    };
    FController = std::make_unique<TLookController>(programDir, std::move(state),
                                                    QtLookCallbacks(&window, save));
    FBinder = std::make_unique<TLookMenuBinder>(*FController);
    QMenu* languages = mainMenu->addMenu(QStringLiteral("语言"));
    languages->setObjectName(QStringLiteral("miLanguage"));
    QMenu* skins = mainMenu->addMenu(QStringLiteral("皮肤"));
    skins->setObjectName(QStringLiteral("miSkin"));
    QMenu* colors = mainMenu->addMenu(QStringLiteral("界面颜色"));
    colors->setObjectName(QStringLiteral("miColor"));
    FBinder->BuildLanguageMenu(languages);
    FBinder->BuildSkinMenu(skins);
    FBinder->BuildColorMenu(colors);
    FMessages = std::make_unique<TLookMessageFilter>(window, *FController);
    // Installed last, when all that the filter uses exists. The window does not own the filter;
    // FMessages does.
    window.installEventFilter(FMessages.get());
}

} // namespace ovx
