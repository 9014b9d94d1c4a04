#include "account/ui/LoginForm.h"

#include "account/AccountCrypto.h"
#include "account/AccountService.h"
#include "account/ui/PasswordEdit.h"
#include "look/ui/LanguageFollower.h"
#include "look/ui/LinkedLabel.h"
#include "platform/System.h"

#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <charconv>

namespace ovx {
namespace {

// A decimal account number that fits 32 bits; nothing else is a number here.
bool ParseAccountNumber(const QString& text, uint32_t& value) {
    const std::string s = text.trimmed().toStdString();
    if (s.empty()) return false;
    // from_chars takes no sign for an unsigned target other than failing on it, and stops at the
    // first non-digit. "123" passes, "12 3" leaves text over, and 4294967296 is out of range; all
    // but the first are refused.
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && ptr == s.data() + s.size();
}

} // namespace

TfrmLogin::TfrmLogin(TAccountService& service, std::string siteURL, QWidget* parent,
                     TTextLookup texts)
    : QDialog(parent), FService(service), FSiteURL(std::move(siteURL)), FTexts(std::move(texts)) {
    // Set before anything can be clicked; a caller may replace both functions after construction.
    ShowError = [this](const QString& text, const QString& caption) {
        QMessageBox::critical(this, caption, text);
    };
    OpenURL = [](const std::string& url) { ShellOpen(url); };
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    setObjectName(QStringLiteral("frmLogin"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);
    // The controls sit at fixed coordinates, so the window must not be resized.
    setFixedSize(386, 176);
    // Has to come before the prefill, which writes into the controls created here.
    BuildControls();

    const TLoginPrefill prefill = FService.LoginPrefill();
    edtID->setText(QString::fromStdString(prefill.AccountText));
    // The flag is raised after the text is set, so a signal caused by the filling cannot clear it.
    // With no stored hash the field stays empty and the flag false.
    if (!prefill.PasswordHash.empty()) {
        edtPass->SetText(QString::fromStdString(prefill.PasswordHash));
        FHoldsStoredHash = true;
    }
    cbRemember->setChecked(prefill.Remember);
    setWindowTitle(FTexts("sLoginCaption"));
    FollowLanguage(this);
}

void TfrmLogin::BuildControls() {
    auto* image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setGeometry(25, 36, 49, 49);
    image1->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(49, 49));

    auto* lbID = new QLabel(QStringLiteral("Vorix号："), this);
    lbID->setObjectName(QStringLiteral("lbID"));
    lbID->move(88, 20);
    edtID = new QLineEdit(this);
    edtID->setObjectName(QStringLiteral("edtID"));
    edtID->setGeometry(88, 35, 180, 22);

    auto* lbPass = new QLabel(QStringLiteral("密码："), this);
    lbPass->setObjectName(QStringLiteral("lbPass"));
    lbPass->move(88, 70);
    edtPass = new TPasswordEdit(this);
    edtPass->setObjectName(QStringLiteral("edtPass"));
    edtPass->setGeometry(88, 86, 180, 22);
    edtPass->setAccessibleName(lbPass->text());

    sb1 = new QToolButton(this);
    sb1->setObjectName(QStringLiteral("sb1"));
    sb1->setGeometry(268, 86, 23, 22);
    sb1->setAutoRaise(true);
    sb1->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    sb1->setToolTip(QStringLiteral("清空用户信息"));

    btnLogin = new QPushButton(QStringLiteral("登录"), this);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    btnLogin->setGeometry(292, 33, 75, 25);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(292, 84, 75, 25);

    // A link to a reader: its press action registers as a click does.
    auto* reg = new TLinkedLabel(this);
    reg->setText(QStringLiteral("注册Vorix号"));
    connect(reg, &TLinkedLabel::LinkClicked, this, [this] { lbRegClick(); });
    lbReg = reg;
    lbReg->setObjectName(QStringLiteral("lbReg"));
    lbReg->move(120, 113);
    lbReg->setStyleSheet(QStringLiteral("color: blue"));
    lbReg->setCursor(Qt::PointingHandCursor);
    lbReg->installEventFilter(this);

    cbRemember = new QCheckBox(QStringLiteral("记住我的密码下次自动登录"), this);
    cbRemember->setObjectName(QStringLiteral("cbRemember"));
    cbRemember->setGeometry(22, 144, 187, 17);

    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbStatus->setGeometry(22, 128, 350, 16);

    edtID->installEventFilter(this);
    edtPass->OnKeyPress = [this](QChar& key) {
        if (key == QLatin1Char('\r') || key == QLatin1Char('\n')) {
            key = QChar();
            btnLoginClick();
        } else {
            FHoldsStoredHash = false;
        }
    };
    // Any edit by the user (a paste from the menu too) means the field is no longer the hash.
    connect(edtPass, &QLineEdit::textEdited, this, [this] { FHoldsStoredHash = false; });
    connect(btnLogin, &QPushButton::clicked, this, [this] { btnLoginClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(sb1, &QToolButton::clicked, this, [this] { sb1Click(); });
    connect(cbRemember, &QCheckBox::clicked, this,
            [this](bool checked) { FService.SetAutoLogin(checked); });
}

// Focus goes to the first thing still missing: the number, then the password, otherwise the login
// button, so that a complete prefill needs one key press.
void TfrmLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (edtID->text().isEmpty())
        edtID->setFocus();
    else if (edtPass->Text().isEmpty())
        edtPass->setFocus();
    else
        btnLogin->setFocus();
}

bool TfrmLogin::eventFilter(QObject* watched, QEvent* event) {
    // Return moves on to the password. Consuming the event keeps it from the dialog, which would
    // otherwise press its default button.
    if (watched == edtID && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            edtPass->setFocus();
            return true;
        }
    }
    // A QLabel has no clicked signal, so the link's underline and click are made from raw events.
    // The release of whichever mouse button counts as a click.
    if (watched == lbReg) {
        QFont f = lbReg->font();
        switch (event->type()) {
        case QEvent::Enter:
            f.setUnderline(true);
            lbReg->setFont(f);
            break;
        case QEvent::Leave:
            f.setUnderline(false);
            lbReg->setFont(f);
            break;
        case QEvent::MouseButtonRelease:
            lbRegClick();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmLogin::btnLoginClick() {
    if (edtID->text().trimmed().isEmpty()) {
        edtID->setFocus();
        return;
    }
    if (edtPass->Text().isEmpty()) {
        edtPass->setFocus();
        return;
    }
    uint32_t number = 0;
    if (!ParseAccountNumber(edtID->text(), number)) {
        ShowError(FTexts("sUserIDError"), FTexts("sError"));
        edtID->selectAll();
        edtID->setFocus();
        return;
    }
    const std::string hash =
        FHoldsStoredHash ? std::string() : PasswordHash(edtPass->Text().toStdString());
    QPointer<TfrmLogin> self(this);
    FService.WatchWindowLogin([self](TWindowLogin outcome) {
        if (self) self->LoginEnded(int(outcome));
    });
    lbStatus->setStyleSheet(QString());
    lbStatus->setText(FTexts("sLoggingIn"));
    btnLogin->setEnabled(false);
    FService.LoginFromWindow(number, hash, cbRemember->isChecked());
}

void TfrmLogin::LoginEnded(int outcome) {
    btnLogin->setEnabled(true);
    switch (TWindowLogin(outcome)) {
    case TWindowLogin::Answered:
        // Success signs in, a refusal shows its box and a new login window.
        accept();
        return;
    case TWindowLogin::NoAnswer:
        lbStatus->setText(FTexts("sLoginNoAnswer"));
        break;
    case TWindowLogin::WrongAnswer:
        lbStatus->setText(FTexts("sLoginWrongAnswer"));
        break;
    }
    lbStatus->setStyleSheet(QStringLiteral("color: #c00000"));
}

// Forgets the stored login as well as the visible one, without asking, and keeps the window open
// for a new entry. The flag goes too, because the emptied field no longer stands for a hash.
void TfrmLogin::sb1Click() {
    FService.ClearStoredUser();
    edtID->clear();
    edtPass->clear();
    FHoldsStoredHash = false;
}

void TfrmLogin::lbRegClick() {
    OpenURL(FSiteURL + "/user/reg.asp");
    // Closes without logging in; registration goes on outside this window.
    reject();
}

} // namespace ovx
