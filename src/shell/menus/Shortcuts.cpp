/*
 * Turns key presses in the main window into browser commands. A filter on the whole application
 * sees key events before the focused widget does, looks the key up in one static table and runs
 * the matching command on the window, its tab strip or its browser. A key comes first as a
 * shortcut override, which is at most claimed, and then as a press, which runs the command; the
 * filter's result decides whether the widget still gets that press. Alt pressed alone is followed
 * from press to release through one flag.
 */
#include "shell/menus/Shortcuts.h"

#include "shell/menus/MainMenu.h"

#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "shell/toolbar/AddressBar.h"
#include "shell/toolbar/ChromeTabs.h"
#include "shell/toolbar/PictureButton.h"
#include "shell/windows/frmHistory.h"
#include "shell/windows/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTabBar>

namespace ovx {
namespace {

using C = TShortcutCommand;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;

// Modifiers must match exactly and the first match wins, so each variant of a key needs its own
// line. Shift+Tab usually arrives as Backtab, hence two lines for the previous tab.
const TShortcut kTable[] = {
    {kCtrl | Qt::Key_T, C::NewTab},
    {kCtrl | Qt::Key_W, C::CloseTab},
    {kCtrl | Qt::Key_L, C::FocusAddress},
    {QKeyCombination(Qt::Key_F6), C::NextPart},
    {Qt::ShiftModifier | Qt::Key_F6, C::PreviousPart},
    {kAlt | Qt::Key_Home, C::Home},
    {QKeyCombination(Qt::Key_F10), C::MainMenu},
    {kAlt | Qt::Key_D, C::FocusAddress},
    {kCtrl | Qt::Key_Tab, C::NextTab},
    {kCtrlShift | Qt::Key_Backtab, C::PreviousTab},
    {kCtrlShift | Qt::Key_Tab, C::PreviousTab},
    {kCtrl | Qt::Key_1, C::TabNumber, 1},
    {kCtrl | Qt::Key_2, C::TabNumber, 2},
    {kCtrl | Qt::Key_3, C::TabNumber, 3},
    {kCtrl | Qt::Key_4, C::TabNumber, 4},
    {kCtrl | Qt::Key_5, C::TabNumber, 5},
    {kCtrl | Qt::Key_6, C::TabNumber, 6},
    {kCtrl | Qt::Key_7, C::TabNumber, 7},
    {kCtrl | Qt::Key_8, C::TabNumber, 8},
    {kCtrl | Qt::Key_9, C::LastTab},
    {kAlt | Qt::Key_Left, C::Back},
    {kAlt | Qt::Key_Right, C::Forward},
    {kCtrl | Qt::Key_R, C::Reload},
    {QKeyCombination(Qt::Key_Escape), C::Stop},
    {kCtrl | Qt::Key_Plus, C::ZoomIn},
    {kCtrl | Qt::Key_Equal, C::ZoomIn},
    {kCtrlShift | Qt::Key_Plus, C::ZoomIn}, // Ctrl and the "+" above "=" on most keyboards
    {kCtrl | Qt::Key_Minus, C::ZoomOut},
    {kCtrl | Qt::Key_0, C::ZoomReset},
    {kCtrlShift | Qt::Key_T, C::ReopenClosedPage},
    {QKeyCombination(Qt::Key_F11), C::FullScreen},
    {kCtrl | Qt::Key_H, C::ShowHistory},
    {kCtrl | Qt::Key_P, C::Print},
};

// The parts F6 moves between, in its order.
enum class TPart { Page, Address, Toolbar, Tabs };
// Must equal the number of TPart values: F6 casts a remainder of this number back to TPart.
constexpr int kParts = 4;

// The page is the fallback, also when nothing has the focus. The address box is compared by itself
// as well as by its children, because isAncestorOf is false for the widget itself.
TPart PartWithFocus(TfrmMain& window) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == window.cbURL || window.cbURL->isAncestorOf(focus)))
        return TPart::Address;
    if (focus && window.ChromeTabs1->isAncestorOf(focus)) return TPart::Tabs;
    if (qobject_cast<TPictureButton*>(focus)) return TPart::Toolbar;
    return TPart::Page;
}

