/*
 * Lays out a small login form at fixed pixel positions and connects its buttons to accept and
 * reject. The form does not check or store what is typed: the values stay in its two edit fields.
 * The controls are its children and are deleted with it.
 */
#include "pageengine/events/PasswordDialog.h"

#include "pageengine/events/PageTexts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace ovx {

TPasswordDialogForm::TPasswordDialogForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ovxPassword"));
    setWindowTitle(PageText("sAuthCaption", "身份验证"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("微软雅黑"));
    // A pixel size keeps the text in step with the pixel positions below.
    f.setPixelSize(12);
    setFont(f);
    FLabelUserName = new QLabel(PageText("sAuthUser", "用户名"), this);
    FLabelUserName->move(8, 3);
    FEditUserName = new QLineEdit(this);
    FEditUserName->setGeometry(24, 22, 201, 21);
    FLabelPassword = new QLabel(PageText("sAuthPassword", "密码"), this);
    FLabelPassword->move(8, 49);
    FEditPassword = new QLineEdit(this);
    FEditPassword->setGeometry(24, 68, 201, 21);
    FEditPassword->setEchoMode(QLineEdit::Password);
    FOKBtn = new QPushButton(PageText("sOK", "确定"), this);
    FOKBtn->setGeometry(62, 98, 75, 25);
    // Enter in either edit field presses this button.
    FOKBtn->setDefault(true);
    FCancelBtn = new QPushButton(PageText("sCancel", "取消"), this);
    FCancelBtn->setGeometry(150, 98, 75, 25);
    connect(FOKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Each call links one pair, so together they form the chain from user name to Cancel.
    setTabOrder(FEditUserName, FEditPassword);
    setTabOrder(FEditPassword, FOKBtn);
    setTabOrder(FOKBtn, FCancelBtn);
    setFixedSize(233, 128);
    // Needs the final size set above. On an available area of 1920 x 1040 the centres are (959,
    // 519) and (116, 63), so the form goes to (843, 456).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FEditUserName->setFocus();
}

} // namespace ovx
