/*
 * Records page visits through a single writer thread, so callers never wait for a database write
 * unless they call Flush. Public changes are posted as jobs; a job adds to the waiting visits or
 * deletions, and WriteWaiting hands these to the database, at once or on a timer after a refusal.
 * The waiting lists and the refusal flag belong to the writer thread, while FLock guards the job
 * queue, its counters and the stop flag. Reads go through a second connection on the caller's
 * thread. Visits still refused at shutdown go into a side file that the next start loads.
 */
#include "shell/history/History.h"

#include "platform/Paths.h"
#include "platform/Trace.h"
#include "shell/core/DamagedFiles.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace ovx {

namespace {

// A file that is no database, or a damaged one, is renamed out of the way so that a new one
// can be made; a history that could never be written again would lose every visit.
std::string SetAsideIfDamaged(const std::string& path) {
    // The temporary database object is destroyed at the end of this condition, so it is gone
    // before the file is renamed.
    if (!std::filesystem::exists(path) || !THistoryDb(path).Damaged()) return {};
    const std::string aside = SetAsideDamagedFile(path);
    if (aside.empty()) return {};
    // The journal files belong to the damaged database.
    for (const char* suffix : {"-wal", "-shm"}) {
        // The error is ignored on purpose: a journal file that does not exist is no failure.
        std::error_code ec;
        std::filesystem::rename(path + suffix, aside + suffix, ec);
    }
    WriteLog("History", path + " is damaged; set aside as " + aside);
    return aside;
}

} // namespace

// Members are initialised in the order of their declaration, not of this list. The damage check
// must come before the path is moved from and before FReader opens the file, and the writer thread
// must come after whatever Run uses, since it starts at once.
THistory::THistory(std::string path, TNotStored onNotStored)
    : FOnNotStored(std::move(onNotStored)), FSetAside(SetAsideIfDamaged(path)),
      FPath(std::move(path)), FReader(std::make_unique<THistoryDb>(FPath)),
      FWriter([this] { Run(); }) {
    if (!FReader->Valid())
        WriteLog("History", "cannot open " + FPath + ": " + FReader->LastError());
}

THistory::~THistory() {
    {
        // Setting the flag under the lock keeps the writer from missing the wake-up between
        // testing its condition and going to sleep.
        std::lock_guard lock(FLock);
        FStop = true;
    }
    FWake.notify_one();
    FWriter.join();
}

namespace {

// How often visits the database refused are tried again.
constexpr auto kRetry = std::chrono::seconds(1);

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

} // namespace

void THistory::Run() {
    // The writer's connection lives and dies on its thread; one that could not open (the
    // file was busy) is opened again before the next write.
    auto db = std::make_unique<THistoryDb>(FPath);
    auto usable = [&]() -> THistoryDb& {
        if (!db->Valid()) db = std::make_unique<THistoryDb>(FPath);
        return *db;
    };
    LoadKeptVisits();
    std::unique_lock lock(FLock);
    for (;;) {
        auto ready = [this] { return FStop || !FJobs.empty(); };
        // With nothing waiting, the thread sleeps until a job or the stop flag comes. With refused
        // work it also wakes after kRetry, and finding no job then leads to another try.
        if (FWaiting.empty() && FWaitingDeletes.empty())
            FWake.wait(lock, ready);
        else
            FWake.wait_for(lock, kRetry, ready);
        if (FJobs.empty()) {
            lock.unlock();
            const bool written = WriteWaiting(usable());
            lock.lock();
            if (!FStop) continue;
            // The last chance of this run; visits still refused wait for the next one.
            if (!written && !FWaitingDeletes.empty())
                WriteLog("History", std::to_string(FWaitingDeletes.size()) +
                                        " deletions not done: " + FPath + " stayed busy");
            if (!written && !FWaiting.empty()) KeepUnwrittenVisits();
            return;
        }
        auto job = std::move(FJobs.front());
        FJobs.pop_front();
        // Jobs run without the lock, so Post does not block while the database is being written.
        lock.unlock();
        job(usable());
        lock.lock();
        // Counted after the job has run, since Flush takes this number as proof of completion.
        ++FFinished;
        FDone.notify_all();
    }
}

