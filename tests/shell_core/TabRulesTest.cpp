#include "shell/core/TabRules.h"

#include <gtest/gtest.h>

using namespace ovx;

TEST(TabRules, ClosedTabsComeBackNewestFirstAndForgetTheOldest) {
    TClosedTabs closed(3);
    for (int i = 0; i < 5; ++i)
        closed.Push({"http://h/" + std::to_string(i), i % 2, i, "100%"});
    ASSERT_EQ(closed.Count(), 3u);
    for (int i = 4; i >= 2; --i) {
        ASSERT_FALSE(closed.Empty());
        const TClosedTab tab = closed.Pop();
        EXPECT_EQ(tab.Url, "http://h/" + std::to_string(i));
        EXPECT_EQ(tab.Kernel, i % 2);
        EXPECT_EQ(tab.Index, i);
    }
    EXPECT_TRUE(closed.Empty());
}

TEST(TabRules, PinnedTabsLeadTheStrip) {
    struct Row {
        int wanted, count, pinned;
        bool isPinned;
        int place;
    } rows[] = {
        {1, 4, 0, false, 1},  // no pinned tabs: where it was
        {9, 4, 0, false, 3},  // past the end: the last place
        {-2, 4, 0, false, 0}, // before the start: the first place
        {0, 4, 2, false, 2},  // an unpinned tab never goes before the pinned ones
        {3, 4, 2, false, 3},  {3, 4, 2, true, 1},  // a pinned tab stays among the pinned ones
        {0, 4, 2, true, 0},   {0, 3, 3, false, 2}, // every other tab pinned: the last place
        {0, 1, 1, true, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TabPlace(r.wanted, r.count, r.pinned, r.isPinned), r.place)
            << r.wanted << " " << r.count << " " << r.pinned << " " << r.isPinned;
}
