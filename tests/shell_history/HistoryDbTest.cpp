/*
 * Drives the history store directly: visits with hand-picked millisecond times go into a fresh
 * database in a temporary folder, and the tests read the result back on the next lines with no
 * waiting or flushing. Suggestions, the visit list and the counts are compared with each other's
 * view of the same visits. Deletions are judged through those same reads, since an address has to
 * vanish from them once its last visit goes. Literal filter matching and a store that cannot open
 * come last.
 */
#include "shell/history/HistoryDb.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

using namespace ovx;

namespace {

constexpr int64_t kDay = 24 * 3600 * 1000;

// Keeps the order and any duplicates, so comparing the result with a list of addresses checks the
// ranking as well as the matches.
std::vector<std::string> URLs(const std::vector<THistoryPage>& pages) {
    std::vector<std::string> list;
    for (const auto& p : pages)
        list.push_back(p.URL);
    return list;
}

class HistoryDbTest : public ::testing::Test {
protected:
    // Must stay declared before FDb: the database path is built from it, and members are destroyed
    // in reverse, so the store closes before its folder goes.
    test::TTempDir FDir;
    THistoryDb FDb{FDir / "History.db"};
};

} // namespace

TEST_F(HistoryDbTest, VisitsCountPerAddressAndKeepTheirTitle) {
    ASSERT_TRUE(FDb.Valid()) << FDb.LastError();
    EXPECT_TRUE(FDb.AddVisit("https://a.org/x", "Exam 1", 1000, 1));
    // A later visit whose title has not arrived yet keeps the known title.
    EXPECT_TRUE(FDb.AddVisit("https://a.org/x", "", 2000, 0));
    EXPECT_TRUE(FDb.AddVisit("https://b.org/", "B", 1500, 1));
    EXPECT_TRUE(FDb.SetTitle("https://b.org/", "B page"));

    const auto pages = FDb.Suggest("a.org", 10);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Title, "Exam 1");
    EXPECT_EQ(pages[0].VisitCount, 2);
    EXPECT_EQ(pages[0].LastVisit, 2000);
    // The page takes the engine of its latest visit: 1 at time 1000, then 0 at time 2000.
    EXPECT_EQ(pages[0].Engine, 0);

    const auto visits = FDb.Visits(0, 10000, "", 100);
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_EQ(visits[0].Time, 2000); // newest first
    // The visit at 1500 was added with the title "B"; the later SetTitle shows in the visit list
    // too.
    EXPECT_EQ(visits[1].Title, "B page");
    EXPECT_EQ(visits[2].Engine, 1);
    // Of the times 1000, 1500 and 2000 only 1500 lies in the range, so the start is included.
    EXPECT_EQ(FDb.Visits(1500, 2000, "", 100).size(), 1u); // the end is not included
    EXPECT_FALSE(FDb.AddVisit("", "nothing", 1, 0));
}

TEST_F(HistoryDbTest, SuggestionsRankHostMatchesFirstThenWords) {
    struct Visit {
        const char* url;
        const char* title;
        int times;
    } visits[] = {
        {"https://www.example.org/maths", "Quadratic formula - Example", 2},
        {"http://exam.school.cn/p1", "期末考试 数学", 5},
        {"https://example.org/", "Example home", 1},
        {"https://notes.org/formula", "Formulas of algebra", 9},
        {"file:///home/u/exam.html", "local exam", 1},
    };
    // Counts up across all rows, giving the 18 visits distinct times from 1 to 18.
    int64_t time = 0;
    for (const Visit& v : visits)
        for (int i = 0; i < v.times; ++i)
            ASSERT_TRUE(FDb.AddVisit(v.url, v.title, ++time, 1));

    // For "exam" the three matching hosts rank by 5, 2 and 1 visits, and the file address follows
    // because only its path and title match. The single letter "e" brings host matches alone:
    // notes.org contains it but is not expected.
    const struct {
        const char* typed;
        std::vector<std::string> expected;
    } rows[] = {
        // Host group (scheme and "www." ignored) by visit count, then addresses and titles that
        // contain the text.
        {"exam",
         {"http://exam.school.cn/p1", "https://www.example.org/maths", "https://example.org/",
          "file:///home/u/exam.html"}},
        {"WWW.EXAMPLE", {"https://www.example.org/maths", "https://example.org/"}},
        {"example.org/m", {"https://www.example.org/maths"}},
        // Every word must occur; letter case ignored; titles count.
        {"formula quadratic", {"https://www.example.org/maths"}},
        {"formula", {"https://notes.org/formula", "https://www.example.org/maths"}},
        {"考试", {"http://exam.school.cn/p1"}}, // two characters: below the trigram index
        {"期末考试", {"http://exam.school.cn/p1"}},
        {"no", {"https://notes.org/formula"}},
        {"e",
         {"http://exam.school.cn/p1", "https://www.example.org/maths", "https://example.org/"}},
        {"zzz", {}},
        {"", {}},
    };
    // The limit of 20 exceeds the five stored addresses, so no row is cut short and each expected
    // list is complete.
    for (const auto& row : rows)
        EXPECT_EQ(URLs(FDb.Suggest(row.typed, 20)), row.expected) << row.typed;
    EXPECT_EQ(FDb.Suggest("exam", 2).size(), 2u);
}

