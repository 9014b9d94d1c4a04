#pragma once
// Waiting in tests that run on the Qt main loop.
#include <QCoreApplication>
#include <QElapsedTimer>

namespace ovx::test {

// Runs the event loop until done() holds or the time is up; returns whether it held.
template <class F> bool ProcessUntil(F done, int limitMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs the event loop for a while (to show that something does NOT happen).
inline void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace ovx::test