// Returns true when nothing is left waiting. A refused deletion stays at the front and holds back
// the later deletions and all visits, which keeps the order. FRefusing limits the log and the
// user's notice to the first refusal in a row, and tells AddVisit and Delete to leave further
// tries to the timer.
bool THistory::WriteWaiting(THistoryDb& db) {
    // Deletions first: the visits still waiting came after them (those before went with
    // ForgetWaiting).
    while (!FWaitingDeletes.empty()) {
        if (!FWaitingDeletes.front()(db)) {
            if (!FRefusing)
                WriteLog("History", "deletion not done yet: " + db.LastError() +
                                        "; it waits for the next try");
            FRefusing = true;
            return false;
        }
        FWaitingDeletes.pop_front();
    }
    if (FWaiting.empty()) {
        FRefusing = false;
        return true;
    }
    if (db.AddVisits(FWaiting)) {
        if (FRefusing)
            WriteLog("History", std::to_string(FWaiting.size()) + " waiting visits stored");
        // The side file goes only after its visits are in the database, so a crash before that
        // leaves them on disk.
        if (FKeptFile) std::remove(UnwrittenPath().c_str());
        FKeptFile = FRefusing = false;
        FWaiting.clear();
        FWaitingCount = 0;
        return true;
    }
    if (!FRefusing) {
        WriteLog("History", "visit not stored yet: " + db.LastError() +
                                (db.Busy() ? " (busy)" : "") + "; it waits for the next try");
        // Busy passes by itself; a full disk or a failing file is the user's to know.
        if (!db.Busy() && FOnNotStored) FOnNotStored(db.LastError(), db.DiskFull());
    }
    FRefusing = true;
    return false;
}

// Runs before the first job, so visits from the last run stand ahead of new ones.
void THistory::LoadKeptVisits() {
    std::string data;
    if (!ReadWholeFile(UnwrittenPath(), data)) return;
    std::istringstream in(data);
    std::string line;
    // time, engine, address and title, separated by tabs.
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string time, engine, url, title;
        if (!std::getline(fields, time, '\t') || !std::getline(fields, engine, '\t') ||
            !std::getline(fields, url, '\t'))
            continue;
        std::getline(fields, title);
        char* endTime = nullptr;
        char* endEngine = nullptr;
        const long long when = std::strtoll(time.c_str(), &endTime, 10);
        const long kind = std::strtol(engine.c_str(), &endEngine, 10);
        // The end pointers must have reached the end of the field: "12x" stops at the "x" and the
        // line is skipped.
        if (url.empty() || *endTime || *endEngine) continue;
        FWaiting.push_back({0, url, title, when, int(kind)});
    }
    FKeptFile = true;
    FWaitingCount = FWaiting.size();
}

// Replaces the whole file. Visits loaded from it that still wait are in FWaiting too, so they are
// written again. OneLine turns tabs and line breaks into blanks, because these separate fields and
// entries.
void THistory::KeepUnwrittenVisits() {
    std::string text;
    for (const THistoryVisit& v : FWaiting)
        text += std::to_string(v.Time) + "\t" + std::to_string(v.Engine) + "\t" + OneLine(v.URL) +
                "\t" + OneLine(v.Title) + "\n";
    if (WriteFileAtomic(UnwrittenPath(), text, 0600))
        WriteLog("History", std::to_string(FWaiting.size()) +
                                " visits kept for the next start in " + UnwrittenPath());
    else
        WriteLog("History",
                 std::to_string(FWaiting.size()) + " visits lost: cannot write " + UnwrittenPath());
}

// Must run on the writer thread, as it changes FWaiting without a lock. When no visit is left the
// side file goes too, or the next start would bring the forgotten visits back.
void THistory::ForgetWaiting(const std::function<bool(const THistoryVisit&)>& gone) {
    std::erase_if(FWaiting, gone);
    FWaitingCount = FWaiting.size();
    if (FWaiting.empty() && FKeptFile) {
        std::remove(UnwrittenPath().c_str());
        FKeptFile = false;
    }
}

// Reads the separate count, because FWaiting itself changes on the writer thread without FLock.
size_t THistory::Unwritten() const {
    return FWaitingCount;
}

