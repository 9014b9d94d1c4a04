#include "shell/history/AddressSuggestions.h"

#include <gtest/gtest.h>

using namespace ovx;

namespace {

std::vector<std::string> Lines(const std::vector<TSuggestion>& lines) {
    std::vector<std::string> list;
    for (const TSuggestion& l : lines)
        list.push_back(std::string("TFVS").substr(size_t(l.Kind), 1) + " " + l.URL);
    return list;
}

} // namespace

TEST(AddressSuggestions, TypedFavoritesVisitedThenTheSearchLine) {
    const std::vector<std::string> typed{"http://www.exam.cn/a", "http://notes.org/exam",
                                         "http://b.org/"};
    const std::vector<TFavoriteLink> favorites{{"Exam papers", "https://papers.cn/"},
                                               {"Other", "https://other.org/"}};
    const std::vector<THistoryPage> visited{{"https://example.org/", "Example", 3, 1, 1},
                                            {"http://www.exam.cn/a", "Exam A", 2, 1, 0}};
    // The history's pages come already matched and ranked: they pass through as given.
    const struct {
        const char* text;
        size_t limit;
        std::vector<std::string> expected;
        bool visitedMatch = true;
        bool searchLine = true;
    } rows[] = {
        // A typed address that was also visited is a visited page.
        {"exam",
         20,
         {"V http://www.exam.cn/a", "F https://papers.cn/", "V https://example.org/",
          "T http://notes.org/exam", "S exam"}},
        {"exam papers", 20, {"F https://papers.cn/", "S exam papers"}, false},
        {"exam", 3, {"V http://www.exam.cn/a", "F https://papers.cn/", "S exam"}},
        {"zz", 20, {"S zz"}, false},
        {"  ", 20, {}},
        // An address gets no search line, and its room goes to the others.
        {"exam",
         3,
         {"V http://www.exam.cn/a", "F https://papers.cn/", "V https://example.org/"},
         true,
         false},
        {"zz", 20, {}, false, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Lines(BuildSuggestions(row.text, typed, favorites,
                                         row.visitedMatch ? visited : std::vector<THistoryPage>{},
                                         row.limit, row.searchLine)),
                  row.expected)
            << row.text << " " << row.limit;
    // A typed address that was also visited shows the page's title and is forgotten in both
    // lists; a favorite keeps its name.
    const auto lines = BuildSuggestions("exam", typed, favorites, visited);
    ASSERT_EQ(lines[0].URL, "http://www.exam.cn/a");
    EXPECT_EQ(lines[0].Title, "Exam A");
    EXPECT_TRUE(lines[0].AlsoTyped);
    EXPECT_FALSE(lines[2].AlsoTyped);
    EXPECT_EQ(lines[1].Title, "Exam papers");
    EXPECT_EQ(lines[3].Title, "") << "typed only";
}

TEST(AddressSuggestions, InlineCompletionOfATypedHost) {
    const std::vector<TSuggestion> lines{
        {TSuggestion::Visited, "https://www.example.org/maths/p1", "Maths"},
        {TSuggestion::Typed, "http://exam.cn/", ""},
        {TSuggestion::Search, "ex", ""},
    };
    const std::pair<const char*, const char*> rows[] = {
        {"ex", "example.org"},
        {"Exa", "Example.org"}, // the typed letters stay as typed
        {"www.exa", "www.example.org"},
        {"http://www.ex", "http://www.example.org"},
        {"example.org/m", "example.org/maths/p1"},
        {"exam.", "exam.cn"},
        {"exam.cn", ""}, // complete already
        {"ex am", ""},
        {"zz", ""},
    };
    for (auto [typed, shown] : rows)
        EXPECT_EQ(InlineCompletion(typed, lines), shown) << typed;
}
