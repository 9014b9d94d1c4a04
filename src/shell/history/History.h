#pragma once
// The browser's history: visits are written by a thread of its own, so that neither a page
// load nor a slow disk holds up the window; reads (suggestions, the history window) use a
// second connection on the caller's thread, which WAL lets run beside the writes. A visit the
// database does not take (another process holds it, the disk is full) waits and is written
// later; one still waiting at the end is kept beside the database until the next start.
#include "shell/history/HistoryDb.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ovx {

class THistory {
public:
    // Called on the writer thread when the database refuses visits for another reason than
    // being busy (a full disk, a failing file): the reason, once until a write succeeds.
    using TNotStored = std::function<void(const std::string& reason, bool diskFull)>;
    // path: the database file (created when missing).
    explicit THistory(std::string path, TNotStored onNotStored = {});
    // Finishes the queued writes; visits the database still refuses go to UnwrittenPath().
    ~THistory();
    THistory(const THistory&) = delete;
    THistory& operator=(const THistory&) = delete;

    bool Valid() const { return FReader && FReader->Valid(); }
    // The new name of a damaged file found at the start (set aside; a new one was made).
    const std::string& SetAside() const { return FSetAside; }

    const std::string& Path() const { return FPath; }

    // Queued; they run in order on the writer thread.
    void AddVisit(std::string url, std::string title, int64_t time, int engine);
    void SetTitle(std::string url, std::string title);
    void DeleteVisit(int64_t id);
    void DeleteVisitsBetween(int64_t from, int64_t to);
    void DeleteURL(std::string url);
    void Clear();
    // Waits until every write queued so far has run (a visit the database refused has run
    // when it waits for the next try).
    void Flush();
    // Visits queued but not yet in the database.
    size_t Unwritten() const;
    // Where waiting visits are kept between runs.
    std::string UnwrittenPath() const { return FPath + "-unwritten"; }

    std::vector<THistoryPage> Suggest(std::string_view text, size_t limit);
    std::vector<THistoryVisit> Visits(int64_t from, int64_t to, std::string_view filter,
                                      size_t limit);

    // The current time in the history's unit (milliseconds since 1970, UTC).
    static int64_t Now();
    // $XDG_DATA_HOME/Orbivex/History.db (or ~/.local/share/Orbivex/History.db); the folder is
    // created when missing.
    static std::string DefaultPath();

private:
    void Post(std::function<void(THistoryDb&)> job);
    void Run();
    // Writer thread: tries the waiting visits; false while the database refuses them.
    bool WriteWaiting(THistoryDb& db);
    void LoadKeptVisits();
    void KeepUnwrittenVisits();
    // Drops waiting visits that a deletion covers.
    void ForgetWaiting(const std::function<bool(const THistoryVisit&)>& gone);
    // Queues a deletion; one the database refuses waits, in order, like the visits.
    void Delete(std::function<bool(THistoryDb&)> step);

    TNotStored FOnNotStored;
    std::string FSetAside; // first: it is decided before any connection opens
    std::string FPath;
    std::unique_ptr<THistoryDb> FReader;
    mutable std::mutex FLock;
    std::condition_variable FWake, FDone;
    std::deque<std::function<void(THistoryDb&)>> FJobs;
    uint64_t FPosted = 0, FFinished = 0;
    bool FStop = false;
    // The writer thread's: visits the database has not taken yet.
    std::vector<THistoryVisit> FWaiting;
    std::atomic<size_t> FWaitingCount = 0;
    std::deque<std::function<bool(THistoryDb&)>> FWaitingDeletes;
    bool FRefusing = false; // the last try failed (said once in the trace)
    bool FKeptFile = false; // some of FWaiting came from UnwrittenPath()
    std::thread FWriter;    // last: it starts once everything above exists
};

} // namespace ovx
