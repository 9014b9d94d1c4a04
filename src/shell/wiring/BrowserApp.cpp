#include "shell/wiring/BrowserApp.h"

#include "account/AccountService.h"
#include "config/ConfigXml.h"
#include "config/ProfileSection.h"
#include "look/LookController.h"
#include "pageengine/engine/EngineRuntime.h"
#include "platform/InstalledProgram.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/Trace.h"
#include "shell/core/ProcessorAffinity.h"
#include "shell/core/ShellTexts.h"
#include "shell/core/StartupTrace.h"
#include "shell/history/History.h"
#include "shell/menus/FavoritesMenu.h"
#include "shell/menus/MainMenu.h"
#include "shell/windows/NoticeBar.h"
#include "shell/windows/frmMain.h"
#include "shell/wiring/AccountWiring.h"
#include "shell/wiring/BrowserInbox.h"
#include "shell/wiring/EditorWiring.h"
#include "shell/wiring/LookWiring.h"
#include "shell/wiring/OwnFiles.h"
#include "shell/wiring/ScienceWiring.h"
#include "shell/wiring/SessionWiring.h"
#include "shell/wiring/SignalClose.h"
#include "shell/wiring/SingleBrowser.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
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

// The window that tells of failures from other threads; set while it exists.
TfrmMain* GNoticeWindow = nullptr;

// How long a second start waits for the running browser to take its arguments: longer than
// a start of the browser on a busy machine takes to reach its event loop.
constexpr std::chrono::seconds kHandOverWait{20};

// The running browser took nothing: say so, in the language of its look file.
int SayBrowserDoesNotAnswer(int argc, char** argv, const std::string& programDir) {
    std::string language;
    try {
        language = TConfigXml(programDir, UserConfigDir()).Load().DefaultLanguage;
    } catch (const std::exception&) {
    }
    const TProfileFile texts(programDir + "Language/" + language + ".ini");
    auto text = [&](const char* key) {
        const std::string own =
            language.empty() ? std::string() : texts.ReadString("Messages", key, "");
        return own.empty() ? ShellMessage(key) : own;
    };
    // Said on the terminal first: without a display there is no box.
    const std::string message = text("sBrowserNoAnswer");
    std::fprintf(stderr, "%s\n", message.c_str());
    QApplication app(argc, argv);
    QMessageBox::warning(nullptr, QString::fromStdString(text("sAppName")),
                         QString::fromStdString(message));
    return 1;
}

} // namespace

int RunOrbivex(int argc, char** argv) {
    // Until the window can run its close sequence a signal ends the program at once.
    EndOnSignalUntilTheWindowExists();
    TraceStartup("main");
    const std::string programDir = ProgramDir();
    // A second start of this user's browser gives its arguments to the first and ends before
    // it reads or writes anything of the user's.
    std::vector<std::string> handed;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') handed.emplace_back(argv[i]);
    TSingleBrowser single(BrowserSocketPath(UserConfigDir()));
    switch (single.Claim(HandOverArguments(handed, WorkingDir()), kHandOverWait)) {
    case TStartRole::HandedOver:
        return 0;
    case TStartRole::NoAnswer:
        return SayBrowserDoesNotAnswer(argc, argv, programDir);
    case TStartRole::First:
    case TStartRole::Unguarded:
        break;
    }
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
        std::unique_ptr<TBrowserInbox> inbox;
        if (!single.SocketPath().empty())
            inbox = std::make_unique<TBrowserInbox>(single.SocketPath());
        TEngineProfiles profiles(QString::fromStdString(UserConfigDir()) +
                                 QStringLiteral("WebEngine"));
        TRegistry hkcu(THive::HKCU);
        // The writer thread's refusals reach the window through its event loop.
        THistory history(THistory::DefaultPath(), [](const std::string& reason, bool diskFull) {
            QMetaObject::invokeMethod(
                qApp,
                [reason, diskFull] {
                    if (GNoticeWindow)
                        TNoticeBar::Of(*GNoticeWindow)
                            .Say(NoticeText("sNotSaved",
                                            {ShellMessage("sWhatHistory"),
                                             diskFull ? ShellMessage("sDiskFull") : reason}));
                },
                Qt::QueuedConnection);
        });
        TShellContext context;
        context.History = &history;
        context.Folders = TAppFolders::For(programDir);
        context.Profiles = &profiles;
        context.UserRegistry = &hkcu;
        // A close that runs in a wait before the event loop has started (a signal early in
        // start-up) asks for the end too early for exit(): exec() would forget it.
        bool endAsked = false;
        context.EndProcess = [&endAsked] {
            endAsked = true;
            QCoreApplication::exit(0);
        };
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
        const std::string lookNotice = SetAsideDamagedLookFile(programDir, UserConfigDir());
        TfrmMain window(std::move(context));
        GNoticeWindow = &window;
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
        SayOwnFileNotices(window, {lookNotice}, &history);
        if (inbox)
            inbox->SetHandler([&window](const std::vector<std::string>& arguments) {
                return OpenHandedOver(window, arguments);
            });
        QTimer::singleShot(0, session, [session, reopenAlways] { session->Start(reopenAlways); });
        rc = endAsked ? 0 : app.exec();
        GNoticeWindow = nullptr;
        if (inbox) inbox->SetHandler(nullptr);
        session->Closed();
    }
    return rc;
}

} // namespace ovx
