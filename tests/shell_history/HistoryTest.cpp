/*
 * Exercises the history front end that queues its writes for a thread of its own, while a second
 * writer locks the same SQLite file. Writes return at once, so a test has to call Flush, destroy
 * the object or poll before it reads what they did. The lock is held either by a second connection
 * in this process or by the sqlite3 program behind a pipe. The later tests follow visits that stay
 * refused, first until the lock goes and then across a restart.
 */
#include "shell/history/History.h"
#include "common/TempDir.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

using namespace ovx;

TEST(History, WritesRunOnTheirOwnThreadInWalMode) {
    test::TTempDir dir;
    const std::string path = dir / "History.db";
    THistory history(path);
    ASSERT_TRUE(history.Valid());

    // Another process holds the write lock: queuing a visit must not wait for it.
    sqlite3* other = nullptr;
    // SQLite locks work between connections, so a second one in the same process blocks writes
    // just as another process would.
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    sqlite3_stmt* mode = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "PRAGMA journal_mode", -1, &mode, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
    // The column text is valid only until the statement is finalized, so the comparison comes
    // first. An unfinalized statement would also make sqlite3_close fail.
    sqlite3_finalize(mode);
    // IMMEDIATE takes the write lock right away; a plain BEGIN would wait for the first write and
    // block nobody.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    const auto start = std::chrono::steady_clock::now();
    history.AddVisit("https://a.org/", "A", THistory::Now(), 1);
    history.SetTitle("https://a.org/", "A page");
    const auto queued = std::chrono::steady_clock::now() - start;
    EXPECT_LT(queued, std::chrono::milliseconds(100));
    // The reader is not blocked by the writer either (WAL).
    EXPECT_TRUE(history.Suggest("a.org", 5).empty());

    // Gives the writer thread time to run into the lock before the commit frees it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    history.Flush();
    const auto pages = history.Suggest("a.org", 5);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Title, "A page");
}

TEST(History, QueuedWritesSurviveTheEndAndRunInOrder) {
    test::TTempDir dir;
    const std::string path = dir / "History.db";
    {
        THistory history(path);
        for (int i = 0; i < 50; ++i)
            history.AddVisit("https://a.org/" + std::to_string(i % 5), "", 1000 + i, 1);
        // Each of the five addresses has 10 visits, so 40 remain if the deletion runs last. Run
        // any earlier, it would miss visits queued before it.
        history.DeleteURL("https://a.org/4");
    } // no Flush: the destructor finishes the queue
    THistory again(path);
    EXPECT_EQ(again.Visits(0, 5000, "", 100).size(), 40u);
    again.Clear();
    again.Flush();
    EXPECT_TRUE(again.Visits(0, 5000, "", 100).empty());
}

