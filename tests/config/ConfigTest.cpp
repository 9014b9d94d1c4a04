/*
 * Pins how settings are read from and written to Config.ini and Config.XML, using real files in
 * temporary folders. Bad values go two ways, and the tests fix which one applies: some fall back
 * to a default, others throw TConfigError. What the writers produce is checked by loading it again
 * and, where the exact form matters, by searching the raw file text.
 */
#include "common/TempDir.h"
#include "config/AppConfig.h"
#include "config/ConfigError.h"
#include "config/ConfigXml.h"
#include "config/TextRules.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace ovx;

TEST(Config, TextToBoolean) {
    // Numbers count by value and not by spelling, so "0.0" is false while "2" and "-1" are true.
    const std::pair<const char*, bool> rows[] = {{"0", false}, {"False", false}, {"FALSE", false},
                                                 {"1", true},  {"true", true},   {"2", true},
                                                 {"-1", true}, {"0.0", false}};
    for (auto [text, value] : rows)
        EXPECT_EQ(TextToBool(text), value) << text;
    // Nothing is trimmed or guessed: even "1 " with its trailing space throws.
    for (const char* bad : {"", "yes", "on", "1 ", "x1"})
        EXPECT_THROW(TextToBool(bad), TConfigError) << bad;
}

TEST(Config, DefaultsOfAMissingFile) {
    test::TTempDir dir;
    TDeployment deployment;
    deployment.ServerHost = "srv.test";
    const TAppConfig c = TConfigIni(dir / "Config.ini", deployment).Load();
    EXPECT_FALSE(c.NoImage);
    EXPECT_TRUE(c.GoToNewPage);
    EXPECT_TRUE(c.DirCloseForm);
    EXPECT_FALSE(c.AutoLogin);
    EXPECT_TRUE(c.ShowFav);
    EXPECT_EQ(c.FormHeight, 600);
    EXPECT_EQ(c.FormWidth, 900);
    // With no addresses in the file, the one deployment host serves as both the certificate and
    // the update address.
    EXPECT_EQ(c.CertIP, "srv.test");
    EXPECT_EQ(c.UpdateIP, "srv.test");
    EXPECT_EQ(c.CertPort, 9007);
    EXPECT_EQ(c.UpdatePort, 9002);
    EXPECT_EQ(c.Version, 0);
    EXPECT_EQ(c.AppName, "Test");
    EXPECT_FALSE(std::filesystem::exists(dir / "Config.ini")); // reading creates nothing
}

TEST(Config, KindsOfValues) {
    test::TTempDir dir;
    dir.Write("Config.ini",
              "[Setting]\r\nNoImage=True\r\nNoScript=7\r\nGoToNewPage=0\r\nDirCloseForm=abc\r\n"
              "AutoLogin=0x1\r\nShowFav=0\r\nFormTop=0x20\r\nFormLeft=-5\r\nFormHeight=tall\r\n"
              "[Config]\r\nCertIP=10.0.0.1\r\nCertPort=9x\r\n"
              "[UpdateConfig]\r\nPort=0x10000\r\nVersion=12\r\nAppName=Orbivex\r\n");
    const TAppConfig c = TConfigIni(dir / "Config.ini").Load();
    EXPECT_TRUE(c.NoImage);
    EXPECT_TRUE(c.NoScript);
    EXPECT_FALSE(c.GoToNewPage);
    EXPECT_TRUE(c.DirCloseForm); // a number flag that is no number takes its default
    EXPECT_TRUE(c.AutoLogin);
    EXPECT_FALSE(c.ShowFav);
    // Numbers may be written in hex: 0x20 is 2 * 16 = 32.
    EXPECT_EQ(c.FormTop, 32);
    EXPECT_EQ(c.FormLeft, -5);
    EXPECT_EQ(c.FormHeight, 600);
    EXPECT_EQ(c.CertIP, "10.0.0.1");
    // "9x" is rejected as a whole and gives the default port; its leading 9 is not used.
    EXPECT_EQ(c.CertPort, 9007);
    EXPECT_EQ(c.UpdatePort, 0); // 16-bit: 0x10000 wraps
    EXPECT_EQ(c.Version, 12);
    EXPECT_EQ(c.AppName, "Orbivex");

    // NoVideo is a text flag, so nonsense throws here, while the number flag DirCloseForm=abc
    // above quietly took its default.
    dir.Write("Config.ini", "[Setting]\r\nNoVideo=maybe\r\n");
    EXPECT_THROW(TConfigIni(dir / "Config.ini").Load(), TConfigError);
}

