#include "shell/wiring/BrowserApp.h"

#include "account/AccountService.h"
#include "config/ProfileSection.h"
#include "look/LookController.h"
#include "pageengine/engine/EngineRuntime.h"
#include "platform/InstalledProgram.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/Trace.h"
#include "shell/core/ProcessorAffinity.h"
#include "shell/core/StartupTrace.h"
#include "shell/history/History.h"
#include "shell/menus/FavoritesMenu.h"
#include "shell/menus/MainMenu.h"
#include "shell/windows/frmMain.h"
#include "shell/wiring/AccountWiring.h"
#include "shell/wiring/EditorWiring.h"
#include "shell/wiring/LookWiring.h"
#include "shell/wiring/ScienceWiring.h"
#include "shell/wiring/SessionWiring.h"
#include "shell/wiring/SignalClose.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <type_traits>
#include <unistd.h>

namespace ovx {
namespace {

// Errors that reach the event loop are logged and the program goes on.
class TOrbivexApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            WriteLog("系统异常：", e.what());
        } catch (...) {
            WriteLog("系统异常：", "unknown error");
        }
        return false;
    }
};

// Puts the time a start-up step takes into the trace.
template <class R, class... A> void TraceTime(std::function<R(A...)>& hook, const char* step) {
    if (!hook) return;
    hook = [inner = std::move(hook), step](A... args) -> R {
        const double began = MsSinceProcessStart();
        if constexpr (std::is_void_v<R>) {
            inner(args...);
            TraceStartupStep(step, began);
        } else {
            R result = inner(args...);
            TraceStartupStep(step, began);
            return result;
        }
    };
}

void TraceStartupHooks(TShellHooks& h) {
    TraceTime(h.WriteIEFeatureSettings, "IE feature settings");
    TraceTime(h.StartFileTransferService, "file transfer service");
    TraceTime(h.BuildLanguageAndSkinMenus, "language and skin menus");
    TraceTime(h.StartUpdateServerLookup, "update server lookup");
    TraceTime(h.LoadHostScriptEngine, "host script engine");
    TraceTime(h.ApplyLanguage, "language");
    TraceTime(h.LoadWindowSkin, "window skin");
    TraceTime(h.ApplyInterfaceColour, "interface colour");
    TraceTime(h.FindFavoritesFolder, "favorites folder");
    TraceTime(h.BuildFavoritesBar, "favorites bar");
    TraceTime(h.BuildMainMenu, "main menu");
    TraceTime(h.AfterFirstPage, "after the first page");
}

} // namespace

int RunOrbivex(int argc, char** argv) {
    TraceStartup("main");
    const std::string programDir = ProgramDir();
    const TProfileSection setting(TProfileFile(ConfigIniFor(programDir)), "Setting");
    TChromiumRuntimeSettings runtime;
    runtime.RemoteDebugging = setting.Integer("RemoteDebugging", 0) != 0;
    runtime.RemoteDebuggingPort = int(setting.Integer("RemoteDebuggingPort", 9000));
    // The engine's sandbox cannot start as root; only then is it switched off.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    PrepareChromiumRuntime(runtime);

    TOrbivexApplication app(argc, argv);
    ApplicationStarted();
    // The name of the program's folders (the engine keeps its data under it) and of its
    // window class; people see the display name.
    app.setApplicationName(QStringLiteral("Orbivex"));
    app.setApplicationDisplayName(QStringLiteral("岚溪科学浏览器"));
    TraceStartup("application");
    int rc = 0;
    {
        TEngineProfiles profiles(QString::fromStdString(UserConfigDir()) +
                                 QStringLiteral("WebEngine"));
        TRegistry hkcu(THive::HKCU);
        THistory history(THistory::DefaultPath());
        TShellContext context;
        context.History = &history;
        context.Folders = TAppFolders::For(programDir);
        context.Profiles = &profiles;
        context.UserRegistry = &hkcu;
        context.EndProcess = [] { QCoreApplication::exit(0); };
        TAccountWiring account(profiles);
        account.Install(context.Hooks);
        TLookWiring look;
        look.Install(context.Hooks);
        TScienceWiring science(profiles, [&account] {
            return account.Service() ? account.Service()->AccountNumber() : 0u;
        });
        science.Install(context.Hooks);
        // Last: the main menu puts the items the others added into their places.
        TMainMenuWiring menu;
        menu.Install(context.Hooks);
        TFavoritesWiring favorites;
        favorites.Install(context.Hooks);
        TraceStartupHooks(context.Hooks);
        std::vector<std::string> documents;
        const QStringList args = app.arguments();
        for (int i = 1; i < args.size(); ++i)
            documents.push_back(args[i].toStdString());
        TraceStartup("wiring");
        TfrmMain window(std::move(context));
        TraceStartup("window created");
        TEditorWiring editors(window, profiles, [&look, &window] {
            return look.Controller() ? look.Controller()->State().Language
                                     : window.Look().DefaultLanguage;
        });
        TSignalClose signalClose([&window] { window.CloseWithoutQuestions(); });
        // Owned by the window; reads the previous run's pages before this run records any.
        auto* session = new TSessionWiring(window, UserConfigDir() + "Session");
        const bool reopenAlways = setting.NumberFlag("ReopenPages", false);
        window.FormShow(documents);
        TraceStartup("window shown, first pages opened");
        // Only now: the first page has started the engine and its renderer launcher, whose
        // processes must keep every processor.
        if (setting.NumberFlag("SingleProcessor", false)) BindOwnThreadsToFirstProcessor();
        QTimer::singleShot(0, session, [session, reopenAlways] { session->Start(reopenAlways); });
        rc = app.exec();
        session->Closed();
    }
    return rc;
}

} // namespace ovx
