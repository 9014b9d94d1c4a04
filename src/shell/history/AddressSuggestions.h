#pragma once
// The lines of the address bar's drop-down while typing: typed addresses, favorites and
// visited pages that match, best first, and a last line that searches for the text itself.
#include "shell/history/HistoryDb.h"

#include <string>
#include <string_view>
#include <vector>

namespace ovx {

struct TSuggestion {
    enum TKind { Typed, Favorite, Visited, Search } Kind = Typed;
    std::string URL;   // what the line puts into the box (for Search: the text itself)
    std::string Title; // page title or favorite name; empty for typed addresses
    // A visited page whose address was also typed: removing the line forgets both.
    bool AlsoTyped = false;
};

struct TFavoriteLink {
    std::string Name;
    std::string URL;
};

inline constexpr size_t kMaxSuggestions = 20; // lines of the drop-down

// Order: typed addresses whose host starts with the text, favorites whose name or address
// contains every word, the visited pages in the history's order, typed addresses that contain
// the text; each address once (a typed one that was visited is a visited page, with its title);
// then the search line, unless searchLine is false (the text is an address). An empty text
// gives no lines.
std::vector<TSuggestion> BuildSuggestions(std::string_view text,
                                          const std::vector<std::string>& typed,
                                          const std::vector<TFavoriteLink>& favorites,
                                          const std::vector<THistoryPage>& visited,
                                          size_t limit = kMaxSuggestions, bool searchLine = true);

// The text the box shows when a typed host is completed in place: the text as typed, followed
// by the rest of the best line's host (or, once a "/" is typed, of its whole address); empty
// when no line starts with what was typed.
std::string InlineCompletion(std::string_view text, const std::vector<TSuggestion>& lines);

} // namespace ovx
