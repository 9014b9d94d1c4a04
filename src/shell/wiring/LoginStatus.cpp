/*
 * Keeps one label in the main window's status row that names the logged-in account.
 */
#include "shell/wiring/LoginStatus.h"

#include "shell/core/ShellTexts.h"
#include "shell/windows/frmMain.h"

#include <QBoxLayout>
#include <QLabel>

namespace ovx {

QLabel* ShowLoggedInUser(TfrmMain& window, uint32_t accountNumber) {
    // Later calls find the label by its object name, so repeated logins update it instead of
    // adding another.
    auto* label = window.findChild<QLabel*>(QStringLiteral("lbLoggedIn"));
    if (!label) {
        label = new QLabel(&window);
        label->setObjectName(QStringLiteral("lbLoggedIn"));
        label->setContentsMargins(6, 0, 6, 0);
        // In the status row, right after the status text.
        for (int i = 0; window.layout() && i < window.layout()->count(); ++i)
            if (auto* row = qobject_cast<QBoxLayout*>(window.layout()->itemAt(i)->layout()))
                if (const int at = row->indexOf(window.StatusPanel); at >= 0)
                    row->insertWidget(at + 1, label);
    }
    const QString number = QString::number(accountNumber);
    label->setText(QString::fromStdString(ShellMessage("sLoggedInAs")).replace("%s", number));
    label->setToolTip(label->text());
    // For 0 the label is only hidden; it keeps its place in the row for the next login.
    label->setVisible(accountNumber != 0);
    return label;
}

} // namespace ovx
