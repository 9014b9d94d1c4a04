#include "shell/history/History.h"

#include "platform/Trace.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace ovx {

THistory::THistory(std::string path)
    : FPath(std::move(path)), FReader(std::make_unique<THistoryDb>(FPath)),
      FWriter([this] { Run(); }) {
    if (!FReader->Valid())
        WriteLog("History", "cannot open " + FPath + ": " + FReader->LastError());
}

THistory::~THistory() {
    {
        std::lock_guard lock(FLock);
        FStop = true;
    }
    FWake.notify_one();
    FWriter.join();
}

void THistory::Run() {
    // The writer's connection lives and dies on its thread.
    THistoryDb db(FPath);
    std::unique_lock lock(FLock);
    for (;;) {
        FWake.wait(lock, [this] { return FStop || !FJobs.empty(); });
        if (FJobs.empty()) return; // stopping, and nothing left to write
        auto job = std::move(FJobs.front());
        FJobs.pop_front();
        lock.unlock();
        job(db);
        lock.lock();
        ++FFinished;
        FDone.notify_all();
    }
}

void THistory::Post(std::function<void(THistoryDb&)> job) {
    {
        std::lock_guard lock(FLock);
        FJobs.push_back(std::move(job));
        ++FPosted;
    }
    FWake.notify_one();
}

void THistory::Flush() {
    std::unique_lock lock(FLock);
    const uint64_t target = FPosted;
    FDone.wait(lock, [&] { return FFinished >= target; });
}

void THistory::AddVisit(std::string url, std::string title, int64_t time, int engine) {
    Post([url = std::move(url), title = std::move(title), time, engine](THistoryDb& db) {
        if (!db.AddVisit(url, title, time, engine))
            WriteLog("History", "visit not stored: " + db.LastError());
    });
}

void THistory::SetTitle(std::string url, std::string title) {
    Post([url = std::move(url), title = std::move(title)](THistoryDb& db) {
        db.SetTitle(url, title);
    });
}

void THistory::DeleteVisit(int64_t id) {
    Post([id](THistoryDb& db) { db.DeleteVisit(id); });
}

void THistory::DeleteVisitsBetween(int64_t from, int64_t to) {
    Post([from, to](THistoryDb& db) { db.DeleteVisitsBetween(from, to); });
}

void THistory::DeleteURL(std::string url) {
    Post([url = std::move(url)](THistoryDb& db) { db.DeleteURL(url); });
}

void THistory::Clear() {
    Post([](THistoryDb& db) {
        if (!db.Clear()) WriteLog("History", "not cleared: " + db.LastError());
    });
}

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
    std::filesystem::path dir = data && *data
                                    ? std::filesystem::path(data)
                                    : std::filesystem::path(home ? home : ".") / ".local/share";
    dir /= "Orbivex";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return (dir / "History.db").string();
}

int64_t THistory::Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace ovx
