/*
 * Checks what the updater reads before it acts: file names, the update description and the two
 * binary messages. The description tests write an ini text to a temporary folder, build a
 * TDownloadInfo from it and compare the parsed values. The message tests pin byte offsets as well
 * as the round trip, because a builder and a parser that were wrong in the same way would still
 * agree with each other.
 */
#include "common/TempDir.h"
#include "updater/Un_DownloadInfo.h"
#include "updater/UpdateMessages.h"
#include "updater/UpdatePaths.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace ovx;

TEST(UpdatePaths, RefusesNamesThatLeaveTheProgramFolder) {
    // A part made of dots is refused even where the path would end up inside the folder, as in
    // a/../x, while dots within a name, as in a..b.dll, are fine. Both separators count on every
    // platform, and a drive letter is refused with or without a slash after it.
    const std::pair<const char*, bool> rows[] = {
        {"Orbivex", true},
        {"Skin\\Blue\\a.bmp", true},
        {"Skin/Blue/a.bmp", true},
        {"a..b.dll", true},
        {".\\x.dll", true},
        {"..\\x.dll", false},
        {"../x.dll", false},
        {"a\\..\\..\\x", false},
        {"a/../x", false},
        {"a\\b/..", false},
        {"/etc/passwd", false},
        {"\\x.dll", false},
        {"C:\\Windows\\x.dll", false},
        {"c:x.dll", false},
        {"\\\\srv\\share\\x", false},
        {"", false},
        {".", false},
        {".. \\x", false},
        {"...\\x", false},
        {"dir\\", true},
    };
    for (auto [name, safe] : rows)
        EXPECT_EQ(IsSafeRelativeName(name), safe) << name;
    // Doubled separators and single-dot parts vanish, so two spellings of one path come out equal.
    EXPECT_EQ(ToLocalRelative("Skin\\Blue\\\\a.bmp"), "Skin/Blue/a.bmp");
    EXPECT_EQ(ToLocalRelative(".\\x/./y"), "x/y");
    EXPECT_EQ(LastPathComponent("Skin\\Blue/a.bmp"), "a.bmp");
    EXPECT_EQ(FolderOf("Skin/Blue/a.bmp"), "Skin/Blue/");
    EXPECT_EQ(FolderOf("a.bmp"), "");
}

TEST(DownloadInfo, ParsesFilesInOrderAndDeletesTheDescription) {
    test::TTempDir dir;
    const std::string path =
        dir.Write("Upkeeper.ini", "[Config]\r\nPattern=1\r\nVersion=6\r\n"
                                  "FirstKill=Orbivex.exe\r\n[Run]\r\n"
                                  "Run1=Orbivex\r\n[Files]\r\n"
                                  "Orbivex.exe=Orbivex.exe\r\n"
                                  "Skin\\Blue\\a.bmp=a.bmp\r\nlib.so=lib.so\r\n");
    // The constructor parses and then removes the file, so everything below is answered from
    // memory.
    TDownloadInfo info(path);
    EXPECT_TRUE(info.Loaded());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(info.VersionPattern(), TVersionPattern::vpByNumber);
    EXPECT_EQ(info.VersionAsNumber(), 6);
    EXPECT_EQ(info.FirstKill(), "Orbivex.exe");
    EXPECT_EQ(info.RunApp(), "Orbivex");
    ASSERT_EQ(info.Count(), 3);
    EXPECT_EQ(info.Lines()[0], TDownloadInfo::TLine("Orbivex.exe", "Orbivex.exe"));
    // The left side keeps its backslashes here; parsing does not convert the path.
    EXPECT_EQ(info.Lines()[1], TDownloadInfo::TLine("Skin\\Blue\\a.bmp", "a.bmp"));
    EXPECT_EQ(info.Lines()[2], TDownloadInfo::TLine("lib.so", "lib.so"));
    EXPECT_FALSE(FindUnsafeName(info));
}

