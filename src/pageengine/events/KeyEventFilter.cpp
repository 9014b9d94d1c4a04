/*
 * Translates Qt key and focus events into the engine's own key events and callbacks. The filter
 * sees each watched widget's events before the widget does, lets the base class follow the
 * children first, and then reports events of widgets other than the view itself. Only key events
 * can be withheld; focus events are merely reported.
 */
#include "pageengine/events/KeyEventFilter.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

namespace ovx {

int WindowsKeyCode(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key; // 'A'..'Z' share their codes
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;
    // Function keys are consecutive in both numberings, so F12 gives 112 + 11 = 123.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own, while Windows has one Tab code.
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Delete:
        return 46;
    // Qt names the character typed, Windows the key: shifted and unshifted forms share one code
    // here and for minus.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return 187;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return 189;
    default:
        return 0;
    }
}

// Anything but a release counts as a key press, and held modifiers are combined as flags.
TKeyEvent ToKeyEvent(const QKeyEvent& e) {
    TKeyEvent k;
    k.Kind = e.type() == QEvent::KeyRelease ? TKeyEventKind::KeyUp : TKeyEventKind::RawKeyDown;
    if (e.modifiers() & Qt::ShiftModifier) k.Modifiers |= kmShift;
    if (e.modifiers() & Qt::ControlModifier) k.Modifiers |= kmControl;
    if (e.modifiers() & Qt::AltModifier) k.Modifiers |= kmAlt;
    k.WindowsKeyCode = WindowsKeyCode(e.key());
    k.AutoRepeat = e.isAutoRepeat();
    return k;
}

TKeyEventFilter::TKeyEventFilter(QWidget* view, QObject* parent) : TViewChildFilter(view, parent) {}

bool TKeyEventFilter::eventFilter(QObject* watched, QEvent* event) {
    FollowChildren(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // The callback's answer becomes the filter's: true ends delivery, false lets the widget
        // have the key.
        if (watched != FView && OnKey) return OnKey(ToKeyEvent(*static_cast<QKeyEvent*>(event)));
        break;
    case QEvent::FocusIn:
        if (watched != FView && OnFocusIn) OnFocusIn();
        break;
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (watched != FView && OnTabOut &&
            (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
            OnTabOut(reason == Qt::TabFocusReason);
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace ovx
