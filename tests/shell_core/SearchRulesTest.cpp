#include "shell/core/SearchRules.h"
#include "common/TempDir.h"
#include "platform/ProfileFile.h"
#include "shell/core/HostLookup.h"
#include "shell/core/NavigationRules.h"

#include <gtest/gtest.h>
#include <set>

using namespace ovx;

namespace {

TSearchSettings Settings() {
    TSearchSettings s;
    s.URLTemplate = "https://search.test/?q={searchTerms}&ie=utf-8";
    // Names the fake system resolves.
    s.HostResolves = [](std::string_view host) {
        static const std::set<std::string_view> known{"intranet", "NAS"};
        return known.contains(host);
    };
    return s;
}

} // namespace

TEST(SearchRules, TypedTextBecomesAnAddressOrASearch) {
    const TSearchSettings search = Settings();
    const std::string tpl = "file:///p/Template/";
    const struct {
        const char* typed;
        const char* address;
        bool search;
    } rows[] = {
        {"quadratic formula", "https://search.test/?q=quadratic%20formula&ie=utf-8", true},
        {"  二次 方程 ", "https://search.test/?q=%E4%BA%8C%E6%AC%A1%20%E6%96%B9%E7%A8%8B&ie=utf-8",
         true},
        {"a+b=c & d", "https://search.test/?q=a%2Bb%3Dc%20%26%20d&ie=utf-8", true},
        {"formula", "https://search.test/?q=formula&ie=utf-8", true},
        {"what is 3.5 squared", "https://search.test/?q=what%20is%203.5%20squared&ie=utf-8", true},
        {"how to open .stp files", "https://search.test/?q=how%20to%20open%20.stp%20files&ie=utf-8",
         true},
        // What looks like an address keeps the address rules.
        {"intranet", "http://intranet", false},
        {"NAS:8080/files", "http://NAS:8080/files", false},
        {"localhost", "http://localhost", false},
        {"localhost:8000/a.html", "http://localhost:8000/a.html", false},
        {"www.a.com", "http://www.a.com", false},
        {"3.14", "http://3.14", false},
        {"about:blank", "about:blank", false},
        {"data:text/html,<p>a b</p>", "data:text/html,<p>a b</p>", false},
        {"http://x.org/a b", "http://x.org/a b", false},
        {"C:\\my papers\\", "file://C:\\my papers\\", false},
        {"/home/u/my papers/", "file:///home/u/my papers/", false},
        {"D:\\exam 1\\p1.stp", "file:///p/Template/answer.htm", false},
        {"ovx://open paper", "", false},
    };
    for (const auto& row : rows) {
        const TNormalisedEntry entry = NormaliseAddressEntry(row.typed, tpl, &search);
        EXPECT_EQ(entry.Address, row.address) << row.typed;
        EXPECT_EQ(entry.Search, row.search) << row.typed;
    }
    // A template without the placeholder gets the terms at its end.
    EXPECT_EQ(SearchURLFor("https://s.test/?q=", "a b"), "https://s.test/?q=a%20b");
}

TEST(SearchRules, SearchesOpenOnChromiumWithoutTouchingTheEngineMemory) {
    test::TTempDir dir;
    TProfileFile ini(dir / "Config.ini");
    TEngineMemory memory(ini);
    const TSearchSettings search = Settings();

    // From a compatibility page: a new Chromium tab, the page stays.
    TEnterDecision d = DecideEnter("quadratic formula", ktIE, memory, "", &search);
    EXPECT_EQ(d.Action, TEnterDecision::OpenInNewTab);
    EXPECT_EQ(d.Kernel, ktWebKit);
    EXPECT_TRUE(d.Search);
    // From a Chromium page: loaded in place.
    d = DecideEnter("quadratic formula", ktWebKit, memory, "", &search);
    EXPECT_EQ(d.Action, TEnterDecision::LoadInActivePage);
    EXPECT_EQ(d.Address, "https://search.test/?q=quadratic%20formula&ie=utf-8");
    EXPECT_FALSE(ini.ValueExists("URL", "search.test"));
    // The suggestions' search line searches even for what looks like an address.
    TSearchSettings chosen = search;
    chosen.ForceSearch = true;
    d = DecideEnter("www.a.com", ktWebKit, memory, "", &chosen);
    EXPECT_TRUE(d.Search);
    EXPECT_EQ(d.Address, "https://search.test/?q=www.a.com&ie=utf-8");
    // A resolved single word is an address and follows the engine memory like any other.
    d = DecideEnter("intranet", ktWebKit, memory, "", &search);
    EXPECT_FALSE(d.Search);
    EXPECT_EQ(d.Action, TEnterDecision::OpenInNewTab);
    EXPECT_EQ(d.Kernel, ktIE);
}

TEST(SearchRules, LocalhostResolvesWithinTheWait) {
    // Answered from the hosts file: no name server is asked.
    EXPECT_TRUE(HostResolves("localhost", std::chrono::milliseconds(2000)));
}
