#pragma once
// The window side of the account services for a Qt program: the notice, the login window and
// the refusal box. The program supplies the web sign-in page and the skin folder; the main
// window only has to own one of these and hand it to TAccountService as its host.
#include "account/AccountHost.h"
#include "account/ui/AccountTexts.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

namespace ovx {

class TAccountService;
class TfrmLogin;
class TfrmMsgHint;

class TAccountWindows : public IAccountHost {
public:
    struct TOptions {
        QWidget* MainWindow = nullptr;                    // owner of the windows
        std::function<std::string()> SkinDir;             // current skin folder
        std::function<void(const std::string&)> Navigate; // hidden compatibility-engine page
        std::function<void()> Quit;                       // default: end the process, exit code 0
        std::string SiteURL; // maker's web site, for the registration page
        TTextLookup Texts = DefaultAccountText;
    };

    explicit TAccountWindows(TOptions options);
    ~TAccountWindows() override;
    // The service exists after its host; connect them before TAccountService::Start.
    void SetService(TAccountService* service) { FService = service; }

    void ShowNotice(const std::string& title, const std::string& text, const std::string& link,
                    const std::string& message) override;
    void OpenLogin() override;
    void ShowLoginError(const std::string& text, const std::string& caption) override;
    void NavigateSignIn(const std::string& url) override;
    void Quit() override;

    // Tests and the shell may want to look at the windows while they are open.
    std::function<void(TfrmLogin&)> OnLoginCreated;
    std::function<void(const QString& text, const QString& caption)> ErrorBox;
    TfrmMsgHint* LastNotice() const;

private:
    TOptions FOptions;
    TAccountService* FService = nullptr;
    QPointer<TfrmMsgHint> FNotice;
    bool FLoginOpen = false; // one login window at a time
};

} // namespace ovx
