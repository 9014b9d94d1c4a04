/*
 * Pins down how typed text becomes a page to load: it is normalised, then given an engine by the
 * host remembered in the URL section of an ini file, where a host without an entry counts as IE
 * here. DecideEnter joins these steps and may itself write the ini file, so the engine memory test
 * is one long sequence whose steps build on each other. The other tests cover the start page read
 * from the registry store and the checks that recognise maker pages by host and template pages by
 * folder.
 */
#include "shell/core/NavigationRules.h"
#include "common/TempDir.h"
#include "config/ConfigError.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ovx;

TEST(NavigationRules, HostOfAnAddress) {
    const std::pair<const char*, const char*> rows[] = {
        {"http://www.a.com/x/y.htm", "www.a.com"},
        {"http://user@www.a.com:8080/x", "user@www.a.com:8080"},
        {"https://www.a.com", "www.a.com"},
        {"about:blank", "about:blank"},
        {"C:\\papers\\a.stp", "C:\\papers\\a.stp"},
        {"file:///C:/x/y", ""},
    };
    for (auto [url, host] : rows)
        EXPECT_EQ(GetRealURL(url), host) << url;
}

TEST(NavigationRules, EnterNormalisation) {
    const std::string tpl = "file:///opt/Orbivex/Template/";
    test::TTempDir dir;
    dir.Write("a.html", "<p>a</p>");
    std::filesystem::create_directory(dir / "sub");
    const std::string file = dir / "a.html", folder = dir / "sub", missing = dir / "gone";
    // The rows below hold raw pointers into these strings, so the strings must stay alive and
    // unchanged while the table is in use.
    const std::string fileURL = "file://" + file, folderURL = "file://" + folder + "/",
                      missingURL = "file://" + missing;
    struct Row {
        const char* typed;
        const char* address; // empty: nothing opens
        const char* pending; // nullptr: none
    } rows[] = {
        {"  www.a.com  ", "http://www.a.com", nullptr},
        {"LOCALHOST", "http://LOCALHOST", nullptr},
        {"intranet", "intranet", nullptr},
        {"HTTPS://x.org/a", "HTTPS://x.org/a", nullptr},
        {"ftp://x.org", "ftp://x.org", nullptr},
        {"res://Glyphon.dll/a.htm", "res://Glyphon.dll/a.htm", nullptr},
        {"C:\\papers\\", "file://C:\\papers\\", nullptr},
        {"C:\\papers\\x", "file://C:\\papers\\x/", nullptr},
        {"/home/u/papers/", "file:///home/u/papers/", nullptr},
        // A Linux path gets the folder's "/" only when it names an existing folder.
        {file.c_str(), fileURL.c_str(), nullptr},
        {folder.c_str(), folderURL.c_str(), nullptr},
        {missing.c_str(), missingURL.c_str(), nullptr},
        {"D:\\exam\\p1.STP", "file:///opt/Orbivex/Template/answer.htm", "D:\\exam\\p1.STP"},
        {"ovx://open", "", nullptr},
        {"OVX://x.stp", "", nullptr},
        {"   ", "", nullptr},
        {"a:b", "file://a:b/", nullptr},
    };
    for (const Row& row : rows) {
        // Called without search settings, so a lone word such as "intranet" comes back unchanged
        // instead of being looked up as a host or searched for.
        const TNormalisedEntry entry = NormaliseAddressEntry(row.typed, tpl);
        EXPECT_EQ(entry.Address, row.address) << row.typed;
        EXPECT_EQ(entry.PendingAnswer.has_value(), row.pending != nullptr) << row.typed;
        // Keeps an empty optional from being dereferenced. The check above has already reported
        // the mismatch, and the loop goes on to the next row.
        if (row.pending && entry.PendingAnswer) {
            EXPECT_EQ(*entry.PendingAnswer, row.pending);
        }
    }
}

