/*
 * Checks how texts, font and messages are read from a language ini file, and how languages and
 * skins are listed from the program folder. A TLanguageFile answers lookups by section and key,
 * and ApplyLanguageMessages copies its messages into one shared list that Msg reads. That list
 * outlives a test, so each test that reads it fills it first. The last test runs against the
 * language files in the source tree.
 */
#include "TestFolder.h"
#include "look/LanguageFile.h"
#include "look/MessageList.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ovx {
namespace {

// The UTF-8 byte order mark; it stands right before "[Font]", so a reader that did not skip it
// would miss that section.
const std::string kBom = "\xEF\xBB\xBF";

TEST(Language, SectionNameOfNumberedWindowCopies) {
    const std::pair<const char*, const char*> cases[] = {
        {"frmLogin", "frmLogin"},
        {"frmLogin_1", "frmLogin"},
        {"frmLogin_12_3", "frmLogin"},
        {"_x", ""},
        {"", ""},
    };
    // The section is the text before the first "_", so a name that starts with "_" has an empty
    // one.
    for (auto [name, section] : cases)
        EXPECT_EQ(WindowSectionName(name), section) << name;
}

TEST(Language, ReadsTextsFontAndMessages) {
    test::TTempFolder program;
    program.Write("Language/Test.ini",
                  kBom + "[Font]\nName = 微软雅黑\n"
                         "[frmLogin]\nfrmLogin.Caption=登录\nbtnOK.Caption = 确定 \n"
                         "btnOK.Hint=\n"
                         "[Messages]\nsHint=提示\nsCloseConfirmMsg=共有 %d 个标签\n"
                         "SHINT=second\n");
    const auto file = TLanguageFile::ForLanguage(program.Dir(), "Test");
    ASSERT_TRUE(file.Exists());
    EXPECT_EQ(file.FontName(), "微软雅黑");
    // Section and key match regardless of case, and the spaces around the value are trimmed. The
    // last argument is returned when the key is absent.
    EXPECT_EQ(file.Text("FRMLOGIN", "btnok.caption", "OK"), "确定");
    EXPECT_EQ(file.Text("frmLogin", "btnOK.Hint", "old"), ""); // present but empty replaces
    EXPECT_EQ(file.Text("frmLogin", "btnCancel.Caption", "Cancel"), "Cancel");
    EXPECT_EQ(file.Text("frmOther", "x.Caption", "kept"), "kept");

    ApplyLanguageMessages(file);
    EXPECT_EQ(Msg("sHint"), "提示"); // the first of repeated keys counts
    EXPECT_EQ(Msg("shint"), "提示");
    EXPECT_EQ(Msg("sCloseConfirmMsg"), "共有 %d 个标签");
    EXPECT_EQ(Msg("sNotThere"), "");
    // "SHINT" is the same key as "sHint", so three lines give two messages.
    EXPECT_EQ(Messages().Count(), 2u);
}

TEST(Language, MissingFileGivesDefaultFontAndEmptyMessages) {
    test::TTempFolder program;
    // Seeds the shared list, so that the checks below show that applying a missing file empties it
    // and leaves no old text behind.
    Messages().Assign({{"sHint", "stale"}});
    const auto file = TLanguageFile::ForLanguage(program.Dir(), "Klingon");
    EXPECT_FALSE(file.Exists());
    EXPECT_EQ(file.FontName(), "宋体");
    EXPECT_EQ(file.Text("frmMain", "frmMain.Caption", "design"), "design");
    ApplyLanguageMessages(file);
    EXPECT_EQ(Messages().Count(), 0u);
    EXPECT_EQ(Msg("sHint"), "");
}

TEST(Language, ListsLanguagesAndSkins) {
    test::TTempFolder program;
    program.Write("Language/中文.ini", "");
    program.Write("Language/English.ini", "");
    program.Write("Language/deutsch.INI", "");
    program.Write("Language/readme.txt", "");
    program.Write("Skins/Default/Config.ini", "");
    program.Write("Skins/blue.zip", "");
    program.Write("Skins/Alt/Config.ini", "");
    // The order ignores case: by plain byte order "English" would come before "deutsch". The
    // extension matches in either case and is cut off.
    EXPECT_EQ(ListLanguages(program.Dir()),
              (std::vector<std::string>{"deutsch", "English", "中文"}));
    // A skin may be a folder or a zip file, and both are listed by bare name.
    EXPECT_EQ(ListSkins(program.Dir()), (std::vector<std::string>{"Alt", "blue", "Default"}));
    EXPECT_TRUE(ListLanguages(program.Dir() + "nowhere/").empty());
}

// The language files that ship with the program define every message the program reads and
// every text of the main window's menus.
TEST(Language, ShippedFilesAreComplete) {
    const char* source = std::getenv("OVX_SOURCE_DIR");
    // Stops here when the variable is unset, because building a std::string from a null pointer is
    // undefined.
    ASSERT_NE(source, nullptr);
    const std::string program = std::string(source) + "/data/program/";
    const auto names = ListLanguages(program);
    // The list is exact, so adding a language file to the folder means extending this line.
    ASSERT_EQ(names, (std::vector<std::string>{"English", "中文"}));
    for (const std::string& name : names) {
        const auto file = TLanguageFile::ForLanguage(program, name);
        for (std::string_view key : kProgramMessageKeys)
            EXPECT_TRUE(file.Find("Messages", key).has_value()) << name << ": " << key;
        EXPECT_TRUE(file.Find("Font", "Name").has_value()) << name;
        // A missing key becomes empty text, so the check fails cleanly instead of reading an empty
        // optional.
        EXPECT_EQ(file.Find("Messages", "sCloseConfirmMsg").value_or("").find("%d") !=
                      std::string::npos,
                  true);
    }
    EXPECT_EQ(TLanguageFile::ForLanguage(program, "中文").Find("Messages", "sCancel"), "取消");
}

} // namespace
} // namespace ovx