TEST_F(HistoryDbTest, DeletingVisitsRecountsAndForgetsEmptyAddresses) {
    ASSERT_TRUE(FDb.AddVisit("https://a.org/", "A", 1 * kDay + 5, 1));
    ASSERT_TRUE(FDb.AddVisit("https://a.org/", "A", 2 * kDay + 5, 1));
    ASSERT_TRUE(FDb.AddVisit("https://b.org/", "B", 2 * kDay + 6, 1));
    ASSERT_TRUE(FDb.AddVisit("https://c.org/", "C", 3 * kDay, 1));

    // One day: a.org keeps its other visit, b.org goes entirely, also from the word index.
    ASSERT_TRUE(FDb.DeleteVisitsBetween(2 * kDay, 3 * kDay));
    // The deleted range took the second visit of a.org and the only one of b.org. The visit of
    // c.org at exactly 3 * kDay survives because the end is excluded.
    auto a = FDb.Suggest("a.org", 5);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].VisitCount, 1);
    // The last visit has to fall back to the remaining one, not keep the deleted time of day 2.
    EXPECT_EQ(a[0].LastVisit, 1 * kDay + 5);
    EXPECT_TRUE(FDb.Suggest("b.org", 5).empty());
    EXPECT_TRUE(FDb.Visits(0, 9 * kDay, "b.org", 5).empty());

    const auto visits = FDb.Visits(0, 9 * kDay, "", 10);
    ASSERT_EQ(visits.size(), 2u);
    // The list is newest first, so index 0 is the visit of day 3 and index 1 is a.org on day 1.
    ASSERT_TRUE(FDb.DeleteVisit(visits[0].Id)); // c.org
    EXPECT_TRUE(FDb.Suggest("c.org", 5).empty());

    ASSERT_TRUE(FDb.AddVisit("https://d.org/", "D", 4 * kDay, 1));
    ASSERT_TRUE(FDb.DeleteURL("https://d.org/"));
    // Counts visits over the whole store: c.org and d.org are gone, which leaves the one visit of
    // a.org.
    EXPECT_EQ(FDb.VisitCount(), 1);

    ASSERT_TRUE(FDb.Clear());
    EXPECT_EQ(FDb.VisitCount(), 0);
    EXPECT_TRUE(FDb.Suggest("a.org", 5).empty());
    EXPECT_TRUE(FDb.Visits(0, 9 * kDay, "org", 5).empty());
    // The store works on after being cleared.
    ASSERT_TRUE(FDb.AddVisit("https://e.org/", "Eee", 5 * kDay, 1));
    // "eee" occurs in the title only, not in the address, so this finds the page only if title
    // search still works after Clear.
    EXPECT_EQ(URLs(FDb.Suggest("eee", 5)), std::vector<std::string>{"https://e.org/"});
}

TEST(HistoryDb, FilterMatchesEveryWordAndSpecialCharactersLiterally) {
    test::TTempDir dir;
    THistoryDb db(dir / "History.db");
    ASSERT_TRUE(db.AddVisit("https://a.org/100%_sure", "Say \"hi\"", 1, 1));
    ASSERT_TRUE(db.AddVisit("https://a.org/1000", "plain", 2, 1));
    // As SQL LIKE wildcards, "0%_" would also match the "000" in the second address; taken
    // literally it occurs only in "100%_sure".
    EXPECT_EQ(db.Visits(0, 10, "0%_", 10).size(), 1u);
    EXPECT_EQ(db.Visits(0, 10, "\"hi\"", 10).size(), 1u);
    // The words may match in different places: "a.org" is in the address and "plain" in the title.
    EXPECT_EQ(db.Visits(0, 10, "a.org plain", 10).size(), 1u);
    EXPECT_EQ(db.Visits(0, 10, "a.org", 10).size(), 2u);
}

TEST(HistoryDb, AFileThatCannotBeOpenedIsReportedNotThrown) {
    test::TTempDir dir;
    // SQLite creates a missing file but not missing folders, so opening fails here. Calls on such
    // a store then return false or an empty list.
    THistoryDb db(dir / "missing/folder/History.db");
    EXPECT_FALSE(db.Valid());
    EXPECT_FALSE(db.AddVisit("https://a.org/", "A", 1, 1));
    EXPECT_TRUE(db.Suggest("a.org", 5).empty());
    EXPECT_TRUE(db.Visits(0, 10, "", 5).empty());
}
