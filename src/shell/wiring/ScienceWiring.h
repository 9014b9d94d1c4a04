#pragma once
// Puts the science tools into the browser: the host script engine (loaded once the first page
// has shown), the command channel of compatibility pages, and the fetches it makes through the
// compatibility profile with a progress window.
#include "shell/wiring/ShellHooks.h"

#include <cstdint>
#include <functional>
#include <memory>

class QProgressDialog;

namespace ovx {

class TCommandChannel;
class TEngineProfiles;
class TProfileFetcher;
class TScriptControl;

class TScienceWiring {
public:
    TScienceWiring(TEngineProfiles& profiles, std::function<uint32_t()> accountNumber);
    ~TScienceWiring();
    TScienceWiring(const TScienceWiring&) = delete;
    TScienceWiring& operator=(const TScienceWiring&) = delete;

    // Sets the hooks, keeping any that are already set (they run first).
    void Install(TShellHooks& hooks);
    // The main window's script control "Msc"; null until loaded.
    TScriptControl* Msc() const { return FMsc.get(); }

private:
    void LoadEngine(TfrmMain& window);
    void Ensure(TfrmMain& window);

    TEngineProfiles& FProfiles;
    std::function<uint32_t()> FAccountNumber;
    std::unique_ptr<TScriptControl> FMsc;
    bool FEngineFailed = false;
    std::unique_ptr<TProfileFetcher> FFetcher;
    std::unique_ptr<TCommandChannel> FChannel;
    QProgressDialog* FProgress = nullptr; // owned by the main window
};

} // namespace ovx