// With no active page the focus stays where it is. The toolbar is entered at its Back button,
// whichever button had the focus last.
void FocusPart(TfrmMain& window, TPart part) {
    switch (part) {
    case TPart::Page:
        if (TBrowserPage* page = window.MyBrowser1->ActivePage()) page->SetFocus();
        break;
    case TPart::Address:
        window.cbURL->setFocus(Qt::ShortcutFocusReason);
        window.cbURL->SelectAll();
        break;
    case TPart::Toolbar:
        window.btnBack->setFocus(Qt::ShortcutFocusReason);
        break;
    case TPart::Tabs:
        window.ChromeTabs1->Bar()->setFocus(Qt::ShortcutFocusReason);
        break;
    }
}

// popup returns at once, so the key event that led here finishes while the menu is open. The
// menu's corner goes to the middle of the button's lower edge: for a button 30 wide and 26 high,
// the point (15, 26) in its own coordinates.
void OpenMainMenu(TfrmMain& window) {
    QMenu* menu = window.pop_MainMenu;
    if (menu->isEmpty() || menu->isVisible()) return;
    QWidget* anchor = window.btnSetting;
    // No item is chosen yet: choosing one that has a submenu would open it at once. The
    // first arrow key chooses the first item.
    menu->popup(anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height())));
}

} // namespace

std::span<const TShortcut> ShortcutTable() {
    return kTable;
}

// Ctrl with the keypad's plus carries an extra keypad flag; without it the key equals the table's
// Ctrl+Plus. The result points into the static table, so it stays valid and is not to be freed.
const TShortcut* FindShortcut(QKeyCombination keys) {
    // The keypad's keys count as the main keyboard's.
    const QKeyCombination plain(keys.keyboardModifiers() & ~Qt::KeypadModifier, keys.key());
    for (const TShortcut& s : kTable)
        if (s.Keys == plain) return &s;
    return nullptr;
}

// The window is the parent, so the dispatcher is deleted with the window it refers to.
TShortcutDispatcher::TShortcutDispatcher(TfrmMain& window) : QObject(&window), FWindow(window) {
    qApp->installEventFilter(this);
}

TShortcutDispatcher::~TShortcutDispatcher() {
    qApp->removeEventFilter(this);
}

