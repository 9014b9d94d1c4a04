// Feature-control values, the default browser in a private desktop tree and the options the
// options dialog reads and writes.
#include "PrivateDesktop.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "winintegration/DefaultBrowser.h"
#include "winintegration/FeatureControl.h"
#include "winintegration/InternetOptions.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace ovx;

namespace {

// The branch for 32-bit programs on a 64-bit system. Both prefixes end in a backslash, so a
// feature name can be appended directly.
const std::string kWow =
    "SOFTWARE\\Wow6432Node\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\";
const std::string kPlain = "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\";

// The desktop tools end their answer with a newline, which would spoil a comparison with a plain
// entry name.
std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

} // namespace

// The private desktop is declared first in these tests: its environment is in place before a
// TRegistry is built and is restored after that registry is gone.
TEST(FeatureControl, WritesOnlyIntoExistingKeysAndNeverChangesAValue) {
    test::TPrivateDesktop desktop;
    TRegistry hklm(THive::HKLM);
    // Neither branch exists: nothing is written, nothing created.
    EXPECT_TRUE(WriteStartupFeatureControls(hklm));
    EXPECT_FALSE(hklm.KeyExists(kPlain + "FEATURE_BROWSER_EMULATION"));

    // Only the plain branch (a 32-bit system): the values go there.
    ASSERT_TRUE(hklm.WriteString(kPlain + "FEATURE_BROWSER_EMULATION", "other.exe", "x"));
    // A value under another program's name brings the key into being while leaving Orbivex.exe
    // without a value, which is the state the start-up write looks for.
    ASSERT_TRUE(hklm.WriteString(kPlain + "FEATURE_SCRIPTURL_MITIGATION", "other.exe", "x"));
    EXPECT_TRUE(WriteStartupFeatureControls(hklm));
    // The values written at start-up, before an engine mode is chosen by name.
    EXPECT_EQ(hklm.ReadDword(kPlain + "FEATURE_BROWSER_EMULATION", "Orbivex.exe"), 8888u);
    EXPECT_EQ(hklm.ReadDword(kPlain + "FEATURE_SCRIPTURL_MITIGATION", "Orbivex.exe"), 1u);

    // An existing value keeps its number; with both branches the 64-bit one comes first.
    ASSERT_TRUE(hklm.WriteDword(kPlain + "FEATURE_BROWSER_EMULATION", "Orbivex.exe", 7000));
    ASSERT_TRUE(hklm.WriteString(kWow + "FEATURE_BROWSER_EMULATION", "other.exe", "x"));
    EXPECT_TRUE(WriteFeatureControl(hklm, "FEATURE_BROWSER_EMULATION", "IE9"));
    // The 64-bit branch now exists but holds no value for Orbivex.exe, so the 9999 of "IE9" goes
    // there. The 7000 in the plain branch is left alone.
    EXPECT_EQ(hklm.ReadDword(kWow + "FEATURE_BROWSER_EMULATION", "Orbivex.exe"), 9999u);
    EXPECT_EQ(hklm.ReadDword(kPlain + "FEATURE_BROWSER_EMULATION", "Orbivex.exe"), 7000u);
    // 0 is a real value here, to be told apart from the empty result that the unknown mode "IE10"
    // gives on the next line.
    EXPECT_EQ(FeatureControlValue("FEATURE_SCRIPTURL_MITIGATION", "IE9"), 0u);
    EXPECT_FALSE(FeatureControlValue("FEATURE_BROWSER_EMULATION", "IE10"));
}

