#pragma once
// The built-in dialogs of script pages: alert, confirm, prompt and the leave-page question.
// They are built here and run by the page (TChromiumPage::RunModal), so closing the page
// while one is open rejects it.
#include <QDialog>
#include <QString>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;

namespace ovx {

// Caption of a script dialog: the origin the text comes from + " 上的网页显示".
QString ScriptDialogCaption(const std::string& originUrl);

// A message box with OK; offerStop adds the "no more dialogs from this page" check box.
std::unique_ptr<QMessageBox> MakeAlertDialog(QWidget* parent, const QString& caption,
                                             const QString& text, bool offerStop);
// OK / Cancel: the page's (generic) message, a line break and "确定要离开此页吗？".
std::unique_ptr<QMessageBox> MakeLeavePageDialog(QWidget* parent, const QString& message);
bool StopTicked(const QMessageBox& box);

// Confirm (no edit) and prompt (with an edit holding the default text).
class TConfirmDialog : public QDialog {
public:
    TConfirmDialog(QWidget* parent, const QString& caption, const QString& text, bool prompt,
                   const QString& defaultText, bool offerStop);

    QString Value() const;
    bool StopChecked() const;

    QLabel* Message = nullptr;
    QLineEdit* Edit = nullptr; // prompt only
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QCheckBox* StopBox = nullptr; // only when offered
};

} // namespace ovx
