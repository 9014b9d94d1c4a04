#include "pageengine/engine/EngineRuntime.h"

#include "pageengine/engine/LocalSchemeHandler.h"
#include "pageengine/engine/ResSchemeHandler.h"
#include "pageengine/engine/TextEncodings.h"
#include "platform/Paths.h"
#include "platform/Trace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QQuickWindow>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>

namespace ovx {
namespace {

bool gXcbGlSetHere = false;

} // namespace

void PrepareChromiumRuntime(const TChromiumRuntimeSettings& settings) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --disable-gpu --disable-logging --log-level=3 --lang=zh-CN";
    // The pages' accessibility trees cost time on every change, so the engine builds them
    // when the desktop says a screen reader listens (the variable Qt's own bridge obeys).
    if (settings.ScreenReader || qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        flags += " --force-renderer-accessibility";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    // Without this the engine keeps the pages' accessibility trees from screen readers on
    // Linux.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    if (settings.RemoteDebugging) {
        // Loopback only: the port is a way in for local tools, never for the network.
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING",
                QByteArray("127.0.0.1:") + QByteArray::number(settings.RemoteDebuggingPort));
    } else {
        qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    }
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // The engine composes its frames without a GPU; showing them needs no OpenGL either. The
    // software scene graph spares the browser process a software OpenGL (a shader compiler and
    // a thread per processor), which took a quarter of the time to the first page.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND") &&
        !qEnvironmentVariableIsSet("QSG_RHI_BACKEND")) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // Nothing else draws with OpenGL, so the X11 platform need not load it (a software
        // OpenGL takes a fifth of the time to the first page); set for this process's start
        // only, see ApplicationStarted().
        if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
            qputenv("QT_XCB_GL_INTEGRATION", "none");
            gXcbGlSetHere = true;
        }
    }

    QWebEngineUrlScheme local(kLocalScheme);
    local.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Local, so web pages cannot load it; without local access, so what it shows reaches no
    // other file.
    local.setFlags(QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(local);

    QWebEngineUrlScheme command(kCommandScheme);
    command.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(command);

    QWebEngineUrlScheme res(kResScheme);
    res.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    res.setFlags(QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(res);

    // One origin per opened paper, with neither local flag: local content may not load other
    // local addresses, its own files included, and a paper reaches no file of the user. Its
    // handler answers only the program and the view itself.
    QWebEngineUrlScheme paper(kPaperScheme);
    paper.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    QWebEngineUrlScheme::registerScheme(paper);
}

void ApplicationStarted() {
    // Programs the browser starts (a file's viewer, the updater) choose their own drawing.
    if (gXcbGlSetHere) qunsetenv("QT_XCB_GL_INTEGRATION");
    gXcbGlSetHere = false;
}

TEngineProfiles::TEngineProfiles(const QString& storageRoot, QObject* parent)
    : QObject(parent), FStorageRoot(storageRoot) {}

TEngineProfiles::~TEngineProfiles() {
    // Pages must go before their profile; owners close their pages first.
    delete FChromium;
    delete FIE;
}

QWebEngineProfile* TEngineProfiles::Make(const QString& name) {
    QElapsedTimer took;
    took.start();
    QWebEngineProfile* profile = nullptr;
    if (FStorageRoot.isEmpty()) {
        profile = new QWebEngineProfile();
    } else {
        profile = new QWebEngineProfile(name);
        QDir().mkpath(FStorageRoot + QLatin1Char('/') + name);
        profile->setPersistentStoragePath(FStorageRoot + QLatin1Char('/') + name);
        profile->setCachePath(FStorageRoot + QLatin1Char('/') + name + QStringLiteral("/Cache"));
        profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    }
    profile->setHttpAcceptLanguage(QStringLiteral("zh-CN,zh;q=0.9"));
    // A page opened from the disk (a downloaded one, say) reads no other file; the program's
    // own template pages get what they show through the host.
    profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    profile->settings()->setDefaultTextEncoding(QString::fromLatin1(kAutomaticTextEncoding));
    profile->installUrlSchemeHandler(kLocalScheme, new TLocalSchemeHandler(profile));
    profile->installUrlSchemeHandler(kResScheme,
                                     new TResSchemeHandler(ProgramDir(), FIsMakerOrigin, profile));
    // The first one also starts the engine.
    WriteLog("Startup", "engine profile " + name.toStdString() + " made in " +
                            std::to_string(took.elapsed()) + " ms");
    return profile;
}

QWebEngineProfile* TEngineProfiles::Chromium() {
    if (!FChromium) {
        FChromium = Make(QStringLiteral("Chromium"));
        // Scripts may not open windows on their own.
        FChromium->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    }
    return FChromium;
}

QWebEngineProfile* TEngineProfiles::IE() {
    if (!FIE) {
        FIE = Make(QStringLiteral("IE"));
        // As on Chromium pages, a pop-up needs the user's gesture.
        FIE->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        FIE->installUrlSchemeHandler(kCommandScheme, new TCommandSchemeHandler(FIE));
    }
    return FIE;
}

} // namespace ovx
