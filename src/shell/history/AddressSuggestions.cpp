#include "shell/history/AddressSuggestions.h"

#include <algorithm>

namespace ovx {
namespace {

std::string Lower(std::string_view text) {
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return s;
}

bool ContainsEveryWord(std::string_view text, const std::string& haystack) {
    const std::string lower = Lower(text);
    size_t i = 0;
    bool any = false;
    while (i < lower.size()) {
        const size_t start = lower.find_first_not_of(" \t", i);
        if (start == std::string::npos) break;
        const size_t end = std::min(lower.find_first_of(" \t", start), lower.size());
        if (haystack.find(lower.substr(start, end - start)) == std::string::npos) return false;
        any = true;
        i = end;
    }
    return any;
}

} // namespace

std::vector<TSuggestion> BuildSuggestions(std::string_view text,
                                          const std::vector<std::string>& typed,
                                          const std::vector<TFavoriteLink>& favorites,
                                          const std::vector<THistoryPage>& visited, size_t limit,
                                          bool searchLine) {
    std::vector<TSuggestion> lines;
    if (text.find_first_not_of(" \t") == std::string_view::npos || limit == 0) return lines;
    // The search line always has its place.
    const size_t room = searchLine ? limit - 1 : limit;
    auto add = [&](TSuggestion line) {
        for (TSuggestion& l : lines)
            if (l.URL == line.URL) {
                // A typed address that was visited is a visited page, with the page's title
                // and mark.
                if (l.Kind == TSuggestion::Typed && line.Kind == TSuggestion::Visited) {
                    l.Kind = TSuggestion::Visited;
                    l.AlsoTyped = true;
                }
                if (l.Title.empty()) l.Title = line.Title;
                return;
            }
        if (lines.size() >= room) return;
        lines.push_back(std::move(line));
    };
    const std::string bare = BareAddress(text);
    for (const std::string& url : typed)
        if (BareAddress(url).starts_with(bare)) add({TSuggestion::Typed, url, {}});
    for (const TFavoriteLink& f : favorites)
        if (ContainsEveryWord(text, Lower(f.Name) + " " + Lower(f.URL)))
            add({TSuggestion::Favorite, f.URL, f.Name});
    for (const THistoryPage& page : visited)
        add({TSuggestion::Visited, page.URL, page.Title});
    for (const std::string& url : typed)
        if (ContainsEveryWord(text, Lower(url))) add({TSuggestion::Typed, url, {}});
    if (searchLine) lines.push_back({TSuggestion::Search, std::string(text), {}});
    return lines;
}

std::string InlineCompletion(std::string_view text, const std::vector<TSuggestion>& lines) {
    // Only a text that could be the start of an address: no blank, not already a path.
    if (text.empty() || text.find_first_of(" \t") != std::string_view::npos) return {};
    const std::string typed = BareAddress(text);
    // What the user typed in front of the bare address ("http://", "www.") stays as typed.
    const std::string lowerText = Lower(text);
    if (typed.empty() || !lowerText.ends_with(typed)) return {};
    for (const TSuggestion& line : lines) {
        if (line.Kind == TSuggestion::Search) continue;
        const std::string bare = BareAddress(line.URL);
        if (!bare.starts_with(typed)) continue;
        // A host is completed up to its end; once a "/" is typed, the whole address.
        const size_t slash = bare.find('/');
        const bool inPath = typed.find('/') != std::string::npos;
        const std::string target =
            inPath || slash == std::string::npos ? bare : bare.substr(0, slash);
        if (target.size() <= typed.size()) continue;
        return std::string(text) + target.substr(typed.size());
    }
    return {};
}

} // namespace ovx