TEST(DownloadInfo, PatternsAndDefaults) {
    test::TTempDir dir;
    struct Row {
        const char* config;
        TVersionPattern pattern;
        int number;
        double dateTime;
    };
    // An unreadable number gives the same 1 as a missing one, and an unreadable date gives 0.
    // Pattern 7 reports vpByNumber but number 0, which sets it apart from the default.
    const Row rows[] = {
        {"", TVersionPattern::vpByNumber, 1, 0},
        {"Version=12", TVersionPattern::vpByNumber, 12, 0},
        {"Pattern=1\r\nVersion=abc", TVersionPattern::vpByNumber, 1, 0},
        // 2024-03-01 12:00 is day 45352.5 after 1899-12-30.
        // With a date-time version the number stays 0, so an engine comparing numbers sees
        // nothing newer.
        {"Pattern=0\r\nVersion=2024-03-01 12:00:00", TVersionPattern::vpByDateTime, 0, 45352.5},
        {"Pattern=0\r\nVersion=2024/3/1 12:00", TVersionPattern::vpByDateTime, 0, 45352.5},
        {"Pattern=0\r\nVersion=junk", TVersionPattern::vpByDateTime, 0, 0},
        {"Pattern=0", TVersionPattern::vpByDateTime, 0, 0},
        // Any other pattern leaves the version unread.
        {"Pattern=7\r\nVersion=9", TVersionPattern::vpByNumber, 0, 0},
    };
    for (const Row& row : rows) {
        // The file is written anew for each row, since the object of the row before has deleted
        // it.
        const std::string path =
            dir.Write("Upkeeper.ini", std::string("[Config]\r\n") + row.config + "\r\n");
        TDownloadInfo info(path);
        EXPECT_EQ(info.VersionPattern(), row.pattern) << row.config;
        EXPECT_EQ(info.VersionAsNumber(), row.number) << row.config;
        EXPECT_DOUBLE_EQ(info.VersionAsDateTime(), row.dateTime) << row.config;
        EXPECT_TRUE(info.Empty());
    }
    EXPECT_FALSE(TDownloadInfo(dir / "missing.ini").Loaded());
    EXPECT_FALSE(TDownloadInfo("  ").Loaded());
    // The text has the right shape, but February has no 30th day; the next one fails on hour 25.
    EXPECT_FALSE(ParseDateTimeText("2024-02-30"));
    EXPECT_FALSE(ParseDateTimeText("2024-02-03 25:00"));
}

TEST(DownloadInfo, FindsUnsafeNamesInEveryField) {
    test::TTempDir dir;
    // One bad value per row: the left name, the right name, Run1 and FirstKill. The value must
    // come back exactly as written.
    const std::pair<const char*, const char*> rows[] = {
        {"[Files]\r\n..\\x.dll=x.dll\r\n", "..\\x.dll"},
        {"[Files]\r\nok.dll=..\\..\\x.dll\r\n", "..\\..\\x.dll"},
        {"[Files]\r\na.dll=a.dll\r\n[Run]\r\nRun1=/usr/bin/evil\r\n", "/usr/bin/evil"},
        {"[Files]\r\na.dll=a.dll\r\n[Config]\r\nFirstKill=../x\r\n", "../x"},
    };
    for (auto [text, bad] : rows) {
        TDownloadInfo info(dir.Write("Upkeeper.ini", text));
        auto found = FindUnsafeName(info);
        ASSERT_TRUE(found) << text;
        EXPECT_EQ(*found, bad);
    }
}

TEST(UpdateMessages, FileRequestLayout) {
    // The path is given in full, but the message carries only its last part, a.bmp.
    const std::string m = BuildFileRequest("Orbivex", "Skin\\Blue\\a.bmp", 4464);
    ASSERT_EQ(m.size(), 646u);
    EXPECT_EQ(uint8_t(m[0]), 206);
    EXPECT_EQ(m.substr(1, 11), std::string(11, '\0'));
    // The explicit length is needed because a std::string built from a plain literal would stop at
    // the first zero byte.
    EXPECT_EQ(m.substr(12, 4), std::string("\x0b\0\0\0", 4));
    // Names are stored as two-byte units, low byte first.
    EXPECT_EQ(m.substr(24, 4), std::string("O\0r\0", 4));
    EXPECT_EQ(m.substr(124, 10), std::string("a\0.\0b\0m\0p\0", 10));
    // 4464 is 0x1170, so the little-endian bytes are 70 11 00 00.
    EXPECT_EQ(m.substr(634, 4), std::string("\x70\x11\0\0", 4));
    EXPECT_EQ(m.substr(638), std::string(8, '\0'));
    auto parsed = ParseFileRequest(m.data(), m.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->AppName, "Orbivex");
    EXPECT_EQ(parsed->FileName, "a.bmp");
    EXPECT_EQ(parsed->Version, 4464u);
    EXPECT_FALSE(ParseFileRequest(m.data(), m.size() - 1));
}

TEST(UpdateMessages, VersionReplyOnlyAtItsExactLength) {
    TVersionReply reply{7, "有新版本", 1};
    const std::string m = BuildVersionReply(reply);
    ASSERT_EQ(m.size(), 527u);
    EXPECT_EQ(m.substr(12, 4), std::string("\x07\0\0\0", 4));
    // The text starts at byte 16 and has 255 two-byte units, 510 bytes, which puts the flag at
    // 526, the last of 527.
    EXPECT_EQ(uint8_t(m[526]), 1);
    auto parsed = ParseVersionReply(m.data(), m.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Version, 7u);
    EXPECT_EQ(parsed->Text, "有新版本");
    EXPECT_EQ(parsed->UpdateFlag, 1);
    EXPECT_FALSE(ParseVersionReply(m.data(), 526));
    std::string longer = m + '\0';
    EXPECT_FALSE(ParseVersionReply(longer.data(), longer.size()));
    // A text filling all 255 units has no terminator and is still read whole.
    TVersionReply full{1, std::string(300, 'x'), 0};
    // The temporary message lives until the end of this statement, long enough for the parser to
    // read through its pointer. The 300 characters are cut to 255.
    auto cut = ParseVersionReply(BuildVersionReply(full).data(), 527);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->Text, std::string(255, 'x'));
}
