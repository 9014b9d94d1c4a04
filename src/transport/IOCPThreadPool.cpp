/*
 * Runs posted jobs on a set of worker threads that grows and shrinks with the load. TJobQueue
 * hands out jobs in order and holds them back while enough are running, but lets one through after
 * a short wait so that blocked jobs cannot stall the rest. TIOCPThreadPool owns one queue for the
 * workers and one for its manager thread, which wakes regularly to compare busy workers with the
 * total. Stop and Shrink travel through the same queues as markers without a job.
 */
#include "transport/IOCPThreadPool.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace ovx {

namespace {
// How long a job may wait behind running ones before a further worker takes it.
constexpr auto StallGrace = std::chrono::milliseconds(1);
} // namespace

// Call with FLock held. FSignaled counts wakes sent but not yet used up, so a waiter is woken only
// if one is left without a wake. With a limit of 3, two jobs running and one wake under way, 2 + 1
// is not below 3 and no further thread is woken. With three running, no wake under way and no
// watcher, one is woken to watch.
bool TJobQueue::WantWake() const {
    if (FItems.empty() || FWaiting <= FSignaled) return false;
    if (FConcurrency == 0 || FItems.back().Marker != TQueueMarker::None) return true;
    // Below the limit a waiter runs the job; at it, one waiter (if none yet) starts watching.
    return FRunning + FSignaled < FConcurrency || (!FWatching && FSignaled == 0);
}

void TJobQueue::Post(std::unique_ptr<TIOCPWorker> Job, TQueueMarker Marker) {
    bool wake;
    {
        std::lock_guard g(FLock);
        FItems.push_back({std::move(Job), Marker, TClock::now()});
        wake = WantWake();
        if (wake) ++FSignaled;
    }
    // Notifying after the lock is released spares the woken thread from running straight into it.
    if (wake) FWake.notify_one();
}

void TJobQueue::PostJobs(std::vector<std::unique_ptr<TIOCPWorker>>& Jobs) {
    int wakes = 0;
    {
        std::lock_guard g(FLock);
        auto now = TClock::now();
        for (auto& job : Jobs) {
            FItems.push_back({std::move(job), TQueueMarker::None, now});
            // Asked after every push, so the wakes fit the limit: five jobs for five idle workers
            // with a limit of 3 send three wakes, since the fourth check finds 0 + 3 not below 3.
            if (WantWake()) {
                ++FSignaled;
                ++wakes;
            }
        }
    }
    Jobs.clear();
    for (int i = 0; i < wakes; ++i)
        FWake.notify_one();
}

// Call with FLock held. The limit is soft: with 3 of 3 running, a job posted 0.4 ms ago must wait,
// but after 1 ms it may be taken and four run.
bool TJobQueue::MayTake(TClock::time_point now) const {
    if (FItems.empty()) return false;
    const TItem& front = FItems.front();
    return FConcurrency == 0 || FRunning < FConcurrency || front.Marker != TQueueMarker::None ||
           now - front.Posted >= StallGrace;
}

// Returns false on a timeout alone; a negative timeout waits without end. Finished reports that
// the caller's previous job is done, and must be true exactly once for each job taken, or FRunning
// drifts and the limit with it.
bool TJobQueue::Wait(int timeoutMs, std::unique_ptr<TIOCPWorker>& Job, TQueueMarker& Marker,
                     bool Finished) {
    std::unique_lock g(FLock);
    if (Finished) --FRunning;
    const auto deadline = TClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    bool watching = false;
    // Clears the shared flag only if this thread set it, so another thread's watch is left alone.
    auto stopWatching = [&] {
        if (watching) FWatching = false;
        watching = false;
    };
    ++FWaiting;
    while (true) {
        auto now = TClock::now();
        if (MayTake(now)) break;
        // Checked after MayTake, so an item that is ready at the deadline is still handed out.
        if (timeoutMs >= 0 && now >= deadline) {
            stopWatching();
            --FWaiting;
            Marker = TQueueMarker::None;
            return false;
        }
        // One thread at a time sleeps with an eye on the front job's age. The other waiters sleep
        // until notified, which avoids waking them all for one held-back job.
        if (!FItems.empty() && (!FWatching || watching)) {
            // Jobs held back by the running ones: look again once the front one has waited
            // long enough.
            FWatching = watching = true;
            auto until = FItems.front().Posted + StallGrace;
            if (timeoutMs >= 0) until = std::min(until, deadline);
            FWake.wait_until(g, until);
        } else {
            stopWatching();
            if (timeoutMs >= 0)
                FWake.wait_until(g, deadline);
            else
                FWake.wait(g);
        }
        // The count belongs to no particular thread: any return from the wait takes one off, down
        // to zero.
        if (FSignaled > 0) --FSignaled;
    }
    stopWatching();
    --FWaiting;
    Job = std::move(FItems.front().Job);
    Marker = FItems.front().Marker;
    FItems.pop_front();
    // Markers carry no job and do not count as running.
    if (Job) ++FRunning;
    // Jobs still held back need a watcher.
    bool wake = WantWake();
    if (wake) ++FSignaled;
    g.unlock();
    if (wake) FWake.notify_one();
    return true;
}

