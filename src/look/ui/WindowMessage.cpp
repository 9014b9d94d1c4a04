/*
 * Carries numbered messages through Qt's event queue. Posting wraps the number and its two
 * parameters in an event of a type registered for this purpose, and receivers get the number back
 * through MessageOf.
 */
#include "look/ui/WindowMessage.h"

#include <QApplication>
#include <QWidget>

namespace ovx {

TWindowMessageEvent::TWindowMessageEvent(int message, qintptr wParam, qintptr lParam)
    : QEvent(EventType()), FMessage(message), FWParam(wParam), FLParam(lParam) {}

QEvent::Type TWindowMessageEvent::EventType() {
    // Registered once, on first use; each further call to registerEventType would give another
    // number and the comparison in MessageOf would fail.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

int TWindowMessageEvent::MessageOf(const QEvent* event) {
    if (!event || event->type() != EventType()) return 0;
    return static_cast<const TWindowMessageEvent*>(event)->Message();
}

void PostWindowMessage(QObject* target, int message, qintptr wParam, qintptr lParam) {
    // The queue takes ownership of the event, so it must come from new; a null target is dropped
    // before one is created.
    if (target)
        QCoreApplication::postEvent(target, new TWindowMessageEvent(message, wParam, lParam));
}

void PostWindowMessageToAll(int message, qintptr wParam, qintptr lParam) {
    // The list includes hidden windows, so they get the message too.
    for (QWidget* window : QApplication::topLevelWidgets())
        PostWindowMessage(window, message, wParam, lParam);
}

} // namespace ovx