TEST(NavigationRules, EngineMemoryAndEnterDecisions) {
    test::TTempDir dir;
    TProfileFile ini(dir / "Config.ini");
    // The memory works through ini, so checks on ini show what a decision stored, and values
    // written to ini directly are seen by the next lookup.
    TEngineMemory memory(ini);
    const std::string tpl = "file:///p/Template/";

    // A host not in memory counts as IE: typed into a Chromium tab it opens a new IE tab.
    TEnterDecision d = DecideEnter("www.a.com/x", ktWebKit, memory, tpl);
    EXPECT_EQ(d.Action, TEnterDecision::OpenInNewTab);
    EXPECT_EQ(d.Kernel, ktIE);
    EXPECT_FALSE(ini.ValueExists("URL", "www.a.com"));

    // Typed into an IE tab it loads there and is remembered as IE.
    d = DecideEnter("www.a.com/x", ktIE, memory, tpl);
    EXPECT_EQ(d.Action, TEnterDecision::LoadInActivePage);
    EXPECT_EQ(ini.ReadString("URL", "www.a.com"), "IE");

    // After a switch to Chromium, the host opens in a new Chromium tab from an IE tab.
    memory.SaveLastURL("http://www.a.com/", ktWebKit);
    d = DecideEnter("http://WWW.A.COM/other", ktIE, memory, tpl);
    EXPECT_EQ(d.Action, TEnterDecision::OpenInNewTab);
    EXPECT_EQ(d.Kernel, ktWebKit);

    // A value in the wrong letter case counts as ktNone: load in the active tab, rewrite it.
    ini.WriteString("URL", "www.b.com", "webkit");
    // The two lookups differ on a value they can't match: GetKernelTypeByURL reports ktNone, while
    // EngineChoice settles on IE, an engine that can open the page.
    EXPECT_EQ(memory.GetKernelTypeByURL("http://www.b.com/"), ktNone);
    EXPECT_EQ(memory.EngineChoice("http://www.b.com/"), ktIE);
    d = DecideEnter("http://www.b.com/", ktIE, memory, tpl);
    EXPECT_EQ(d.Action, TEnterDecision::LoadInActivePage);
    EXPECT_EQ(ini.ReadString("URL", "www.b.com"), "IE");

    // A host with a port is a separate host.
    memory.SaveLastURL("http://www.c.com:8080/", ktWebKit);
    EXPECT_EQ(memory.GetKernelTypeByURL("http://www.c.com/"), ktIE);
    EXPECT_EQ(memory.GetKernelTypeByURL("http://www.c.com:8080/a"), ktWebKit);

    // A ".stp" drive path opens the answer page and remembers the file.
    d = DecideEnter("C:\\a\\p.stp", ktIE, memory, tpl);
    EXPECT_EQ(d.Action, TEnterDecision::LoadInActivePage);
    EXPECT_EQ(d.Address, "file:///p/Template/answer.htm");
    EXPECT_EQ(d.PendingAnswer, "C:\\a\\p.stp");
    EXPECT_FALSE(ini.ValueExists("URL", "")) << "local files have no host to remember";
    memory.SaveLastURL("file:///tmp/a.html", ktWebKit);
    EXPECT_FALSE(ini.ValueExists("URL", ""));
    EXPECT_EQ(memory.GetKernelTypeByURL("file:///tmp/a.html"), ktIE);

    EXPECT_EQ(DecideEnter("ovx://x", ktIE, memory, tpl).Action, TEnterDecision::Nothing);

    // Loading a host again on its remembered engine leaves the file as it is; a change of
    // engine writes it (a write replaces the file, so its inode changes).
    const auto inode = [&] {
        struct stat st {};
        stat((dir / "Config.ini").c_str(), &st);
        return st.st_ino;
    };
    // Taken after the earlier writes, so a different inode further down can only come from the
    // calls in between.
    const auto before = inode();
    d = DecideEnter("http://www.c.com:8080/b", ktWebKit, memory, tpl);
    EXPECT_EQ(d.Action, TEnterDecision::LoadInActivePage);
    EXPECT_EQ(inode(), before) << "an unchanged engine is not written again";
    memory.SaveLastURL("http://www.c.com:8080/", ktIE);
    EXPECT_NE(inode(), before);
    EXPECT_EQ(memory.GetKernelTypeByURL("http://www.c.com:8080/"), ktIE);
}