size_t TJobQueue::Pending() {
    std::lock_guard g(FLock);
    return FItems.size();
}

TIOCPThreadPool::TIOCPThreadPool(int StaticThreadCount, int MaxThreadCount, int Concurrency)
    : FConcurrency(Concurrency) {
    // At least three workers are kept, and the maximum is never below that: 1 and 2 become 3 and
    // 3.
    FStaticThreadCount = std::max(3, StaticThreadCount);
    FMaxThreadCount = std::max(FStaticThreadCount, MaxThreadCount);
}

TIOCPThreadPool::~TIOCPThreadPool() {
    Stop();
}

void TIOCPThreadPool::Start() {
    if (FStarted.exchange(true)) return;
    {
        std::lock_guard g(FLock);
        FStopping = false;
    }
    // Both queues must exist before the threads start, because their loops use them at once.
    FMgrQueue = std::make_unique<TJobQueue>();
    // Jobs running at once: one of the processors this process may use is left to the
    // listen threads, which keep reading while the workers deliver. More than three only add
    // wake-ups: on 15 processors a 1 GB file took as long as on 4 with 40 % more processor
    // time.
    int cpus = int(std::max(1u, std::thread::hardware_concurrency()));
    cpu_set_t allowed;
    // The affinity mask may allow fewer processors than the machine has, so it takes precedence
    // when it can be read.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        cpus = std::max(1, CPU_COUNT(&allowed));
    // A positive FConcurrency wins. Otherwise 8 processors give 7, cut to 3; 2 give 1; 1 gives 0,
    // raised to 1.
    FWorkerQueue =
        std::make_unique<TJobQueue>(FConcurrency > 0 ? FConcurrency : std::clamp(cpus - 1, 1, 3));
    FIOCPMgrThread = std::thread([this] {
        pthread_setname_np(pthread_self(), "ovx-pool-mgr");
        ManagerLoop();
    });
    AddWorkers(FStaticThreadCount);
}

void TIOCPThreadPool::AddWorkers(int n) {
    std::lock_guard g(FLock);
    if (FStopping) return; // Stop has taken its list: a worker added now would never be joined
    for (int i = 0; i < n; ++i) {
        auto w = std::make_shared<TWorkerThread>();
        FList.push_back(w);
        // The thread holds its own reference to the record, which therefore survives removal from
        // FList. FLock is held until Thread is assigned, so a worker told to shrink cannot detach
        // it too early.
        w->Thread = std::thread([this, w] {
            pthread_setname_np(pthread_self(), "ovx-worker");
            WorkerLoop(w);
        });
    }
}

void TIOCPThreadPool::Stop() {
    if (!FStarted.exchange(false)) return;
    std::vector<std::shared_ptr<TWorkerThread>> workers;
    {
        std::lock_guard g(FLock);
        FStopping = true;
        // One marker for each listed worker. They queue behind the jobs already posted, so those
        // are still run.
        for (size_t i = 0; i < FList.size(); ++i)
            FWorkerQueue->Post(nullptr, TQueueMarker::Stop);
        workers = FList;
    }
    // Joined without FLock, since a worker handling Shrink needs that lock to finish.
    for (auto& w : workers)
        if (w->Thread.joinable()) w->Thread.join();
    {
        std::lock_guard g(FLock);
        FList.clear();
    }
    FMgrQueue->Post(nullptr, TQueueMarker::Stop);
    // The manager may still post to the worker queue, so it must have ended before that queue is
    // released.
    if (FIOCPMgrThread.joinable()) FIOCPMgrThread.join();
    FWorkerQueue.reset();
    FMgrQueue.reset();
}

