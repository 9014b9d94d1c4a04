#include "pageengine/events/UserInputWatcher.h"

#include "platform/TickCount.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QUrl>
#include <QWidget>

namespace ovx {

TUserInputWatcher::TUserInputWatcher(QWidget* view, TUserActivation& activation)
    : QObject(view), FView(view), FActivation(activation) {
    // The engine puts its own widget into the view, and may replace it: watch new children.
    FView->installEventFilter(this);
    for (QObject* child : FView->children())
        Watch(child);
}

void TUserInputWatcher::Watch(QObject* child) {
    if (!child->isWidgetType()) return;
    child->removeEventFilter(this); // at most once
    child->installEventFilter(this);
}

bool TUserInputWatcher::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
        if (watched == FView) Watch(static_cast<QChildEvent*>(event)->child());
        break;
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
