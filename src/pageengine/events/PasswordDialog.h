#pragma once
// The authentication dialog of a page that asks for a user name and password.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ovx {

class TPasswordDialogForm : public QDialog {
public:
    explicit TPasswordDialogForm(QWidget* parent = nullptr);

    QLabel* FLabelUserName;
    QLineEdit* FEditUserName;
    QLabel* FLabelPassword;
    QLineEdit* FEditPassword;
    QPushButton* FOKBtn;
    QPushButton* FCancelBtn;
};

} // namespace ovx