TEST(NavigationRules, MakersDomainsAndStartPage) {
    const std::vector<std::string> domains = {"orbivex.example", "vorix.example"};
    EXPECT_TRUE(IsLXURL("http://WWW.ORBIVEX.EXAMPLE/a", domains));
    EXPECT_FALSE(IsLXURL("http://x.org/", domains));

    test::TTempDir dir;
    // Set before the TRegistry is built, so the store is kept in this test's temporary folder.
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    TRegistry hkcu(THive::HKCU);
    const char* key = "Software\\Microsoft\\Internet Explorer\\Main\\";
    EXPECT_EQ(GetDefaultURL(hkcu), "");
    hkcu.WriteString(key, "Start Page", "http://127.0.0.1:1/start.htm");
    EXPECT_EQ(GetDefaultURL(hkcu), "http://127.0.0.1:1/start.htm");
    // The same value now holds a number instead of text. That raises TConfigError, whereas a value
    // that does not exist just gives an empty address.
    hkcu.WriteDword(key, "Start Page", 5);
    EXPECT_THROW(GetDefaultURL(hkcu), TConfigError);
    unsetenv("XDG_CONFIG_HOME");
}

// Only the parsed host of an http(s) address makes a maker page; every other part of the
// address is page-controlled text.
TEST(NavigationRules, MakerPagesAreKnownByTheirHostAlone) {
    // Entries may carry a leading dot or capitals, or be empty. ".Vorix.Example" still matches
    // Exam.VORIX.example, and the empty entry must match nothing, although a plain suffix
    // comparison would find it at the end of any host.
    const std::vector<std::string> domains = {"orbivex.example", ".Vorix.Example", ""};
    const struct {
        const char* url;
        bool maker;
    } rows[] = {
        {"http://orbivex.example/", true},
        {"https://www.orbivex.example:8443/a?b#c", true},
        {"HTTP://Exam.VORIX.example/x", true},
        {"http://orbivex.example./x", true},
        {"http://user:pw@papers.orbivex.example/", true},
        {"http://any.host/orbivex.example/x.html", false},
        {"http://x.org/?ref=vorix.example", false},
        {"http://x.org/#orbivex.example", false},
        {"http://orbivex.example@evil.test/", false},
        {"http://evil.test\\@orbivex.example/", false},
        {"http://evilorbivex.example/", false},
        {"http://orbivex.example.evil.test/", false},
        {"ftp://orbivex.example/", false},
        {"file:///home/u/orbivex.example/a.htm", false},
        {"about:blank#orbivex.example", false},
        {"http://orbivex%2eexample/", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IsLXURL(row.url, domains), row.maker) << row.url;
    // Unlike GetRealURL, WebHostOf drops user name and port. The colons inside the brackets belong
    // to the IPv6 address and must not be taken for the start of a port.
    EXPECT_EQ(WebHostOf("http://u@[::1]:80/x"), "[::1]");
}

TEST(NavigationRules, LocalPagesAreTrustedOnlyInsideTheTemplateFolder) {
    const std::string dir = "/opt/ovx/Template/";
    // The folder's closing slash is part of the comparison, which keeps TemplateX out, and the
    // bare folder name too. Steps upwards are refused both as ".." and as "%2e%2e", even though
    // such addresses begin with the folder's text.
    const struct {
        const char* url;
        bool trusted;
    } rows[] = {
        {"file:///opt/ovx/Template/answer.htm", true},
        {"file:///opt/ovx/Template/sub/a.htm?x#y", true},
        {"file://localhost/opt/ovx/Template/answer.htm", true},
        {"file:///opt/ovx/Template/../Config.ini", false},
        {"file:///opt/ovx/Template/%2e%2e/x.htm", false},
        {"file:///opt/ovx/Template", false},
        {"file:///opt/ovx/TemplateX/a.htm", false},
        {"file:///tmp/answer.htm", false},
        {"file://host/opt/ovx/Template/a.htm", false},
        {"http://127.0.0.1/opt/ovx/Template/a.htm", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IsTemplatePage(row.url, dir), row.trusted) << row.url;
    // Without a template folder no page qualifies. An empty prefix would otherwise match any path.
    EXPECT_FALSE(IsTemplatePage("file:///opt/ovx/Template/a.htm", ""));
}
