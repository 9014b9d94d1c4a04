// The favorites folder as the menu lists it, shortcut files and names made from page titles.
#include "winintegration/Favorites.h"
#include "common/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace ovx;

TEST(Favorites, ListingOrderCaptionsAndSkippedNames) {
    test::TTempDir dir;
    // Fifty characters exceed the 38 that a file caption keeps, as the forty of the "D" folder
    // exceed the 32 for folders.
    const std::string fifty(50, 'L');
    dir.Write("Fav/zeta.url", "[InternetShortcut]\nURL=http://z/\n");
    dir.Write("Fav/Alpha.url", "[InternetShortcut]\nURL=http://a/\n");
    dir.Write("Fav/" + fifty + ".url", "[InternetShortcut]\nURL=http://l/\n");
    dir.Write("Fav/notes.txt", "x");
    dir.Write("Fav/DESKTOP.INI", "x");
    dir.Write("Fav/b folder/inner.url", "[InternetShortcut]\nURL=http://i/\n");
    dir.Write("Fav/A & B/x.url", "[InternetShortcut]\nURL=http://x/\n");
    dir.Write("Fav/" + std::string(40, 'D') + "/x.url", "");

    const auto entries = ListFavorites(dir / "Fav");
    std::vector<std::string> captions;
    for (const auto& e : entries)
        captions.push_back(e.Caption);
    // Captions lose the extension, and DESKTOP.INI is left out even in capitals. Order ignores
    // case: "b folder" stands before the "D" folder, though "D" is the smaller byte.
    const std::vector<std::string> expected{"A & B",
                                            "b folder",
                                            std::string(32, 'D') + "...", // folders first, by name
                                            "Alpha",
                                            std::string(38, 'L') + "...",
                                            "notes",
                                            "zeta"};
    EXPECT_EQ(captions, expected);
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_TRUE(entries[0].IsFolder);
    // A folder's hint ends in a slash, a file's does not.
    EXPECT_EQ(entries[1].Hint, dir / "Fav/b folder/");
    EXPECT_FALSE(entries[1].IsShortcut()) << "a folder gets the folder submenu";
    EXPECT_EQ(entries[3].Hint, dir / "Fav/Alpha.url");
    EXPECT_TRUE(entries[3].IsShortcut());
    EXPECT_FALSE(entries[5].IsShortcut()) << "other files get the folder submenu too";
    // The key's first letter, "a" for folders and "b" for files, puts folders ahead of files.
    EXPECT_EQ(entries[3].SortKey, "bAlpha.url");
    EXPECT_EQ(entries[0].SortKey, "aA & B");

    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(ListFavorites(dir / "missing").empty());
}

TEST(Favorites, CaptionCutsCountCharactersNotBytes) {
    const std::string name(40, 'x');
    // The caption is the name without its extension; "abc", too short to hold one, gives an empty
    // caption.
    EXPECT_EQ(FileCaption("数学分析讲义.url"), "数学分析讲义");
    EXPECT_EQ(FileCaption("abc"), "");
    std::string chinese;
    for (int i = 0; i < 40; ++i)
        chinese += "题";
    // Each of these characters takes 3 bytes in UTF-8, so 40 of them are 120 bytes and the cut
    // after 32 falls at byte 96. Cutting at byte 32 would split a character.
    EXPECT_EQ(FolderCaption(chinese), chinese.substr(0, 32 * 3) + "...");
    // Exactly 32 characters still fit, so no dots are added.
    EXPECT_EQ(FolderCaption(std::string(32, 'x')), std::string(32, 'x'));
}

TEST(Favorites, BarCaptionShortensToTheWidth) {
    // One pixel per character makes the rule visible: blanks go first, then the name.
    auto width = [](const std::string& t) { return int(t.size()); };
    // "short" takes 5 of the 10 pixels, and five blanks remain as padding.
    EXPECT_EQ(BarCaption("short", width, 10), "short     ");
    EXPECT_EQ(BarCaption("a very long name", width, 10), "a very lon");
    // 33 characters are just one too many for 32, yet four go: the three dots and one "n".
    EXPECT_EQ(BarCaption(std::string(30, 'n') + "...", width, 32), std::string(29, 'n'));
    // A trailing "..." goes as a whole once the blanks are gone.
    EXPECT_EQ(BarCaption("abcdefgh...", width, 6), "abcdef");
    // Never shorter than three characters, however narrow the room.
    EXPECT_EQ(BarCaption(
                  "ab", [](const std::string&) { return 1000; }, 62),
              "ab ");
}

TEST(Favorites, ShortcutsAndTitlesAsFileNames) {
    test::TTempDir dir;
    // Separators, control characters and others such as "|" and "?" turn into one underscore each;
    // leading dots and outer blanks are dropped. A title with nothing left becomes "_", so the
    // file name is never empty in these rows.
    const std::pair<const char*, const char*> titles[] = {
        {"a:b\\c/d", "a_b_c_d"},
        {"...hidden", "hidden"},
        {"  spaced  ", "spaced"},
        {"tab\there\nline", "tab_here_line"},
        {"", "_"},
        {"..", "_"},
        {"数学 | 物理?", "数学 _ 物理_"},
    };
    for (auto [title, name] : titles)
        EXPECT_EQ(TitleToFileName(title), name) << title;
    std::string longTitle;
    for (int i = 0; i < 300; ++i)
        longTitle += "长";
    // 300 characters are cut to 100, which is 300 bytes here: the limit counts characters, not
    // bytes.
    EXPECT_EQ(TitleToFileName(longTitle).size(), 100u * 3);

    const std::string file = ShortcutPathFor(dir.Path(), "Page: one");
    // The path is the folder, the title made into a file name, and ".url".
    EXPECT_EQ(file, dir / "Page_ one.url");
    ASSERT_TRUE(WriteShortcut(file, "http://example.org/a?b=1"));
    EXPECT_EQ(ReadShortcutURL(file), "http://example.org/a?b=1");
    // A shortcut without a URL line reads as an empty address.
    EXPECT_EQ(ReadShortcutURL(dir.Write("empty.url", "[InternetShortcut]\n")), "");
    // An overlong address is cut to 2047 characters rather than refused.
    EXPECT_EQ(ReadShortcutURL(dir.Write(
                  "long.url", "[InternetShortcut]\nURL=" + std::string(3000, 'u') + "\n")),
              std::string(2047, 'u'));
}
