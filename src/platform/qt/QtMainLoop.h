#pragma once
// TMainLoop on the Qt main thread: posted calls are queued events, timers are QTimers.
#include "platform/MainLoop.h"

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

namespace ovx {

class TQtMainLoop final : public TMainLoop {
public:
    // The loop runs on the thread of `context` (the main thread for qApp).
    explicit TQtMainLoop(QObject* context = nullptr);
    ~TQtMainLoop() override;
    void Post(std::function<void()> fn) override;
    TTimerId StartTimer(uint32_t intervalMs, std::function<void()> fn) override;
    void StopTimer(TTimerId id) override;
    bool IsLoopThread() const override;

private:
    std::unique_ptr<QObject> FContext;
    std::map<TTimerId, std::unique_ptr<QTimer>> FTimers;
    TTimerId FNextId = 1;
};

} // namespace ovx
