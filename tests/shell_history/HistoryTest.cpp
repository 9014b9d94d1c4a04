#include "shell/history/History.h"
#include "common/TempDir.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace ovx;

TEST(History, WritesRunOnTheirOwnThreadInWalMode) {
    test::TTempDir dir;
    const std::string path = dir / "History.db";
    THistory history(path);
    ASSERT_TRUE(history.Valid());

    // Another process holds the write lock: queuing a visit must not wait for it.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    sqlite3_stmt* mode = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "PRAGMA journal_mode", -1, &mode, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
    sqlite3_finalize(mode);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    const auto start = std::chrono::steady_clock::now();
    history.AddVisit("https://a.org/", "A", THistory::Now(), 1);
    history.SetTitle("https://a.org/", "A page");
    const auto queued = std::chrono::steady_clock::now() - start;
    EXPECT_LT(queued, std::chrono::milliseconds(100));
    // The reader is not blocked by the writer either (WAL).
    EXPECT_TRUE(history.Suggest("a.org", 5).empty());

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
        history.DeleteURL("https://a.org/4");
    } // no Flush: the destructor finishes the queue
    THistory again(path);
    EXPECT_EQ(again.Visits(0, 5000, "", 100).size(), 40u);
    again.Clear();
    again.Flush();
    EXPECT_TRUE(again.Visits(0, 5000, "", 100).empty());
}
