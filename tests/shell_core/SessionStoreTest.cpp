/*
 * Checks that the list of open pages outlives a run, whether or not the run was closed properly.
 * Save stores the pages marked as running, and Closed changes the mark but keeps the pages. New
 * TSessionStore objects on the same path play the next start of the program.
 */
#include "shell/core/SessionStore.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

using namespace ovx;

TEST(SessionStore, RunningUntilClosedWithThePagesOfTheRun) {
    test::TTempDir dir;
    TSessionStore store(dir / "Session");
    EXPECT_TRUE(store.Previous().Pages.empty()) << "no file: nothing to reopen";
    EXPECT_FALSE(store.Previous().EndedWithoutClosing);

    const std::vector<TSessionPage> pages{{"http://a.example/x?y=1", true},
                                          {"file:///home/t/第一章.html", false}};
    ASSERT_TRUE(store.Save(pages));
    // A run that ends here (killed) leaves its pages marked as running.
    TPreviousSession killed = TSessionStore(dir / "Session").Previous();
    EXPECT_TRUE(killed.EndedWithoutClosing);
    EXPECT_EQ(killed.Pages, pages);

    ASSERT_TRUE(store.Closed());
    TPreviousSession closed = TSessionStore(dir / "Session").Previous();
    EXPECT_FALSE(closed.EndedWithoutClosing);
    EXPECT_EQ(closed.Pages, pages) << "kept for the option that always reopens";
}

TEST(SessionStore, ForeignLinesAndBrokenAddressesAreSkipped) {
    test::TTempDir dir;
    // The first line is the state, then come engine, tab and address. An unknown engine, a missing
    // tab or an empty address drops just that line.
    dir.Write("Session", "running\nIE\thttp://a/\nChrome\thttp://b/\nno tab here\nWebkit\t\n"
                         "Webkit\thttp://c/\n");
    const TPreviousSession previous = TSessionStore(dir / "Session").Previous();
    EXPECT_TRUE(previous.EndedWithoutClosing);
    EXPECT_EQ(previous.Pages,
              (std::vector<TSessionPage>{{"http://a/", true}, {"http://c/", false}}));

    TSessionStore store(dir / "Session");
    // Written as it is, the line break would start a second line that reads back as its own page.
    ASSERT_TRUE(store.Save({{"http://a/\nWebkit\thttp://evil/", false}, {"http://d/", true}}));
    EXPECT_EQ(store.Previous().Pages, (std::vector<TSessionPage>{{"http://d/", true}}));
}
