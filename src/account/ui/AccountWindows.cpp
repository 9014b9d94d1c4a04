#include "account/ui/AccountWindows.h"

#include "account/AccountService.h"
#include "account/ui/LoginForm.h"
#include "account/ui/MsgHintForm.h"

#include <QMessageBox>
#include <unistd.h>

namespace ovx {

TAccountWindows::TAccountWindows(TOptions options) : FOptions(std::move(options)) {
    ErrorBox = [this](const QString& text, const QString& caption) {
        QMessageBox::critical(FOptions.MainWindow, caption, text);
    };
}

TAccountWindows::~TAccountWindows() = default;

TfrmMsgHint* TAccountWindows::LastNotice() const {
    return FNotice;
}

void TAccountWindows::ShowNotice(const std::string& title, const std::string& text,
                                 const std::string& link, const std::string& message) {
    const std::string skin = FOptions.SkinDir ? FOptions.SkinDir() : std::string();
    FNotice = TfrmMsgHint::Show(
        skin, QString::fromStdString(title), QString::fromStdString(text),
        QString::fromStdString(link),
        [this] {
            if (FService) FService->RunUpdater();
        },
        FOptions.MainWindow, QString::fromStdString(message));
}

void TAccountWindows::OpenLogin() {
    // Requests that arrive while the login window is open (a page repeating a command) add
    // no second one.
    if (!FService || FLoginOpen) return;
    FLoginOpen = true;
    TfrmLogin login(*FService, FOptions.SiteURL, FOptions.MainWindow, FOptions.Texts);
    if (OnLoginCreated) OnLoginCreated(login);
    login.exec();
    FLoginOpen = false;
}

void TAccountWindows::ShowLoginError(const std::string& text, const std::string& caption) {
    ErrorBox(QString::fromStdString(text), QString::fromStdString(caption));
}

void TAccountWindows::NavigateSignIn(const std::string& url) {
    if (FOptions.Navigate) FOptions.Navigate(url);
}

void TAccountWindows::Quit() {
    if (FOptions.Quit) {
        FOptions.Quit();
        return;
    }
    // The updater takes over; nothing of this process is to be saved or cleaned up.
    _exit(0);
}

} // namespace ovx
