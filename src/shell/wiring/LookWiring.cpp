#include "shell/wiring/LookWiring.h"

#include "config/ConfigXml.h"
#include "look/LookController.h"
#include "look/LookMenus.h"
#include "look/MessageList.h"
#include "look/ui/LanguageApply.h"
#include "look/ui/LanguageFollower.h"
#include "look/ui/LookApply.h"
#include "look/ui/LookMenuBinder.h"
#include "look/ui/WindowMessage.h"
#include "shell/core/ShellTexts.h"
#include "shell/windows/frmMain.h"
#include "shell/wiring/QtTranslations.h"

#include <QMenu>

namespace ovx {
namespace {

constexpr int WM_APPLY_COLOR = 1024 + 1;
constexpr int WM_RELOAD_SKIN = 1024 + 2;

// The main window's part of the colour and skin messages, applied from the controller's
// current state. The language message reaches every window through its own follower.
class TLookMessageFilter : public QObject {
public:
    TLookMessageFilter(TfrmMain& window, TLookController& controller)
        : FWindow(window), FController(controller) {}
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
            // The toolbar and the picture follow the new skin through the colour message.
            PostWindowMessage(&FWindow, WM_APPLY_COLOR);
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

TLookWiring::~TLookWiring() {
    FMessages.reset();
    FBinder.reset();
    FController.reset();
}

void TLookWiring::Install(TShellHooks& hooks) {
    // The shell's own texts come from the language's message list from now on.
    SetShellMessageLookup([](std::string_view key) { return Messages().Get(key); });
    // First showing: the stored language becomes the one every window follows, and the main
    // window takes it before anything reads the message list.
    hooks.ApplyLanguage = [](TfrmMain& window) {
        SetCurrentLanguage(window.Folders().ProgramDir, window.Look().DefaultLanguage);
        ApplyQtTranslations(window.Look().DefaultLanguage);
        ApplyLanguage(&window, window.Folders().ProgramDir, window.Look().DefaultLanguage);
    };
    auto previous = hooks.BuildMainMenu;
    hooks.BuildMainMenu = [this, previous](TfrmMain& window, QMenu* mainMenu) {
        if (previous) previous(window, mainMenu);
        Build(window, mainMenu);
    };
}

void TLookWiring::Build(TfrmMain& window, QMenu* mainMenu) {
    const TAppFolders& folders = window.Folders();
    const TLookSettings& look = window.Look();
    TLookState state{look.DefaultLanguage, look.SkinName, look.UIMainColor,
                     folders.SkinDir(look.SkinName)};
    const std::string programDir = folders.ProgramDir;
    // Every choice rewrites "Config.XML" from the window's settings and the new choice.
    auto save = [&window, folders](const TLookState& chosen) {
        TLookSettings settings = window.Look();
        settings.DefaultLanguage = chosen.Language;
        settings.SkinName = chosen.SkinName;
        settings.UIMainColor = chosen.UIMainColor;
        settings.DefaultTop = window.y();
        settings.DefaultLeft = window.x();
        return TConfigXml(folders.ProgramDir, folders.UserConfigDir).Save(settings);
    };
    TLookController::TCallbacks callbacks = QtLookCallbacks(&window, save);
    // Windows read the language when the message reaches them: set it before posting.
    callbacks.PostToAllWindows = [this, programDir,
                                  post = std::move(callbacks.PostToAllWindows)](int message) {
        if (message == WM_LOOK_APPLY_LANGUAGE) {
            SetCurrentLanguage(programDir, FController->State().Language);
            ApplyQtTranslations(FController->State().Language);
        }
        if (post) post(message);
    };
    FController =
        std::make_unique<TLookController>(programDir, std::move(state), std::move(callbacks));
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
    window.installEventFilter(FMessages.get());
}

} // namespace ovx
