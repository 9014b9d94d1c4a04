#pragma once
// The login window: account number, password (guarded field), remember check box, clear and
// registration links. It sends through the account service and closes once the server has
// answered; a server that does not answer, or answers wrongly, is named in the window.
#include "account/ui/AccountTexts.h"

#include <QDialog>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ovx {

class TAccountService;
class TPasswordEdit;

class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    TfrmLogin(TAccountService& service, std::string siteURL, QWidget* parent = nullptr,
              TTextLookup texts = DefaultAccountText);

    // Replaceable for tests: the error box and the desktop's handler for the registration page.
    std::function<void(const QString& text, const QString& caption)> ShowError;
    std::function<void(const std::string& url)> OpenURL;

    QLineEdit* edtID = nullptr;
    TPasswordEdit* edtPass = nullptr;
    QToolButton* sb1 = nullptr;
    QPushButton* btnLogin = nullptr;
    QPushButton* btnClose = nullptr;
    QLabel* lbReg = nullptr;
    QCheckBox* cbRemember = nullptr;
    QLabel* lbStatus = nullptr; // the login under way, or why it did not complete

    bool HoldsStoredHash() const { return FHoldsStoredHash; }

    void btnLoginClick();
    void sb1Click();
    void lbRegClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void LoginEnded(int outcome);

    TAccountService& FService;
    std::string FSiteURL;
    TTextLookup FTexts;
    bool FHoldsStoredHash = false;
};

} // namespace ovx