void THistory::Post(std::function<void(THistoryDb&)> job) {
    {
        std::lock_guard lock(FLock);
        FJobs.push_back(std::move(job));
        ++FPosted;
    }
    FWake.notify_one();
}

// Jobs run in the order posted, so with 7 posted so far it waits until 7 have finished; later ones
// do not prolong the wait. Finished does not mean stored, as refused visits may still wait.
// Calling it from a job would block forever, since that job could not finish.
void THistory::Flush() {
    std::unique_lock lock(FLock);
    const uint64_t target = FPosted;
    FDone.wait(lock, [&] { return FFinished >= target; });
}

void THistory::AddVisit(std::string url, std::string title, int64_t time, int engine) {
    if (url.empty()) return;
    Post([this, url = std::move(url), title = std::move(title), time, engine](THistoryDb& db) {
        // Behind the visits that wait, so the order of visits stays.
        FWaiting.push_back({0, url, title, time, engine});
        FWaitingCount = FWaiting.size();
        // While the database refuses, the next try comes from the retry timer: each try
        // waits out the busy timeout, which would hold up the writes queued behind.
        if (!FRefusing) WriteWaiting(db);
    });
}

void THistory::SetTitle(std::string url, std::string title) {
    Post([this, url = std::move(url), title = std::move(title)](THistoryDb& db) {
        bool waiting = false;
        for (THistoryVisit& v : FWaiting)
            if (v.URL == url && !title.empty()) {
                v.Title = title;
                waiting = true;
            }
        // While the database refuses, a title for a waiting visit is stored together with that
        // visit, and no direct write is tried.
        if (!waiting || !FRefusing) db.SetTitle(url, title);
    });
}

void THistory::Delete(std::function<bool(THistoryDb&)> step) {
    Post([this, step = std::move(step)](THistoryDb& db) {
        FWaitingDeletes.push_back(step);
        if (!FRefusing) WriteWaiting(db);
    });
}

void THistory::DeleteVisit(int64_t id) {
    Delete([id](THistoryDb& db) { return db.DeleteVisit(id); });
}

// The waiting visits have to be dropped first: WriteWaiting does deletions before visits, so one
// left in the list would be stored after its deletion and reappear. The range includes from and
// excludes to: 1000 to 2000 drops a waiting visit at 1999 and keeps one at 2000.
void THistory::DeleteVisitsBetween(int64_t from, int64_t to) {
    Post([this, from, to](THistoryDb&) {
        ForgetWaiting([&](const THistoryVisit& v) { return v.Time >= from && v.Time < to; });
    });
    Delete([from, to](THistoryDb& db) { return db.DeleteVisitsBetween(from, to); });
}

void THistory::DeleteURL(std::string url) {
    // Copies the address, because the deletion below moves it away.
    Post([this, url](THistoryDb&) {
        ForgetWaiting([&](const THistoryVisit& v) { return v.URL == url; });
    });
    Delete([url = std::move(url)](THistoryDb& db) { return db.DeleteURL(url); });
}

void THistory::Clear() {
    Post([this](THistoryDb&) { ForgetWaiting([](const THistoryVisit&) { return true; }); });
    Delete([](THistoryDb& db) { return db.Clear(); });
}

// Sees only what the database holds: queued jobs and waiting visits are missing from the result.
// Call Flush first if earlier changes should count.
std::vector<THistoryPage> THistory::Suggest(std::string_view text, size_t limit) {
    return FReader->Suggest(text, limit);
}

std::vector<THistoryVisit> THistory::Visits(int64_t from, int64_t to, std::string_view filter,
                                            size_t limit) {
    return FReader->Visits(from, to, filter, limit);
}

std::string THistory::DefaultPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // An empty XDG_DATA_HOME counts as unset, and without HOME the path starts at the current
    // folder.
    std::filesystem::path dir = data && *data
                                    ? std::filesystem::path(data)
                                    : std::filesystem::path(home ? home : ".") / ".local/share";
    dir /= "Orbivex";
    std::error_code ec;
    // A failure here is not reported; it shows up later, when the database cannot be opened.
    std::filesystem::create_directories(dir, ec);
    return (dir / "History.db").string();
}

int64_t THistory::Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace ovx
