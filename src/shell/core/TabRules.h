#pragma once
// Bookkeeping of the tab strip that needs no window: the tabs closed so far (to bring them
// back where they were) and where a tab may stand when pinned tabs lead the strip.
#include <cstddef>
#include <string>
#include <vector>

namespace ovx {

struct TClosedTab {
    std::string Url;
    int Kernel = 0; // TKernelType of the page
    int Index = 0;  // its place in the strip when it closed
    std::string Zoom = "100%";
};

// The newest closed tab comes back first; the oldest are forgotten past the limit.
class TClosedTabs {
public:
    explicit TClosedTabs(std::size_t limit = 25) : FLimit(limit) {}
    void Push(TClosedTab tab);
    bool Empty() const { return FTabs.empty(); }
    std::size_t Count() const { return FTabs.size(); }
    TClosedTab Pop(); // the caller checks Empty first

private:
    std::size_t FLimit;
    std::vector<TClosedTab> FTabs;
};

// Where a tab wanted at wanted goes in a strip of count tabs (itself included) whose first
// pinnedCount tabs are pinned: pinned tabs stay among the pinned ones at the start, others
// after them.
int TabPlace(int wanted, int count, int pinnedCount, bool pinned);

} // namespace ovx
