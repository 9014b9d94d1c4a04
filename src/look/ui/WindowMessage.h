#pragma once
// Window messages (WM_USER + n) posted between windows as Qt events carrying the same numbers.
#include <QEvent>
#include <QObject>

namespace ovx {

class TWindowMessageEvent : public QEvent {
public:
    explicit TWindowMessageEvent(int message, qintptr wParam = 0, qintptr lParam = 0);
    static QEvent::Type EventType();
    // The message number of a window-message event; 0 for any other event.
    static int MessageOf(const QEvent* event);

    int Message() const { return FMessage; }
    qintptr WParam() const { return FWParam; }
    qintptr LParam() const { return FLParam; }

private:
    int FMessage;
    qintptr FWParam, FLParam;
};

// Queues the message for target; it is handled after the current handler returns.
void PostWindowMessage(QObject* target, int message, qintptr wParam = 0, qintptr lParam = 0);
// Queues the message for every top-level window of the application.
void PostWindowMessageToAll(int message, qintptr wParam = 0, qintptr lParam = 0);

} // namespace ovx
