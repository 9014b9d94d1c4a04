#include "pageengine/events/UserInputWatcher.h"

#include "platform/TickCount.h"

#include <QKeyEvent>
#include <QUrl>
#include <QWidget>

namespace ovx {

TUserInputWatcher::TUserInputWatcher(QWidget* view, TUserActivation& activation)
    : TViewChildFilter(view, view), FActivation(activation) {}

bool TUserInputWatcher::eventFilter(QObject* watched, QEvent* event) {
    FollowChildren(watched, event);
    // A press inside a window of the page's own (a dialog parented to the view) is an answer
    // to that window, not an act on the page.
    if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() != FView->window())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchEnd:
        FActivation.Activate(GetTickCount());
        break;
    case QEvent::KeyPress:
        // As in browsers, Escape and a modifier alone are no activation.
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_CapsLock:
            break;
        default:
            FActivation.Activate(GetTickCount());
        }
        break;
    default:
        break;
    }
    return false;
}

std::string ActivationAddressKey(const QUrl& url) {
    return url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded).toStdString();
}

} // namespace ovx