TEST(Config, WritersAndOwnerOnlyCredentials) {
    test::TTempDir dir;
    TConfigIni ini(dir / "Config.ini");
    ASSERT_TRUE(ini.WriteFlag("ShowFav", false));
    ASSERT_TRUE(ini.WriteGeometry(10, 20, 700, 1024));
    const auto perms = [&] {
        return std::filesystem::status(dir / "Config.ini").permissions() &
               std::filesystem::perms::all;
    };
    // Before a login is stored the file has ordinary permissions. This expects a umask that leaves
    // others the read bit, such as 022.
    EXPECT_NE(perms() & std::filesystem::perms::others_read, std::filesystem::perms::none);
    ASSERT_TRUE(ini.WriteDefaultUser("c2NyYW1ibGVk"));
    // Written after the credentials on purpose of order: a later, unrelated write must not widen
    // the owner-only mode again.
    ASSERT_TRUE(ini.WriteVersion(6));
    EXPECT_EQ(perms(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const TAppConfig c = TConfigIni(dir / "Config.ini").Load();
    EXPECT_FALSE(c.ShowFav);
    EXPECT_EQ(c.FormTop, 10);
    EXPECT_EQ(c.FormLeft, 20);
    EXPECT_EQ(c.FormHeight, 700);
    EXPECT_EQ(c.FormWidth, 1024);
    EXPECT_EQ(c.Version, 6);
    EXPECT_NE(dir.Read("Config.ini").find("ShowFav=0\r\n"), std::string::npos);
}

TEST(ConfigXml, ColourText) {
    // The low byte is red, so 0x0000FF is clRed. A high byte of 0xFF marks a system colour, as in
    // 0xFF00000F for clBtnFace. Values without a name become "$" and eight hex digits, which is
    // how -1 turns into $FFFFFFFF.
    const std::pair<int32_t, const char*> rows[] = {{0, "clBlack"},
                                                    {0x00FFFFFF, "clWhite"},
                                                    {-1, "$FFFFFFFF"},
                                                    {int32_t(0xFF00000F), "clBtnFace"},
                                                    {int32_t(0xFF000005), "clWindow"},
                                                    {0x00E49C01, "$00E49C01"},
                                                    {0x0000FF, "clRed"},
                                                    {0x1FFFFFFF, "clNone"}};
    for (auto [value, text] : rows) {
        EXPECT_EQ(ColorToString(value), text);
        EXPECT_EQ(StringToColor(text), value) << text;
    }
    // Names match in any case, and plain decimal numbers are accepted next to names and hex.
    EXPECT_EQ(StringToColor("CLWHITE"), 0x00FFFFFF);
    EXPECT_EQ(StringToColor("255"), 255);
    EXPECT_EQ(StringToColor("-1"), -1);
    EXPECT_THROW(StringToColor("blue-ish"), TConfigError);
}

TEST(ConfigXml, LoadCopiesFromProgramFolderAndSaveRoundTrips) {
    test::TTempDir program, work;
    program.Write("Config.XML",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><SkinName Value=\"Blue\"/>"
                  "<DefaultLanguage Value=\"English\"/><UIMainColor Value=\"clWhite\"/>"
                  "<AlphaBend Value=\"True\"/><AlphaBendValue Value=\"200\"/>"
                  "<DefaultSkinColor Value=\"False\"/></Config>");
    // The work folder is still empty, so the first Load has to fetch the file from the program
    // folder; from then on the work copy is the one read and saved.
    TConfigXml xml(program.Path(), work.Path());
    TLookSettings look = xml.Load();
    EXPECT_TRUE(std::filesystem::exists(work / "Config.XML"));
    EXPECT_EQ(look.SkinName, "Blue");
    EXPECT_EQ(look.DefaultLanguage, "English");
    EXPECT_EQ(look.UIMainColor, 0x00FFFFFF);
    EXPECT_TRUE(look.AlphaBend);
    EXPECT_EQ(look.AlphaBendValue, 200);

    look.UIMainColor = -1;
    // A name outside ASCII shows that the encoding survives saving and loading.
    look.SkinName = "雪花";
    ASSERT_TRUE(xml.Save(look));
    const std::string saved = work.Read("Config.XML");
    EXPECT_NE(saved.find("$FFFFFFFF"), std::string::npos);
    // Flags are saved here as the words True and False, unlike the 0 and 1 of Config.ini.
    EXPECT_NE(saved.find("<DefaultSkinColor Value=\"False\""), std::string::npos);
    const TLookSettings again = xml.Load();
    EXPECT_EQ(again.UIMainColor, -1);
    EXPECT_EQ(again.SkinName, "雪花");
    // The program folder's copy is never replaced.
    EXPECT_NE(program.Read("Config.XML").find("Blue"), std::string::npos);

    // A damaged work copy throws even though the program folder still holds a good file; the copy
    // is made only when the work file is absent.
    work.Write("Config.XML", "<Config><SkinName Value=");
    EXPECT_THROW(xml.Load(), TConfigError);
    // Well-formed XML is not enough: a flag value that is no boolean throws as well.
    work.Write("Config.XML", "<Config><AlphaBend Value=\"sometimes\"/></Config>");
    EXPECT_THROW(xml.Load(), TConfigError);

    // A folder that cannot be written: saving reports failure.
    TConfigXml nowhere(program.Path(), work / "missing/folder");
    // The missing folder makes Save return false; it does not throw.
    EXPECT_FALSE(nowhere.Save(look));
}
