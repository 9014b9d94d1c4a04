#pragma once
// Start-up of the web engine: runtime switches, custom schemes and the two engine profiles.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QUrl;
class QWebEngineProfile;

namespace ovx {

// The "local" scheme serves files of the local disk to local pages only.
inline constexpr char kLocalScheme[] = "local";
// Command addresses ("about:" + name) of compatibility-engine pages travel under this private
// scheme, because Chromium rewrites unknown about: addresses before the host can see them.
inline constexpr char kCommandScheme[] = "ovx-about";
// Pages of the editor library "Glyphon.dll" in the program folder.
inline constexpr char kResScheme[] = "res";
// The paper viewer's pages and attachments; its handler is installed by the viewer.
inline constexpr char kPaperScheme[] = "ovx-paper";

struct TChromiumRuntimeSettings {
    // Off by default: an open debugging port lets any local program drive the browser.
    bool RemoteDebugging = false;
    int RemoteDebuggingPort = 9000;
    // Pages expose their accessibility trees (also on with QT_LINUX_ACCESSIBILITY_ALWAYS_ON).
    bool ScreenReader = false;
};

// Must run before the QApplication exists: sets the engine switches (no GPU, no logging,
// the remote-debugging port when allowed), shows the engine's frames without OpenGL, and
// registers the custom schemes.
void PrepareChromiumRuntime(const TChromiumRuntimeSettings& settings);
// Call once the QApplication exists: drops the start-only platform switches from the
// environment that started programs inherit.
void ApplicationStarted();

// The Chromium profile of ktWebKit pages and the separate profile of the compatibility
// engine (own cookies, cache and settings). Each is created on first use, so start-up only
// pays for the engine the first page needs.
class TEngineProfiles : public QObject {
public:
    // An empty storage root keeps both profiles in memory (tests).
    explicit TEngineProfiles(const QString& storageRoot, QObject* parent = nullptr);
    ~TEngineProfiles() override;

    QWebEngineProfile* Chromium();
    QWebEngineProfile* IE();
    bool HasChromium() const { return FChromium != nullptr; }
    bool HasIE() const { return FIE != nullptr; }

    // Web origins of the maker's sites, which may embed the editor library's pages; every
    // other web page is refused them. None until set.
    void SetMakerOrigins(std::function<bool(const QUrl& origin)> isMakerOrigin) {
        *FIsMakerOrigin = std::move(isMakerOrigin);
    }

private:
    QWebEngineProfile* Make(const QString& name);

    QString FStorageRoot;
    std::shared_ptr<std::function<bool(const QUrl&)>> FIsMakerOrigin =
        std::make_shared<std::function<bool(const QUrl&)>>();
    QWebEngineProfile* FChromium = nullptr;
    QWebEngineProfile* FIE = nullptr;
};

} // namespace ovx
