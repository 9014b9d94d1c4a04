// Rules of the page engine that need no page: zoom tables, script texts, options.
#include "common/TempDir.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/compat/IECompatScript.h"
#include "pageengine/downloads/DownloadAsk.h"
#include "pageengine/engine/BrowserOptions.h"
#include "pageengine/engine/ZoomTable.h"
#include "pageengine/events/DialogFlood.h"
#include "pageengine/events/UserActivation.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace ovx {
namespace {

// Feeds plain values to functions and small state holders and compares what comes back, without
// starting a browser. Most tests walk a table of rows and print the row's input on failure, so a
// new case is usually just a new row. Time is passed in as 32-bit millisecond ticks instead of
// being read from a clock, which lets expiry and counter wrap be tested without waiting. The tests
// share no state; one of them needs a real folder on disk and makes a temporary one.
TEST(ZoomTable, TextsAndFactorsOfLevels) {
    struct Row {
        double Level;
        const char* Text;
        double Factor;
    } rows[] = {{-6, "25%", 0.25}, {-4, "50%", 0.5}, {-1, "90%", 0.9}, {0, "100%", 1.0},
                {2, "125%", 1.25}, {3, "150%", 1.5}, {5, "200%", 2.0}, {8, "400%", 4.0},
                {9, "500%", 5.0},  {2.5, "2.5", 0},  {-7, "-7", 0},    {10, "10", 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(ZoomTextForLevel(r.Level), r.Text) << r.Level;
        // A Factor of 0 marks a level that is off the table: its text is the bare number and its
        // factor is not compared here.
        if (r.Factor > 0) {
            EXPECT_DOUBLE_EQ(ZoomFactorForLevel(r.Level), r.Factor) << r.Level;
        }
    }
    // Levels off the table keep Chromium's own scale.
    EXPECT_NEAR(ZoomFactorForLevel(2.5), 1.5774, 1e-3);
}

// Nothing is trimmed or parsed: "150" and " 150%" miss, and every miss gives 0, the same level as
// "100%".
TEST(ZoomTable, StartLevelFromTextIsExactMatch) {
    struct Row {
        const char* Text;
        int Level;
    } rows[] = {{"100%", 0}, {"400%", 8}, {"200%", 5}, {"150%", 3},  {"125%", 2}, {"75%", -2},
                {"50%", -4}, {"110%", 0}, {"150", 0},  {" 150%", 0}, {"", 0}};
    for (const Row& r : rows)
        EXPECT_EQ(ZoomLevelFromText(r.Text), r.Level) << r.Text;
}

// Steps follow the menu's codes, not neighbouring numbers: up runs 0, 2, 3, 5, 8 and then back to
// 0, down runs 0, -2, -4 and back to 0. A code that is not on this path, such as 7 or 1, also goes
// to 0.
TEST(ZoomTable, MenuStepsAndCaptions) {
    struct Row {
        int Code;
        bool Up;
        int Expected;
    } rows[] = {{0, true, 2}, {2, true, 3},   {3, true, 5},    {5, true, 8},
                {8, true, 0}, {0, false, -2}, {-2, false, -4}, {-4, false, 0},
                {7, true, 0}, {1, false, 0},  {10, true, 0}};
    for (const Row& r : rows)
        EXPECT_EQ(ZoomStepCode(r.Code, r.Up), r.Expected) << r.Code;
    EXPECT_EQ(ZoomCaptionForCode(3), "150%");
    EXPECT_EQ(ZoomCaptionForCode(-4), "50%");
    EXPECT_EQ(ZoomCaptionForCode(1), "");
    // Has to be an ASSERT, since front() on an empty list is undefined. Seven is the number of
    // codes on the step path, -4 to 8.
    ASSERT_EQ(ZoomMenuItems().size(), 7u);
    EXPECT_STREQ(ZoomMenuItems().front().Name, "mi400");
}

// Any about: address counts as a command except the ones a browser opens itself: blank, blank with
// a fragment, and srcdoc. The scheme's case is ignored, and "about:blankish" shows that blank is
// not matched as a mere prefix.
TEST(IECompatScript, CommandAddresses) {
    struct Row {
        const char* Address;
        bool Command;
    } rows[] = {
        {"about:LX_OpenMath", true},  {"about:documentComplete_12", true}, {"ABOUT:Complete", true},
        {"about:blank", false},       {"about:blank#blocked", false},      {"about:srcdoc", false},
        {"about:blankish", true},     {"http://about:x", false},           {"about:", true},
        {"javascript:about:x", false}};
    for (const Row& r : rows)
        EXPECT_EQ(IsAboutCommandAddress(r.Address), r.Command) << r.Address;

    EXPECT_EQ(AboutAddressFromCommandUrl("ovx-about:LX_OpenMath"), "about:LX_OpenMath");
    // %20 and %2F are decoded, while the lone % at the end has no digits after it and stays as it
    // is.
    EXPECT_EQ(AboutAddressFromCommandUrl("ovx-about:a%20b%2Fc%"), "about:a b/c%");
    // The three escapes are the UTF-8 bytes of one character, so decoding works on bytes and not
    // on code points.
    EXPECT_EQ(AboutAddressFromCommandUrl("ovx-about:%E4%B8%AD"), "about:中");
    EXPECT_FALSE(AboutAddressFromCommandUrl("about:x").has_value());

    // Only the page's own token makes a command; the script carries exactly that token.
    const std::string token = NewCommandToken();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_NE(token, NewCommandToken());
    EXPECT_EQ(TrustedCommandFromUrl("ovx-about:" + token + ".LX_OpenMath", token),
              "about:LX_OpenMath");
    // In turn: no token, another page's token, the token behind the dot instead of before it, and
    // the right token under the wrong scheme.
    for (const std::string& url :
         {std::string("ovx-about:LX_OpenMath"), "ovx-about:" + NewCommandToken() + ".LX_OpenMath",
          "ovx-about:." + token, "about:" + token + ".x"})
        EXPECT_FALSE(TrustedCommandFromUrl(url, token).has_value()) << url;
    // An empty token must match nothing; otherwise an address that starts with a bare dot would
    // pass as a command.
    EXPECT_FALSE(TrustedCommandFromUrl("ovx-about:.LX_OpenMath", "").has_value());
    // Of the text appended to the token only a, e and 1 are hex digits, so just "ae1" survives and
    // the quote cannot close the script's string literal.
    const std::string script = IECompatInjectedScript(token + "'+alert(1)+'");
    EXPECT_NE(script.find("'" + token + "ae1'"), std::string::npos); // hex only
}

// The last extension decides, in any case, and trailing dots and spaces do not hide it: "x.sh. "
// is still a script. A bare "sh" has no extension.
TEST(DownloadAsk, RunnableFilesAreAlwaysAskedFor) {
    const struct {
        const char* name;
        bool runnable;
    } names[] = {{"evil.desktop", true},   {"run.SH", true},     {"app.AppImage", true},
                 {"setup.exe", true},      {"tool.jar", true},   {"x.sh. ", true},
                 {"paper.pdf", false},     {"notes.txt", false}, {"sh", false},
                 {"archive.tar.gz", false}};
    for (const auto& n : names)
        EXPECT_EQ(IsRunnableDownloadName(n.name), n.runnable) << n.name;
}

// One action of the user allows one thing, for a short span; the address the program loaded
// for the user allows its own download only, until a document shows instead.
TEST(UserActivation, OneActionAllowsOneThingShortlyAfter) {
    constexpr uint32_t span = TUserActivation::kSpanMs;
    TUserActivation a;
    EXPECT_FALSE(a.Consume(1000)) << "nothing done by the user";
    a.Activate(1000);
    // The span's end is inclusive: exactly kSpanMs later still counts, and one tick more, as in
    // the case from 2000, does not.
    EXPECT_TRUE(a.Consume(1000 + span)) << "within the span";
    EXPECT_FALSE(a.Consume(1000 + span)) << "used up";
    a.Activate(2000);
    EXPECT_FALSE(a.Consume(2001 + span)) << "too late";
    // From 0xFFFFFF00 to 0x100 is 0x200, or 512 ms, in unsigned arithmetic; comparing the ticks
    // directly would put the press in the future.
    a.Activate(0xFFFFFF00u);
    EXPECT_TRUE(a.Consume(0x100)) << "across the tick counter's wrap";

    // The last press is used up by now, so only the loaded address can allow anything. A request
    // for another address is refused without spending that permission.
    a.Load("http://a.test/f.pdf");
    EXPECT_FALSE(a.Consume(5000, "http://a.test/other.pdf"));
    EXPECT_TRUE(a.Consume(5000, "http://a.test/f.pdf"));
    EXPECT_FALSE(a.Consume(5000, "http://a.test/f.pdf")) << "used up";
    a.Load("http://a.test/page.html");
    a.DocumentShown();
    EXPECT_FALSE(a.Consume(5000, "http://a.test/page.html")) << "the page's own later download";
}

// The offer to stop a page's windows comes for a window right after the last one closed,
// unless the user pressed on the page in between (the press may be used up already).
TEST(DialogFlood, TheUsersPressBetweenTwoWindowsIsNoFlood) {
    // Each row gives the ticks of one window's close, of an optional press and of the next window.
    const struct {
        const char* Name;
        uint32_t Closed, Press, Now; // Press 0: none
        bool Offer;
    } rows[] = {
        {"second window at once", 1000, 0, 1500, true},
        {"long after", 1000, 0, 4100, false},
        {"a press after the close", 1000, 2000, 3000, false},
        {"a press before the close", 1000, 900, 1500, true},
        {"across the counter's wrap", 0xFFFFFF00u, 0x10, 0x100, false},
        {"press before the close, across the wrap", 0x10, 0xFFFFFF00u, 0x100, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        // Declared before flood, which follows it, and so destroyed after it.
        TUserActivation user;
        TDialogFlood flood;
        flood.FollowUser(user);
        EXPECT_FALSE(flood.OfferStop(r.Closed)) << "the first window";
        // The unsigned difference tells the order even across the wrap: 900 - 1000 becomes a huge
        // number, so that press came before the close, while 0x10 - 0xFFFFFF00 is 272, so that one
        // came after. The calls are then made in the order of the events.
        if (r.Press != 0 && r.Press - r.Closed > 0x80000000u) user.Activate(r.Press);
        flood.Closed(r.Closed, false);
        if (r.Press != 0 && r.Press - r.Closed < 0x80000000u) {
            user.Activate(r.Press);
            // Spends the press at once, to show that a used press still counts as the user acting
            // between two windows.
            user.Consume(r.Press);
        }
        EXPECT_EQ(flood.OfferStop(r.Now), r.Offer);
        // A new document keeps following the page's user.
        flood.Reset();
        // After Reset a close and a window 10 ms later bring the offer back, and a press at 20 ms
        // must remove it at 30 ms. That fails if Reset drops the link to user.
        flood.Closed(r.Now, false);
        EXPECT_TRUE(flood.OfferStop(r.Now + 10));
        user.Activate(r.Now + 20);
        EXPECT_FALSE(flood.OfferStop(r.Now + 30));
    }
}

TEST(IECompatScript, ReportsAreParsedStrictly) {
    auto r = ParseIEScriptReport(
        "\x01ovx\x01{\"k\":\"status\",\"v\":\"a\\\"b\\\\c\\u4e2d\\ud83d\\ude00\",\"top\":true}");
    // An ASSERT, because the lines below dereference r.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->Kind, "status");
    EXPECT_EQ(r->Value, "a\"b\\c中😀");
    EXPECT_TRUE(r->TopLevel);
    r = ParseIEScriptReport("\x01ovx\x01{\"k\":\"dc\",\"v\":\"http://x/\",\"top\":false}");
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->TopLevel);
    for (const char* bad : {"{\"k\":\"dc\",\"v\":\"x\",\"top\":false}", // no marker
                            "\x01ovx\x01{\"k\":\"dc\",\"v\":\"x\"}",
                            "\x01ovx\x01{\"k\":\"dc\",\"v\":\"x,\"top\":true}",
                            "\x01ovx\x01{\"k\":\"dc\",\"v\":\"\\u12\",\"top\":true}",
                            "\x01ovx\x01{\"k\":\"dc\",\"v\":\"\\q\",\"top\":true}"})
        EXPECT_FALSE(ParseIEScriptReport(bad).has_value()) << bad;
}

TEST(IECompatScript, JsQuoteKeepsTextExact) {
    EXPECT_EQ(JsQuote("plain"), "\"plain\"");
    EXPECT_EQ(JsQuote("a\"b\\c\nd\r\te"), "\"a\\\"b\\\\c\\nd\\r\\te\"");
    // Escaping < keeps the text from ending a script element when the quoted string is placed
    // inside one.
    EXPECT_EQ(JsQuote("</script>"), "\"\\x3C/script>\"");
    EXPECT_EQ(JsQuote(std::string("\x01", 1)), "\"\\x01\"");
    // U+2028 and U+2029 counted as line ends inside JavaScript strings before ES2019, so they are
    // escaped while other non-ASCII text passes unchanged.
    EXPECT_EQ(JsQuote("x\u2028y\u2029"), "\"x\\u2028y\\u2029\"");
    EXPECT_EQ(JsQuote("中文"), "\"中文\"");
}

// The flags have mixed senses: the dcDownload bits permit and the dcDont bits forbid. With no
// filter set the result is therefore not 0 but the three permitting bits, and NoImage or NoBgsound
// each takes one of them away.
TEST(IECompatDownloadControl, BuiltFromTheSixFilters) {
    EXPECT_EQ(DownloadControlFromFilters({}),
              unsigned(dcDownloadImages | dcDownloadVideos | dcDownloadBGSounds));
    TContentFilters all{true, true, true, true, true, true};
    EXPECT_EQ(DownloadControlFromFilters(all),
              unsigned(dcDontExecuteJava | dcDontExecuteScripts | dcDontDownloadActiveX |
                       dcDontExecuteActiveX));
    TContentFilters images;
    images.NoImage = true;
    EXPECT_EQ(DownloadControlFromFilters(images), unsigned(dcDownloadVideos | dcDownloadBGSounds));
    TContentFilters sound;
    sound.NoBgsound = true;
    EXPECT_EQ(DownloadControlFromFilters(sound), unsigned(dcDownloadImages | dcDownloadVideos));
}

// The getter's result ends in exactly one slash, whether or not the path was set with one.
TEST(BrowserOptions, DownLoadPathRule) {
    namespace fs = std::filesystem;
    const test::TTempDir temp;
    const fs::path dir = temp.Path();
    TDcefBrowserOptions o("/opt/orbivex");
    EXPECT_EQ(o.DefaultDownLoadPath, "/opt/orbivex/Download/");
    EXPECT_EQ(o.DownLoadPath(), o.DefaultDownLoadPath);
    o.SetDownLoadPath(dir.string());
    EXPECT_EQ(o.DownLoadPath(), dir.string() + "/");
    o.SetDownLoadPath(dir.string() + "/");
    EXPECT_EQ(o.DownLoadPath(), dir.string() + "/");
    // A folder that does not exist gives the default path, not the last good one set above. The
    // default itself is returned without having to exist.
    o.SetDownLoadPath((dir / "missing").string());
    EXPECT_EQ(o.DownLoadPath(), "/opt/orbivex/Download/");
}

} // namespace
} // namespace ovx
