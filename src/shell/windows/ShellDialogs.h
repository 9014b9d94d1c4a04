#pragma once
// The message boxes and file choosers of the menu commands, as replaceable functions: the
// program uses the standard dialogs, tests answer them without a modal loop.
#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace ovx {

struct TFileChoice {
    QString Path;
    int FilterIndex = 1; // counts from 1, as the filter list reads
};

struct TShellDialogs {
    // Information box with an OK button.
    std::function<void(QWidget* parent, const QString& caption, const QString& text)> Inform;
    // Yes/No question; true for Yes. defaultNo makes No the default button.
    std::function<bool(QWidget* parent, const QString& caption, const QString& text,
                       bool defaultNo)>
        Ask;
    // Open (save false) or save (save true) file chooser; filter in "a (*.x);;b (*.y)" form.
    std::function<std::optional<TFileChoice>(QWidget* parent, const QString& filter, bool save,
                                             const QString& suggestedName)>
        ChooseFile;
    // Runs a modal dialog; returns its result code.
    std::function<int(QDialog* dialog)> Exec;
    // Opens a file with the desktop's handler (xdg-open, no shell); the standard one tells
    // the user when no program took it.
    std::function<bool(const std::string& path)> ShellOpen;
    // The same, but when no program takes the file the caller's noProgram runs instead of the
    // message. Unset: ShellOpen.
    std::function<void(const std::string& path, std::function<void()> noProgram)> ShellOpenOr;

    static TShellDialogs Standard();
};

// The message every command that needs the compatibility engine shows on a Chromium page.
inline constexpr char kWebKitRefused[] = "对不起，暂时不支持WebKit内核的页面！";

} // namespace ovx
