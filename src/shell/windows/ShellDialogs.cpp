/*
 * Builds the set of dialog functions that the program's commands call. Standard fills each member
 * with a lambda over Qt's message boxes and file chooser or over OpenOnDesktop. The file chooser
 * also reads and updates the program's remembered folders, and the standard ShellOpen reports a
 * failure through the Inform of the same set.
 */
#include "shell/windows/ShellDialogs.h"

#include "platform/System.h"
#include "shell/core/DialogFolders.h"
#include "shell/core/ShellTexts.h"
#include "shell/windows/DesktopOpen.h"

#include <QApplication>

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace ovx {

TShellDialogs TShellDialogs::Standard() {
    TShellDialogs d;
    d.Inform = [](QWidget* parent, const QString& caption, const QString& text) {
        // Texts carry page titles and addresses: never markup.
        QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    d.Ask = [](QWidget* parent, const QString& caption, const QString& text, bool defaultNo) {
        // Closing the box without choosing Yes counts as No.
        return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No,
                                     defaultNo ? QMessageBox::No : QMessageBox::Yes) ==
               QMessageBox::Yes;
    };
    d.ChooseFile = [](QWidget* parent, const QString& filter, bool save,
                      const QString& suggestedName) -> std::optional<TFileChoice> {
        QFileDialog dialog(parent);
        dialog.setNameFilters(filter.split(QStringLiteral(";;")));
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // The commands ask about overwriting themselves, with their own words.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        // Each filter stands for one kind of file, which remembers its own folder.
        TDialogFolders& folders = ProgramDialogFolders();
        const std::string kind = filter.toStdString();
        // The folder comes before the suggested name, which is then selected inside it.
        dialog.setDirectory(QString::fromStdString(folders.StartFolder(kind)));
        if (!suggestedName.isEmpty()) dialog.selectFile(suggestedName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        // Reached only after a choice was accepted, so a cancelled dialog leaves the remembered
        // folder alone.
        folders.Remember(kind, dialog.selectedFiles().front().toStdString());
        // With "a (*.x);;b (*.y)" the second filter is found at 1 and returned as 2; a filter that
        // is not found (-1) counts as the first.
        const int index = int(dialog.nameFilters().indexOf(dialog.selectedNameFilter()));
        return TFileChoice{dialog.selectedFiles().front(), index < 0 ? 1 : index + 1};
    };
    d.Exec = [](QDialog* dialog) { return dialog->exec(); };
    // A target no program takes is said, not dropped in silence.
    d.ShellOpen = [inform = d.Inform](const std::string& path) {
        const QString target = QString::fromStdString(path);
        // The callback owns copies of the target and of Inform, so it needs neither the caller's
        // string nor this set; replacing Inform later does not change the box shown here.
        OpenOnDesktop(target, [inform, target] {
            inform(QApplication::activeWindow(), QString::fromStdString(ShellMessage("sHint")),
                   DesktopOpenFailedText(target));
        });
        // True says only that the target was handed over; a failure arrives through the callback.
        return true;
    };
    d.ShellOpenOr = [](const std::string& path, std::function<void()> noProgram) {
        OpenOnDesktop(QString::fromStdString(path), std::move(noProgram));
    };
    return d;
}

} // namespace ovx