namespace {

// The sqlite3 program holding a write transaction on the file until Release().
class TOtherWriter {
public:
    // The program reads its commands from the pipe in order, so the flag file appears only after
    // BEGIN IMMEDIATE has been processed.
    TOtherWriter(const std::string& path, const std::string& flag) : FFlag(flag) {
        FPipe = popen(("sqlite3 '" + path + "'").c_str(), "w");
        if (!FPipe) return;
        std::fprintf(FPipe, "BEGIN IMMEDIATE;\n.shell touch '%s'\n", FFlag.c_str());
        // A pipe stream is buffered; without the flush the program would get no commands and the
        // flag would not appear.
        std::fflush(FPipe);
    }
    ~TOtherWriter() { Release(); }
    // True once the other process holds the lock.
    bool Holding() const {
        // Polls for about 5 seconds (500 times 10 ms), or gives up at once if the pipe could not
        // be opened.
        for (int i = 0; i < 500 && FPipe; ++i) {
            if (std::filesystem::exists(FFlag)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // pclose waits for the program to exit, so the lock is gone on return. Clearing FPipe makes
    // the destructor's second call do nothing.
    void Release() {
        if (!FPipe) return;
        std::fputs("ROLLBACK;\n.quit\n", FPipe);
        pclose(FPipe);
        FPipe = nullptr;
    }

private:
    std::string FFlag;
    FILE* FPipe = nullptr;
};

// Checks every 20 ms and once more after the limit, so a limit of 0 still tests once. Only the
// sleeps count towards the limit, not the time spent in done().
bool Eventually(const std::function<bool()>& done, int limitMs) {
    for (int waited = 0; waited < limitMs; waited += 20) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

} // namespace

TEST(History, VisitsWaitWhileAnotherProcessHoldsTheDatabase) {
    test::TTempDir dir;
    const std::string path = dir / "History.db";
    THistory history(path);
    ASSERT_TRUE(history.Valid());
    history.AddVisit("https://old.org/", "", 500, 1);
    // The old visit must be in the file before the lock is taken, so that the deletion below has
    // something to remove.
    history.Flush();
    TOtherWriter other(path, dir / "locked");
    ASSERT_TRUE(other.Holding());

    // Longer than the busy timeout: every write of these visits is refused at first, and the
    // deletion asked for meanwhile waits too.
    history.DeleteURL("https://old.org/");
    for (int i = 0; i < 3; ++i)
        history.AddVisit("https://busy.org/" + std::to_string(i), "", 1000 + i, 1);
    history.SetTitle("https://busy.org/1", "Titled while waiting");
    // Returns even though the lock still refuses the writes; the three visits stay counted as
    // unwritten.
    history.Flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(history.Unwritten(), 3u);
    EXPECT_EQ(history.Visits(0, 5000, "", 10).size(), 1u) << "only the old visit so far";

    other.Release();
    // Three means the busy.org visits are in and the old one is deleted.
    ASSERT_TRUE(Eventually([&] { return history.Visits(0, 5000, "", 10).size() == 3; }, 8000));
    EXPECT_EQ(history.Unwritten(), 0u);
    const auto visits = history.Visits(0, 5000, "", 10);
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_EQ(visits[0].URL, "https://busy.org/2"); // newest first, in the order visited
    EXPECT_EQ(visits[1].Title, "Titled while waiting");
}

TEST(History, VisitsStillRefusedAtTheEndAreWrittenByTheNextStart) {
    test::TTempDir dir;
    const std::string path = dir / "History.db";
    { THistory create(path); }
    // The database was created and closed beforehand, so the lock falls on a file that is already
    // set up.
    TOtherWriter other(path, dir / "locked");
    ASSERT_TRUE(other.Holding());
    std::string kept;
    {
        THistory history(path);
        history.AddVisit("https://kept.org/a", "A", 2000, 0);
        history.AddVisit("https://kept.org/b", "B\twith a tab", 2001, 1);
        history.AddVisit("https://kept.org/gone", "", 2002, 1);
        // Removes a visit that has not reached the database yet; it must not come back at the next
        // start, which is why two visits are expected there.
        history.DeleteURL("https://kept.org/gone");
        // Copied out because the object is gone when the path is checked.
        kept = history.UnwrittenPath();
    }
    EXPECT_TRUE(std::filesystem::exists(kept));
    // The lock has to go before the next start, or the kept visits would be refused again.
    other.Release();

    THistory next(path);
    ASSERT_TRUE(Eventually([&] { return next.Visits(0, 5000, "", 10).size() == 2; }, 8000));
    const auto visits = next.Visits(0, 5000, "", 10);
    EXPECT_EQ(visits[0].URL, "https://kept.org/b");
    EXPECT_EQ(visits[0].Engine, 1);
    EXPECT_EQ(visits[1].Title, "A");
    // Polled separately, as the file may disappear slightly after the visits become readable.
    EXPECT_TRUE(Eventually([&] { return !std::filesystem::exists(kept); }, 2000))
        << "the kept visits are written once";
}