// Apart from Stop, the commands return true even when there is nothing to do: Ctrl+5 with three
// tabs changes nothing, yet the key does not reach the page.
bool TShortcutDispatcher::Run(const TShortcut& s) {
    TDcefBrowser& browser = *FWindow.MyBrowser1;
    TChromeTabs& tabs = *FWindow.ChromeTabs1;
    const int count = tabs.Count();
    switch (s.Command) {
    case C::NewTab:
        if (tabs.OnButtonAddExClick) tabs.OnButtonAddExClick();
        return true;
    case C::CloseTab:
        if (count > 0 && tabs.OnButtonCloseTabClick) tabs.OnButtonCloseTabClick(tabs.ActiveIndex());
        return true;
    case C::FocusAddress:
        FWindow.cbURL->setFocus(Qt::ShortcutFocusReason);
        FWindow.cbURL->SelectAll();
        return true;
    case C::NextTab:
    case C::PreviousTab:
        // Going back adds count - 1 instead of subtracting 1, so the sum never turns negative:
        // with 4 tabs, from index 0, (0 + 3) % 4 = 3. The test also keeps a count of zero out of
        // the remainder.
        if (count > 1)
            tabs.SetActiveIndex((tabs.ActiveIndex() + (s.Command == C::NextTab ? 1 : count - 1)) %
                                count);
        return true;
    case C::TabNumber:
        // The argument counts from 1 and the strip from 0: Ctrl+3 picks index 2.
        if (s.Argument <= count) tabs.SetActiveIndex(s.Argument - 1);
        return true;
    case C::LastTab:
        if (count > 0) tabs.SetActiveIndex(count - 1);
        return true;
    case C::Back:
        browser.GoBack();
        return true;
    case C::Forward:
        browser.GoForward();
        return true;
    case C::Reload:
        browser.Reload();
        return true;
    case C::Stop:
        if (!browser.isLoading() && !(browser.ActivePage() && browser.ActivePage()->isLoading()))
            return false; // the page may want Esc for itself
        browser.StopLoad();
        return true;
    case C::ZoomIn:
    case C::ZoomOut:
        FWindow.ZoomStep(s.Command == C::ZoomIn);
        return true;
    case C::ZoomReset:
        FWindow.ChooseZoom(0);
        return true;
    case C::ReopenClosedPage:
        FWindow.ReopenClosedTab();
        return true;
    case C::FullScreen:
        if (FWindow.isFullScreen())
            FWindow.showNormal();
        else
            FWindow.showFullScreen();
        return true;
    case C::ShowHistory:
        ShowHistoryWindow(FWindow);
        return true;
    case C::NextPart:
    case C::PreviousPart: {
        // Backwards is three steps forwards: from Page, (0 + 3) % 4 gives Tabs. The start is the
        // present focus, not a remembered part, so a mouse click in between counts.
        const int step = s.Command == C::NextPart ? 1 : kParts - 1;
        FocusPart(FWindow, TPart((int(PartWithFocus(FWindow)) + step) % kParts));
        return true;
    }
    case C::Home:
        FWindow.btnHomeClick();
        return true;
    case C::MainMenu:
        OpenMainMenu(FWindow);
        return true;
    case C::Print:
        // The menu's print command, with its page setup and its word on a printed file.
        if (QAction* print =
                FWindow.pop_MainMenu ? MenuItem(FWindow.pop_MainMenu, "miPrint") : nullptr)
            print->trigger();
        else
            browser.Print();
        return true;
    }
    return false;
}

bool TShortcutDispatcher::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Alt+click or switching windows with Alt held must not open the menu when Alt is released.
    // This comes before the window test, so it counts wherever it happens.
    if (type == QEvent::MouseButtonPress || type == QEvent::ApplicationDeactivate ||
        type == QEvent::WindowDeactivate)
        FAltAlone = false;
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::KeyRelease)
        return false;
    // Qt hands a key to the native window object before the widget; skipping non-widgets keeps a
    // command from running twice and makes the cast valid. Popups and dialogs are windows of their
    // own and keep their keys.
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != &FWindow)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Alt pressed and let go alone opens the main menu, as F10 does.
    if (type == QEvent::KeyRelease) {
        if (key->key() == Qt::Key_Alt && FAltAlone && !key->isAutoRepeat()) {
            FAltAlone = false;
            OpenMainMenu(FWindow);
            return true;
        }
        return false;
    }
    // Every fresh press decides anew: Alt sets the flag, a following D clears it, so releasing Alt
    // after Alt+D opens no menu. Alt's own modifier is masked out, as the event may or may not
    // carry it.
    if (type == QEvent::KeyPress && !key->isAutoRepeat())
        FAltAlone = key->key() == Qt::Key_Alt && !(key->modifiers() & ~Qt::AltModifier);
    const TShortcut* shortcut = FindShortcut(key->keyCombination());
    if (!shortcut) return false;
    // The address bar keeps Esc while it shows a text of the user's; the find bar always.
    if (shortcut->Command == C::Stop && FWindow.cbURL->WantsEscape()) return false;
    if (shortcut->Command == C::Stop && QApplication::focusWidget() &&
        QApplication::focusWidget()->parentWidget() &&
        QApplication::focusWidget()->parentWidget()->objectName() == QLatin1String("ovxFindBar"))
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Claim the key ahead of the focused widget's own shortcuts (e.g. an edit's).
        if (shortcut->Command != C::Stop) event->accept();
        // Nothing runs yet: the key press that follows does that. Esc is left unclaimed because
        // the page may turn out to need it.
        return false;
    }
    return Run(*shortcut);
}

} // namespace ovx
