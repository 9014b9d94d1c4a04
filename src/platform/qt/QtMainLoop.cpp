/*
 * Runs posted calls and timer callbacks on the thread of one private context object. Being the
 * receiver of both, FContext decides where they run.
 */
#include "platform/qt/QtMainLoop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace ovx {

TQtMainLoop::TQtMainLoop(QObject* context) : FContext(std::make_unique<QObject>()) {
    QThread* thread = context
                          ? context->thread()
                          : (QCoreApplication::instance() ? QCoreApplication::instance()->thread()
                                                          : QThread::currentThread());
    FContext->moveToThread(thread);
}

TQtMainLoop::~TQtMainLoop() {
    FTimers.clear();
}

void TQtMainLoop::Post(std::function<void()> fn) {
    // Queued even when called on the loop thread, so fn runs after the caller has returned to the
    // event loop.
    QMetaObject::invokeMethod(FContext.get(), std::move(fn), Qt::QueuedConnection);
}

// Timers are created and stopped on the loop thread only, as the callers of timers do.
TTimerId TQtMainLoop::StartTimer(uint32_t intervalMs, std::function<void()> fn) {
    // Ids count up from 1 and are not reused after a stop, so stopping an old id erases nothing.
    const TTimerId id = FNextId++;
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(int(intervalMs));
    QObject::connect(timer.get(), &QTimer::timeout, FContext.get(), std::move(fn));
    timer->start();
    FTimers[id] = std::move(timer);
    return id;
}

void TQtMainLoop::StopTimer(TTimerId id) {
    FTimers.erase(id);
}

bool TQtMainLoop::IsLoopThread() const {
    return QThread::currentThread() == FContext->thread();
}

} // namespace ovx
