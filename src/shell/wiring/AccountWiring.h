#pragma once
// Puts the account services into the browser: the file-transfer service, the version query
// and automatic login chain, the hidden sign-in page on the compatibility engine, the login
// menu item, the notices and the login window asked for with message 1031.
#include "platform/qt/QtMainLoop.h"
#include "shell/wiring/ShellHooks.h"

#include <memory>

class QObject;

namespace ovx {

class TAccountService;
class TAccountWindows;
class TEngineProfiles;
class TIECompatBrowser;
class TSuperUDP;
class TSuperUDPAccountLink;

class TAccountWiring {
public:
    explicit TAccountWiring(TEngineProfiles& profiles);
    ~TAccountWiring();
    TAccountWiring(const TAccountWiring&) = delete;
    TAccountWiring& operator=(const TAccountWiring&) = delete;

    // Sets the start-up hooks, keeping any that are already set (they run first).
    void Install(TShellHooks& hooks);
    // Nothing before the file-transfer service has started.
    TAccountService* Service() const { return FService.get(); }

private:
    // Creates the file-transfer service and the account service on first use.
    void Ensure(TfrmMain& window);

    TEngineProfiles& FProfiles;
    TQtMainLoop FLoop;
    std::unique_ptr<TSuperUDP> FUDP;
    std::unique_ptr<TSuperUDPAccountLink> FLink;
    std::unique_ptr<TAccountWindows> FWindows;
    std::unique_ptr<TAccountService> FService;
    std::unique_ptr<QObject> FMessageFilter;
    TIECompatBrowser* WBTest = nullptr; // owned by the main window
};

} // namespace ovx
