#pragma once
// A worker pool fed through a queue with completion-queue semantics: jobs are taken first in
// first out, a posted job wakes one waiting worker, and stop and shrink markers end workers.
// A manager thread checks every 6000 ms how many workers are busy and grows or shrinks the
// pool by two.
#include <atomic>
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

class TJobQueue {
public:
    void Post(std::unique_ptr<TIOCPWorker> Job, TQueueMarker Marker);
    // False on time-out (timeoutMs < 0 waits without limit).
    bool Wait(int timeoutMs, std::unique_ptr<TIOCPWorker>& Job, TQueueMarker& Marker);
    // Jobs still queued are released with the queue.
    size_t Pending();

private:
    struct TItem {
        std::unique_ptr<TIOCPWorker> Job;
        TQueueMarker Marker;
    };
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TItem> FItems;
    int FWaiting = 0;
};

class TIOCPThreadPool {
public:
    TIOCPThreadPool(int StaticThreadCount, int MaxThreadCount);
    ~TIOCPThreadPool();

    void Start();
    void Stop();
    // Queues the job; false (and the job comes back untouched) when the pool is not started.
    bool ProcessJob(std::unique_ptr<TIOCPWorker>& Job);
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
    std::atomic<bool> FStarted{false};
    std::mutex FLock; // guards FList
    std::mutex FCommitLock;
    std::vector<std::shared_ptr<TWorkerThread>> FList;
    std::unique_ptr<TJobQueue> FWorkerQueue;
    std::unique_ptr<TJobQueue> FMgrQueue;
    std::thread FIOCPMgrThread;
};

} // namespace ovx
