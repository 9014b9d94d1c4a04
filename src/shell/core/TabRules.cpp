/*
 * Keeps a bounded stack of closed tabs and clamps tab positions around the pinned group.
 */
#include "shell/core/TabRules.h"

#include <algorithm>

namespace ovx {

void TClosedTabs::Push(TClosedTab tab) {
    FTabs.push_back(std::move(tab));
    if (FTabs.size() > FLimit) FTabs.erase(FTabs.begin());
}

TClosedTab TClosedTabs::Pop() {
    TClosedTab tab = std::move(FTabs.back());
    FTabs.pop_back();
    return tab;
}

// With 5 tabs, 2 of them pinned, a pinned tab wanted at 4 lands at 1, and an unpinned one wanted
// at 0 lands at 2.
int TabPlace(int wanted, int count, int pinnedCount, bool pinned) {
    if (count <= 0) return 0;
    pinnedCount = std::clamp(pinnedCount, 0, count);
    if (pinned) return std::clamp(wanted, 0, std::max(pinnedCount - 1, 0));
    // If all tabs are pinned, count - 1 keeps the lower bound from passing the upper.
    return std::clamp(wanted, std::min(pinnedCount, count - 1), count - 1);
}

} // namespace ovx
