#pragma once
// "The UI thread" for code without a toolkit: posted calls and periodic timers run on one
// thread, in order. The programs use the Qt main thread (TQtMainLoop); tools and tests use
// TThreadMainLoop.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace ovx {

using TTimerId = uint64_t;

class TMainLoop {
public:
    virtual ~TMainLoop() = default;
    // Runs fn on the loop thread after the calls posted before it.
    virtual void Post(std::function<void()> fn) = 0;
    // Runs fn every intervalMs on the loop thread until StopTimer.
    virtual TTimerId StartTimer(uint32_t intervalMs, std::function<void()> fn) = 0;
    virtual void StopTimer(TTimerId id) = 0;
    virtual bool IsLoopThread() const = 0;
};

// A loop on its own thread; the destructor stops it after the calls already posted.
class TThreadMainLoop final : public TMainLoop {
public:
    TThreadMainLoop();
    ~TThreadMainLoop() override;
    void Post(std::function<void()> fn) override;
    TTimerId StartTimer(uint32_t intervalMs, std::function<void()> fn) override;
    void StopTimer(TTimerId id) override;
    bool IsLoopThread() const override;
    // Posts fn and waits until it ran (not from the loop thread).
    void RunSync(std::function<void()> fn);

private:
    struct TTimer {
        uint32_t interval;
        uint64_t due;
        std::function<void()> fn;
    };
    void Run();

    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FCalls;
    std::map<TTimerId, TTimer> FTimers;
    TTimerId FNextId = 1;
    bool FStop = false;
    std::thread FThread;
};

} // namespace ovx
