/*
 * Asks one question and leaves the answer in RealClose as well as in the dialog's result code. The
 * constructor builds the box from the interface language's texts and connects the buttons, which
 * set RealClose before they end the dialog. The check box reports through onRemember at once,
 * whichever button follows.
 */
#include "shell/windows/frmCloseConfirm.h"

#include "look/ui/LanguageFollower.h"
#include "shell/core/ShellTexts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace ovx {

TfrmCloseConfirm::TfrmCloseConfirm(int tabCount, std::function<void(bool)> onRemember,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmCloseConfirm"));
    setWindowTitle(QString::fromStdString(ShellMessage("sCloseConfirm")));
    setFixedSize(382, 137);
    auto* grid = new QGridLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(40, 40));
    grid->addWidget(picture, 0, 0, Qt::AlignTop);
    // The message's "%d" takes the number of open tabs.
    QString hint = QString::fromStdString(ShellMessage("sCloseConfirmMsg"));
    // With 12 tabs "%d" becomes 12; a text without "%d" is shown unchanged.
    hint.replace(QStringLiteral("%d"), QString::number(tabCount));
    lbHint = new QLabel(hint, this);
    lbHint->setObjectName(QStringLiteral("lbHint"));
    lbHint->setWordWrap(true);
    lbHint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = lbHint->font();
    bold.setBold(true);
    lbHint->setFont(bold);
    grid->addWidget(lbHint, 0, 1, 1, 3);
    cbRemember = new QCheckBox(QString::fromStdString(ShellMessage("sRemember")), this);
    cbRemember->setObjectName(QStringLiteral("cbRemember"));
    grid->addWidget(cbRemember, 1, 1);
    btnClose = new QPushButton(QString::fromStdString(ShellMessage("sClose")), this);
    btnCancel = new QPushButton(QString::fromStdString(ShellMessage("sCancel")), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter therefore confirms closing.
    btnClose->setDefault(true);
    grid->addWidget(btnClose, 1, 2);
    grid->addWidget(btnCancel, 1, 3);
    connect(btnClose, &QPushButton::clicked, this, [this] {
        // Set before accept, which ends the modal loop and emits its signals, so whoever reads the
        // flag then sees the answer.
        RealClose = true;
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        // Escape and the title bar's button reject without passing here; RealClose is then still
        // false from its initial value.
        RealClose = false;
        reject();
    });
    // clicked comes from the user's action, not from setChecked, so presetting the box in code
    // reports nothing.
    connect(cbRemember, &QCheckBox::clicked, this, [onRemember](bool checked) {
        if (onRemember) onRemember(checked);
    });
    FollowLanguage(this);
}

} // namespace ovx
