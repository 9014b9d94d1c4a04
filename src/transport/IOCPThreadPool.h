#pragma once
// A worker pool fed through a queue with completion-queue semantics: jobs are taken first in
// first out, a posted job wakes one waiting worker, and stop and shrink markers end workers.
// A manager thread checks every 6000 ms how many workers are busy and grows or shrinks the
// pool by two.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ovx {

// One job.
class TIOCPWorker {
public:
    virtual ~TIOCPWorker() = default;
    virtual void Run() = 0;
};

enum class TQueueMarker : uint8_t { None, Stop, Shrink };

// Like a completion port, the queue lets at most Concurrency jobs run at once (0: no limit):
// a post wakes a waiting worker only while fewer run, and a worker coming back from a job
// takes the next without sleeping. A job left waiting 1 ms behind running ones is taken
// anyway, so a blocked job cannot hold the others up (a port notices blocked threads).
class TJobQueue {
public:
    explicit TJobQueue(int Concurrency = 0) : FConcurrency(Concurrency) {}
    void Post(std::unique_ptr<TIOCPWorker> Job, TQueueMarker Marker);
    // Posts every job of the list at once (one lock, the wake-ups the jobs call for); the list
    // is left empty.
    void PostJobs(std::vector<std::unique_ptr<TIOCPWorker>>& Jobs);
    // False on time-out (timeoutMs < 0 waits without limit). Finished: the caller comes back
    // from running a job it took here.
    bool Wait(int timeoutMs, std::unique_ptr<TIOCPWorker>& Job, TQueueMarker& Marker,
              bool Finished = false);
    // Jobs still queued are released with the queue.
    size_t Pending();

private:
    using TClock = std::chrono::steady_clock;
    struct TItem {
        std::unique_ptr<TIOCPWorker> Job;
        TQueueMarker Marker;
        TClock::time_point Posted;
    };
    bool MayTake(TClock::time_point now) const;
    // Under FLock: whether to wake a waiter for the queue as it now stands.
    bool WantWake() const;

    const int FConcurrency;
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TItem> FItems;
    int FWaiting = 0;
    int FRunning = 0;  // jobs taken and not yet finished
    int FSignaled = 0; // wake-ups sent and not yet taken up
    // One waiter watches held-back jobs with a timed wait, so a stall is noticed even when
    // nothing else is posted.
    bool FWatching = false;
};

class TIOCPThreadPool {
public:
    // Concurrency: jobs running at once (0: one fewer than the processors, at least one).
    TIOCPThreadPool(int StaticThreadCount, int MaxThreadCount, int Concurrency = 0);
    ~TIOCPThreadPool();

    void Start();
    void Stop();
    // Queues the job; false (and the job comes back untouched) when the pool is not started.
    bool ProcessJob(std::unique_ptr<TIOCPWorker>& Job);
    // Queues every job of the list, in order; false (and the jobs stay in the list) when the
    // pool is not started.
    bool ProcessJobs(std::vector<std::unique_ptr<TIOCPWorker>>& Jobs);
    bool Started() const { return FStarted.load(); }

    int ThreadCount();
    int BusyCount();
    int StaticThreadCount() const { return FStaticThreadCount; }
    int MaxThreadCount() const { return FMaxThreadCount; }
    // Workers to add (> 0) or shrink markers to post (< 0) for a check that saw busy of total.
    static int ResizeDecision(int busy, int total, int staticCount, int maxCount);
    // One manager check (run every 6000 ms by the manager thread).
    void ManagerCheck();

private:
    struct TWorkerThread {
        std::thread Thread;
        std::atomic<bool> FBusyWorking{false};
    };
    void AddWorkers(int n);
    void WorkerLoop(std::shared_ptr<TWorkerThread> self);
    void ManagerLoop();

    int FStaticThreadCount;
    int FMaxThreadCount;
    int FConcurrency;
    std::atomic<bool> FStarted{false};
    std::mutex FLock; // guards FList and FStopping
    // Set by Stop under FLock: from then on Stop joins every worker in FList, so none may
    // leave the list (shrink) and none may be added (grow).
    bool FStopping = false;
    std::mutex FCommitLock;
    std::vector<std::shared_ptr<TWorkerThread>> FList;
    std::unique_ptr<TJobQueue> FWorkerQueue;
    std::unique_ptr<TJobQueue> FMgrQueue;
    std::thread FIOCPMgrThread;
};

} // namespace ovx
