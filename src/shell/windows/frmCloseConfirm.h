#pragma once
// Asks whether to close the browser while several tabs are open.
#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace ovx {

class TfrmCloseConfirm : public QDialog {
    Q_OBJECT
public:
    // onRemember receives the check box state each time it is clicked.
    TfrmCloseConfirm(int tabCount, std::function<void(bool checked)> onRemember,
                     QWidget* parent = nullptr);

    bool RealClose = false;
    QLabel* lbHint;
    QPushButton* btnClose;
    QPushButton* btnCancel;
    QCheckBox* cbRemember;
};

} // namespace ovx