// On false the jobs stay with the caller; on true the vector comes back empty.
bool TIOCPThreadPool::ProcessJobs(std::vector<std::unique_ptr<TIOCPWorker>>& Jobs) {
    if (!FStarted.load()) return false;
    std::lock_guard g(FCommitLock);
    if (!FWorkerQueue) return false;
    FWorkerQueue->PostJobs(Jobs);
    return true;
}

bool TIOCPThreadPool::ProcessJob(std::unique_ptr<TIOCPWorker>& Job) {
    if (!FStarted.load()) return false;
    std::lock_guard g(FCommitLock);
    if (!FWorkerQueue) return false;
    FWorkerQueue->Post(std::move(Job), TQueueMarker::None);
    return true;
}

void TIOCPThreadPool::WorkerLoop(std::shared_ptr<TWorkerThread> self) {
    bool finished = false;
    while (true) {
        std::unique_ptr<TIOCPWorker> job;
        TQueueMarker marker;
        // The finished job is reported with the next Wait, so until then it still counts against
        // the limit.
        if (!FWorkerQueue->Wait(-1, job, marker, finished)) return;
        finished = job != nullptr;
        if (marker == TQueueMarker::Stop) return;
        if (marker == TQueueMarker::Shrink) {
            std::lock_guard g(FLock);
            // Once Stop has copied the list it joins this thread: it must not detach.
            if (FStopping) return;
            // Off the list and detached, this worker is no longer joined by Stop and ends by
            // itself.
            auto it = std::find(FList.begin(), FList.end(), self);
            if (it != FList.end()) FList.erase(it);
            self->Thread.detach();
            return;
        }
        if (!job) continue;
        self->FBusyWorking = true;
        // An exception leaving a thread's function would end the whole process, so a failing job
        // is dropped and the worker goes on.
        try {
            job->Run();
        } catch (...) {
        }
        // The job is destroyed before the flag falls, so its clean-up still counts as busy time.
        job.reset();
        self->FBusyWorking = false;
    }
}

int TIOCPThreadPool::ThreadCount() {
    std::lock_guard g(FLock);
    return int(FList.size());
}

int TIOCPThreadPool::BusyCount() {
    std::lock_guard g(FLock);
    return int(
        std::count_if(FList.begin(), FList.end(), [](auto& w) { return w->FBusyWorking.load(); }));
}

// Positive means add, negative remove, at most two per check. With 4 static and 16 maximum, 9 busy
// of 10 gives 2, while 15 of 15 gives 1. With 1 busy of 10 the result is -2; with 0 of 5 it is -1,
// since the static four stay.
int TIOCPThreadPool::ResizeDecision(int busy, int total, int staticCount, int maxCount) {
    if (total <= 0) return 0;
    double ratio = double(busy) / double(total);
    if (ratio > 0.8) return std::min(2, maxCount - total);
    if (ratio < 0.2) return -std::max(0, total - std::max(total - 2, staticCount));
    return 0;
}

void TIOCPThreadPool::ManagerCheck() {
    if (!FStarted.load()) return;
    int busy, total;
    {
        std::lock_guard g(FLock);
        total = int(FList.size());
        busy = int(std::count_if(FList.begin(), FList.end(),
                                 [](auto& w) { return w->FBusyWorking.load(); }));
    }
    // The counts are taken under FLock, which is released by now because AddWorkers locks it
    // itself.
    int d = ResizeDecision(busy, total, FStaticThreadCount, FMaxThreadCount);
    if (d > 0) AddWorkers(d);
    for (int i = 0; i < -d; ++i)
        FWorkerQueue->Post(nullptr, TQueueMarker::Shrink);
}

void TIOCPThreadPool::ManagerLoop() {
    while (true) {
        std::unique_ptr<TIOCPWorker> job;
        TQueueMarker marker;
        // The timeout serves as the clock: six seconds without a marker lead to a check, while a
        // Stop marker ends the wait immediately.
        if (FMgrQueue->Wait(6000, job, marker)) {
            if (marker == TQueueMarker::Stop) return;
            continue;
        }
        ManagerCheck();
    }
}

} // namespace ovx