// Walks through a whole cycle with the real xdg tools: another browser is the default, this
// program takes over, takes over again and then hands back. The registry and the desktop's answers
// are checked after the steps.
TEST(DefaultBrowser, TakenOverAndHandedBackInAPrivateDesktop) {
    test::TPrivateDesktop desktop;
    // xdg-settings only accepts an entry whose program exists.
    const std::string firefly = desktop.Dir().Write("bin/firefly", "#!/bin/sh\n");
    std::filesystem::permissions(firefly, std::filesystem::perms::owner_all);
    // This folder is reached through XDG_DATA_DIRS, so Firefly appears as a browser installed for
    // the whole system.
    desktop.Dir().Write("system/applications/firefly.desktop",
                        "[Desktop Entry]\nType=Application\nName=Firefly\nExec=" + firefly +
                            " %U\nMimeType=text/html;x-scheme-handler/http;"
                            "x-scheme-handler/https;\n");
    // MakeDefault remembers the browser it replaces, so there has to be one before it is called.
    ASSERT_EQ(RunDesktopProgram({"xdg-settings", "set", "default-web-browser", "firefly.desktop"})
                  .ExitCode,
              0);
    TRegistry hkcr(THive::HKCR), hkcu(THive::HKCU);
    // "https\shell" does not exist: only the other two are registered.
    ASSERT_TRUE(hkcr.WriteString("htmlfile\\shell\\", "", "open"));
    ASSERT_TRUE(hkcr.WriteString("HTTP\\shell\\", "", "open"));
    // A blank in the path: xdg-settings refuses such an entry, xdg-mime takes it.
    const std::string program = "/opt/Orbivex dir/Orbivex";
    TDefaultBrowser browser(hkcr, hkcu, program);

    ASSERT_EQ(browser.MakeDefault(), TDefaultBrowserResult::Done);
    // Both tools are asked, since a program may look up the default browser through either.
    EXPECT_EQ(Trimmed(RunDesktopProgram({"xdg-settings", "get", "default-web-browser"}).Output),
              "Orbivex.desktop");
    for (const char* type : {"x-scheme-handler/http", "x-scheme-handler/https", "text/html"})
        EXPECT_EQ(Trimmed(RunDesktopProgram({"xdg-mime", "query", "default", type}).Output),
                  "Orbivex.desktop")
            << type;
    // Read back through the applications folders, so the quoting of the blank in Exec is tested in
    // both directions.
    EXPECT_EQ(DesktopEntryProgram("Orbivex.desktop", ApplicationDirs()), program)
        << "the entry's Exec starts this program, blank and all";
    // The shell key's unnamed value names the default verb: it changes from "open" to "Orbivex",
    // and the command is stored under that verb. The quotes keep the path with its blank one
    // argument.
    EXPECT_EQ(hkcr.ReadString("HTTP\\shell\\", ""), "Orbivex");
    EXPECT_EQ(hkcr.ReadString("htmlfile\\shell\\Orbivex\\command\\", ""),
              "\"" + program + "\" \"%1\"");
    // Taking over must not create a key that was missing.
    EXPECT_FALSE(hkcr.KeyExists("https\\shell\\"));
    // The remembered entry name is what HandBack later works from.
    EXPECT_EQ(hkcu.ReadString(kPreviousBrowserKey, kPreviousBrowserValue), "firefly.desktop");

    // Taking over twice must not make us our own predecessor.
    ASSERT_EQ(browser.MakeDefault(), TDefaultBrowserResult::Done);
    // At the second call the current default is already Orbivex.desktop; storing that would lose
    // Firefly and leave nothing to hand back to.
    EXPECT_EQ(hkcu.ReadString(kPreviousBrowserKey, kPreviousBrowserValue), "firefly.desktop");

    ASSERT_EQ(browser.HandBack(), TDefaultBrowserResult::Done);
    EXPECT_EQ(Trimmed(RunDesktopProgram({"xdg-settings", "get", "default-web-browser"}).Output),
              "firefly.desktop");
    EXPECT_EQ(
        Trimmed(
            RunDesktopProgram({"xdg-mime", "query", "default", "x-scheme-handler/https"}).Output),
        "firefly.desktop");
    // Handing back sets the verb to "ie" and writes Firefly's program, taken from its desktop
    // entry, as the "open" command. Unlike taking over, it creates the https key that was absent
    // before.
    EXPECT_EQ(hkcr.ReadString("HTTP\\shell\\", ""), "ie");
    EXPECT_EQ(hkcr.ReadString("https\\shell\\open\\command\\", ""), "\"" + firefly + "\" \"%1\"");
}

