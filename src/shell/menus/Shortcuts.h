#pragma once
// The browser's keyboard shortcuts: one table, one dispatcher. The keys a page handles by
// itself (F12 developer tools, F5 reload without cache, Ctrl+F find bar, Alt+F4 kept from the
// page) are the page engine's (pageengine/PageKeys); these are the window's.
#include <QKeyCombination>
#include <QObject>
#include <span>

namespace ovx {

class TfrmMain;

enum class TShortcutCommand {
    NewTab,
    CloseTab,
    FocusAddress,
    NextTab,
    PreviousTab,
    TabNumber, // Argument: 1..8
    LastTab,
    Back,
    Forward,
    Reload,
    Stop,
    ZoomIn,
    ZoomOut,
    ZoomReset,
    ReopenClosedPage,
    FullScreen,
    ShowHistory,
    NextPart,     // F6: page, address bar, toolbar, tab strip, page again
    PreviousPart, // Shift+F6
    Home,
    MainMenu,
    Print,
};

struct TShortcut {
    QKeyCombination Keys;
    TShortcutCommand Command;
    int Argument = 0;
};

std::span<const TShortcut> ShortcutTable();
// The table's entry for a key press, or none.
const TShortcut* FindShortcut(QKeyCombination keys);

// Runs the table's commands for key presses anywhere in the main window, both engines'
// pages included. Esc stops only a page that is loading; otherwise the page keeps the key.
class TShortcutDispatcher : public QObject {
public:
    explicit TShortcutDispatcher(TfrmMain& window);
    ~TShortcutDispatcher() override;
    // Runs a command as its key would; false when it does not apply right now.
    bool Run(const TShortcut& shortcut);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TfrmMain& FWindow;
    bool FAltAlone = false; // Alt is down and nothing else was pressed with it
};

} // namespace ovx
