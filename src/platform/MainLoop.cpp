/*
 * Runs posted calls and timers one at a time on a thread of its own. FLock guards the queue, the
 * timers and the stop flag, and is released around each callback so that callbacks can post or
 * change timers themselves. Posted calls go ahead of timers, and stopping waits until the queue is
 * empty.
 */
#include "platform/MainLoop.h"

#include <chrono>
#include <future>

namespace ovx {
namespace {

uint64_t NowMs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

// Run can start before the constructor returns, so the members it uses must be initialised ahead
// of FThread.
TThreadMainLoop::TThreadMainLoop() : FThread([this] { Run(); }) {}

TThreadMainLoop::~TThreadMainLoop() {
    {
        std::lock_guard guard(FLock);
        FStop = true;
    }
    FWake.notify_all();
    // Calls already queued still run before the join ends. The loop thread must not destroy the
    // object, since it cannot join itself.
    if (FThread.joinable()) FThread.join();
}

void TThreadMainLoop::Post(std::function<void()> fn) {
    {
        std::lock_guard guard(FLock);
        FCalls.push_back(std::move(fn));
    }
    FWake.notify_all();
}

TTimerId TThreadMainLoop::StartTimer(uint32_t intervalMs, std::function<void()> fn) {
    TTimerId id;
    {
        std::lock_guard guard(FLock);
        id = FNextId++;
        FTimers[id] = TTimer{intervalMs, NowMs() + intervalMs, std::move(fn)};
    }
    // Wakes a sleeping loop so that it works out its waiting time again with the new timer.
    FWake.notify_all();
    return id;
}

// A callback already taken by Run can still run after this returns on another thread.
void TThreadMainLoop::StopTimer(TTimerId id) {
    std::lock_guard guard(FLock);
    FTimers.erase(id);
}

bool TThreadMainLoop::IsLoopThread() const {
    return std::this_thread::get_id() == FThread.get_id();
}

void TThreadMainLoop::RunSync(std::function<void()> fn) {
    // Posting and waiting here would block the very thread that has to run the call.
    if (IsLoopThread()) {
        fn();
        return;
    }
    std::promise<void> done;
    Post([&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

void TThreadMainLoop::Run() {
    std::unique_lock lock(FLock);
    for (;;) {
        if (!FCalls.empty()) {
            auto fn = std::move(FCalls.front());
            FCalls.pop_front();
            lock.unlock();
            fn();
            lock.lock();
            continue;
        }
        if (FStop) return;
        // Fire the earliest due timer, else sleep until it is due or something is posted.
        uint64_t now = NowMs();
        uint64_t nextDue = UINT64_MAX;
        TTimerId dueId = 0;
        // Stops at the first due timer in the container's order; id 0 stands for none due.
        for (auto& [id, timer] : FTimers) {
            if (timer.due <= now) {
                dueId = id;
                break;
            }
            nextDue = std::min(nextDue, timer.due);
        }
        if (dueId != 0) {
            TTimer& timer = FTimers[dueId];
            // Counted from now, so missed ticks are not made up: a 100 ms timer due at 1000 but
            // seen at 1030 is next due at 1130.
            timer.due = now + timer.interval;
            // Copied because the callback may stop its own timer, which destroys the stored
            // function.
            auto fn = timer.fn;
            lock.unlock();
            fn();
            lock.lock();
            continue;
        }
        // Without timers only a notification ends the wait. Waking early does no harm, as the loop
        // checks everything again.
        if (nextDue == UINT64_MAX)
            FWake.wait(lock);
        else
            FWake.wait_for(lock, std::chrono::milliseconds(nextDue - now));
    }
}

} // namespace ovx