TEST(DefaultBrowser, NothingToHandBackAndRefusedWrites) {
    test::TPrivateDesktop desktop;
    TRegistry hkcr(THive::HKCR), hkcu(THive::HKCU);
    TDefaultBrowser browser(hkcr, hkcu, "/opt/Orbivex/Orbivex");
    // No earlier browser remembered: "设置失败！" and nothing written.
    EXPECT_EQ(browser.HandBack(), TDefaultBrowserResult::NotFound);
    // This is where a successful hand-back would have put the command.
    EXPECT_FALSE(hkcr.KeyExists("http\\shell\\open\\command\\"));
    // A remembered name that tries to leave the applications folder is not followed.
    ASSERT_TRUE(hkcu.WriteString(kPreviousBrowserKey, kPreviousBrowserValue, "../../x.desktop"));
    // The result is the same as with no remembered browser, so the caller has one case to handle.
    EXPECT_EQ(browser.HandBack(), TDefaultBrowserResult::NotFound);

    // The desktop refuses (the helper fails): the administrator message, keys stay written.
    ASSERT_TRUE(hkcr.WriteString("HTTP\\shell\\", "", "open"));
    // The fourth argument replaces the function that runs the desktop tools; this one reports exit
    // code 1 and no output for whatever it is asked to run.
    TDefaultBrowser refused(hkcr, hkcu, "/opt/Orbivex/Orbivex",
                            [](const std::vector<std::string>&) {
                                return TRunResult{1, ""};
                            });
    EXPECT_EQ(refused.MakeDefault(), TDefaultBrowserResult::DesktopError);
    // The registry is written although the desktop step failed, and it is not rolled back.
    EXPECT_EQ(hkcr.ReadString("HTTP\\shell\\", ""), "Orbivex");
}

TEST(InternetOptions, ReadAndWrittenWhereTheProgramLooks) {
    test::TPrivateDesktop desktop;
    TProfileFile ini(desktop.Dir() / "Config.ini");
    ini.WriteString("Setting", "NoImage", "1");
    ini.WriteString("Setting", "NoScript", "bogus");
    ini.WriteString("URL", "a.example", "Webkit");
    ini.WriteString("URL", "b.example", "IE");
    TRegistry hkcu(THive::HKCU);
    hkcu.WriteString(kStartPageKey, "Start Page", "http://start.example/");

    const TInternetOptions before = TInternetOptions::Load(ini, hkcu);
    EXPECT_EQ(before.StartPage, "http://start.example/");
    EXPECT_TRUE(before.Filters[0]);
    EXPECT_FALSE(before.Filters[4]) << "a flag that is no Boolean reads as off";
    EXPECT_TRUE(before.AutoDown);
    EXPECT_FALSE(before.SingleProcessor) << "pages are not crowded onto one processor unless asked";
    EXPECT_FALSE(before.ReopenPages) << "the previous pages open again only when asked for";
    ASSERT_EQ(before.EngineMemory.size(), 2u);

    TInternetOptions after = before;
    after.StartPage = "http://new.example/";
    after.Filters[0] = false;
    after.AutoDown = false;
    after.DefaultEngine = "Webkit";
    after.RemoteDebugging = true;
    after.ReopenPages = true;
    after.FormulaDelimiters = 1;
    after.EngineMemory.erase(after.EngineMemory.begin()); // forget a.example
    ASSERT_TRUE(after.Save(before, ini, hkcu));

    EXPECT_EQ(hkcu.ReadString(kStartPageKey, "Start Page"), "http://new.example/");
    EXPECT_EQ(ini.ReadString("Setting", "NoImage", ""), "0");
    EXPECT_EQ(ini.ReadString("Setting", "NoScript", ""), "bogus") << "unchanged values stay";
    EXPECT_EQ(ini.ReadString("Setting", "AutoDown", ""), "0");
    EXPECT_EQ(ini.ReadString("Setting", "DefaultEngine", ""), "Webkit");
    EXPECT_EQ(ini.ReadString("Setting", "RemoteDebugging", ""), "1");
    EXPECT_EQ(ini.ReadString("URL", "a.example", "gone"), "gone");
    EXPECT_EQ(ini.ReadString("URL", "b.example", ""), "IE");
    EXPECT_EQ(TInternetOptions::Load(ini, hkcu).DefaultEngine, "Webkit");
    EXPECT_TRUE(TInternetOptions::Load(ini, hkcu).ReopenPages);
    EXPECT_EQ(TInternetOptions::Load(ini, hkcu).FormulaDelimiters, 1);
    EXPECT_FALSE(TInternetOptions::Load(ini, hkcu).FormulaAsMathML);
    ini.WriteString("Setting", "FormulaDelimiters", "7");
    EXPECT_EQ(TInternetOptions::Load(ini, hkcu).FormulaDelimiters, 2) << "kept in its range";
}
