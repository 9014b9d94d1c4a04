#include "shell/wiring/AccountWiring.h"

#include "account/AccountService.h"
#include "account/StoredCredentials.h"
#include "account/SuperUDPLink.h"
#include "account/ui/AccountWindows.h"
#include "config/ConfigXml.h"
#include "filetransfer/Un_SuperUDP.h"
#include "look/ui/WindowMessage.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/engine/EngineRuntime.h"
#include "shell/windows/frmMain.h"
#include "shell/wiring/LoginStatus.h"

#include <QAction>
#include <QMenu>

namespace ovx {
namespace {

constexpr int WM_OPENLOGIN = 1024 + 7;

// Message 1031 from any part of the program opens the login window.
class TLoginMessageFilter : public QObject {
public:
    explicit TLoginMessageFilter(std::function<void()> openLogin)
        : FOpenLogin(std::move(openLogin)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (TWindowMessageEvent::MessageOf(event) == WM_OPENLOGIN) {
            FOpenLogin();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FOpenLogin;
};

std::string CurrentSkinDir(const TfrmMain& window) {
    std::string skin = "Default";
    try {
        skin =
            TConfigXml(window.Folders().ProgramDir, window.Folders().UserConfigDir).Load().SkinName;
    } catch (const std::exception&) {
        // An unreadable look file leaves the default skin.
    }
    return window.Folders().SkinDir(skin);
}

} // namespace

TAccountWiring::TAccountWiring(TEngineProfiles& profiles) : FProfiles(profiles) {}

TAccountWiring::~TAccountWiring() {
    if (FUDP) FUDP->SetActive(false);
    FService.reset();
}

void TAccountWiring::Install(TShellHooks& hooks) {
    auto startTransfer = hooks.StartFileTransferService;
    hooks.StartFileTransferService = [this, startTransfer](TfrmMain& window) {
        if (startTransfer) startTransfer(window);
        Ensure(window);
    };
    auto lookup = hooks.StartUpdateServerLookup;
    hooks.StartUpdateServerLookup = [this, lookup](TfrmMain& window) {
        if (lookup) lookup(window);
        Ensure(window);
        FService->Start();
    };
    auto menu = hooks.BuildMainMenu;
    hooks.BuildMainMenu = [this, menu](TfrmMain& window, QMenu* mainMenu) {
        if (menu) menu(window, mainMenu);
        TfrmMain* w = &window;
        // The window, not the menu, holds the connection: the main menu moves its items into
        // place, and a menu drops every connection it holds for an item it gives up.
        QAction* miLogin = mainMenu->addAction(QStringLiteral("登录"));
        miLogin->setObjectName(QStringLiteral("miLogin"));
        QObject::connect(miLogin, &QAction::triggered, w, [this, w] {
            Ensure(*w);
            FWindows->OpenLogin();
        });
    };
}

void TAccountWiring::Ensure(TfrmMain& window) {
    if (FService) return;
    TAccountSettings settings = TAccountSettings::Load(window.Config());
    settings.MachineId = StableMachineId(window.MachineId());
    settings.ProgramDir = window.Folders().ProgramDir;

    FUDP = std::make_unique<TSuperUDP>(&FLoop);
    FUDP->SetActive(true);
    FLink = std::make_unique<TSuperUDPAccountLink>(*FUDP);

    TAccountWindows::TOptions options;
    options.MainWindow = &window;
    TfrmMain* w = &window;
    options.SkinDir = [w] { return CurrentSkinDir(*w); };
    // The sign-in address carries the password hash. It follows a successful login, which
    // the status row then shows.
    options.Navigate = [this, w](const std::string& url) {
        // The hidden page of the web sign-in, on the compatibility engine's profile so its
        // cookies are the ones the compatibility pages use; made when a sign-in needs it, so
        // a start without one sets up no second engine profile.
        if (!WBTest) {
            WBTest = new TIECompatBrowser(FProfiles.IE(), 0, w);
            WBTest->resize(40, 29);
            WBTest->hide();
        }
        WBTest->NavigateUncached(url);
        if (FService) ShowLoggedInUser(*w, FService->AccountNumber());
    };
    options.SiteURL = settings.SiteURL;
    FWindows = std::make_unique<TAccountWindows>(options);
    FService =
        std::make_unique<TAccountService>(settings, window.Config(), FLoop, *FLink, *FWindows);
    FWindows->SetService(FService.get());
    FLink->Attach(*FService);

    FMessageFilter = std::make_unique<TLoginMessageFilter>([this] { FWindows->OpenLogin(); });
    window.installEventFilter(FMessageFilter.get());
}

} // namespace ovx
