/*
 * Pins down how TProfileFile reads and rewrites INI files. A test lays out raw bytes in a
 * temporary folder, goes through the profile object and then compares the value read or the exact
 * bytes left in the file. The byte comparisons guard what a rewrite must preserve: encoding, byte
 * order marks, line ends and the lines it was not asked to change.
 */
#include "platform/ProfileFile.h"
#include "common/TempDir.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

using namespace ovx;

TEST(ProfileFile, ReadsLikeWindowsProfiles) {
    test::TTempDir dir;
    // The sample mixes blanks around names, a repeated key, a comment, quotes, a section that
    // comes twice and a last line without a carriage return.
    const std::string file = dir.Write("a.ini", "  [ Setting ]  \r\n"
                                                "  NoImage =  1  \r\n"
                                                "noimage=0\r\n"
                                                "; comment=3\r\n"
                                                "Quoted=\"two words\"\r\n"
                                                "[setting]\r\n"
                                                "Later=1\r\n"
                                                "[URL]\r\n"
                                                "www.a.com=Webkit\n");
    TProfileFile ini(file);
    EXPECT_EQ(ini.ReadString("SETTING", "noIMAGE"), "1");          // case-insensitive, first wins
    // The second [setting] is the same name in other letter case, so its Later key stays hidden
    // and the default comes back.
    EXPECT_EQ(ini.ReadString("Setting", "Later", "none"), "none"); // only the first section counts
    // The enclosing quotes are not part of the value.
    EXPECT_EQ(ini.ReadString("Setting", "Quoted"), "two words");
    EXPECT_FALSE(ini.ValueExists("Setting", "; comment"));
    EXPECT_EQ(ini.ReadString("url", "WWW.A.COM"), "Webkit");
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Setting", "URL"}));
    // The repeated noimage is listed once, in the spelling that came first, and Later from the
    // second section is left out.
    EXPECT_EQ(ini.ReadSection("setting"), (std::vector<std::string>{"NoImage", "Quoted"}));
}

TEST(ProfileFile, MissingFileReadsEmptyAndFirstWriteCreatesIt) {
    test::TTempDir dir;
    TProfileFile ini(dir / "Config.ini");
    // A missing file is no error for a reader: it acts like an empty one and the default is
    // returned.
    EXPECT_EQ(ini.ReadString("URL", "x", "IE"), "IE");
    EXPECT_TRUE(ini.ReadSections().empty());
    ASSERT_TRUE(ini.WriteString("URL", "www.a.com", "Webkit"));
    ASSERT_TRUE(ini.WriteString("URL", "www.b.com:8080", "IE"));
    ASSERT_TRUE(ini.WriteString("url", "WWW.A.COM", "IE")); // replaces, keeps one line
    ASSERT_TRUE(ini.WriteInteger("Setting", "FormTop", 12));
    // Compares the whole file: keys stay in the order of their first write, the replaced one keeps
    // its place and spelling, and a blank line parts a new section from the one before.
    EXPECT_EQ(dir.Read("Config.ini"),
              "[URL]\r\nwww.a.com=IE\r\nwww.b.com:8080=IE\r\n\r\n[Setting]\r\nFormTop=12\r\n");
    ASSERT_TRUE(ini.DeleteKey("URL", "www.a.com"));
    EXPECT_FALSE(ini.ValueExists("URL", "www.a.com"));
    // Section names are matched without regard to case here as well, leaving only Setting.
    ASSERT_TRUE(ini.EraseSection("url"));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Setting"}));
}

TEST(ProfileFile, ASnapshotAnswersFromTheBytesItRead) {
    test::TTempDir dir;
    const std::string path = dir.Write("Upkeeper.ini", "[Config]\r\nVersion=3\r\n");
    // From here on snap answers from memory, while an object opened by path sees the file as it is
    // now.
    TProfileFile snap = TProfileFile::Snapshot(path);
    dir.Write("Upkeeper.ini", "[Config]\r\nVersion=4\r\n"); // changed behind its back
    EXPECT_EQ(snap.ReadInteger("Config", "Version", 0), 3);
    EXPECT_EQ(TProfileFile(path).ReadInteger("Config", "Version", 0), 4);
    // A write goes to the file (from the snapshot's content) and is what it reads next.
    ASSERT_TRUE(snap.WriteString("Config", "Pattern", "1"));
    // The rewrite starts from the content held in memory, so Version is 3 again and the 4 written
    // in between is replaced.
    EXPECT_EQ(dir.Read("Upkeeper.ini"), "[Config]\r\nVersion=3\r\nPattern=1\r\n");
    EXPECT_EQ(snap.ReadString("Config", "Pattern"), "1");
}

TEST(ProfileFile, EncodingsFollowTheByteOrderMark) {
    test::TTempDir dir;
    // GBK bytes of "宋体" without a mark.
    const std::string ansi = dir.Write("ansi.ini", "[Font]\r\nName=\xCB\xCE\xCC\xE5\r\n");
    EXPECT_EQ(TProfileFile(ansi).ReadString("Font", "Name"), "宋体");
    // A file without a mark stays in the ANSI code page, so the new value must be stored as GBK
    // bytes and not as UTF-8.
    TProfileFile(ansi).WriteString("Font", "Other", "微软雅黑");
    EXPECT_NE(dir.Read("ansi.ini").find(Utf8ToAnsi("微软雅黑")), std::string::npos);

    const std::string utf8 = dir.Write("utf8.ini", "\xEF\xBB\xBF[Messages]\r\nsClose=关闭\r\n");
    EXPECT_EQ(TProfileFile(utf8).ReadString("messages", "SCLOSE"), "关闭");
    TProfileFile(utf8).WriteString("Messages", "sCancel", "取消");
    // The mark stays once at the front, and the new key joins the end of its section in UTF-8.
    EXPECT_EQ(dir.Read("utf8.ini"), "\xEF\xBB\xBF[Messages]\r\nsClose=关闭\r\nsCancel=取消\r\n");

    // FF FE marks little-endian UTF-16; the text after it is encoded the same way.
    const std::string utf16 =
        dir.Write("utf16.ini", "\xFF\xFE" + Utf8ToUtf16LeBytes("[A]\r\nk=值\r\n"));
    EXPECT_EQ(TProfileFile(utf16).ReadString("a", "K"), "值");
    TProfileFile(utf16).WriteString("A", "k", "新");
    // The value is replaced in UTF-16 and the mark is kept, with no switch to another encoding.
    EXPECT_EQ(dir.Read("utf16.ini"), "\xFF\xFE" + Utf8ToUtf16LeBytes("[A]\r\nk=新\r\n"));
}

TEST(ProfileFile, IntegerTexts) {
    // An empty value means the text is not accepted as an integer. Hex is taken as 32 bits, so
    // $FFFFFFFF becomes -1, while decimal 2147483648 is one past the largest 32-bit integer and is
    // refused; -2147483648 just fits. Trailing letters, a bare 0x and fractions are refused whole,
    // not read up to the bad character.
    struct Row {
        const char* text;
        std::optional<int64_t> value;
    } rows[] = {{"12", 12},    {" -7 ", -7},      {"0x1F", 31},       {"0X10", 16},
                {"$FF", 255},  {"$FFFFFFFF", -1}, {"abc", {}},        {"", {}},
                {"12abc", {}}, {"0x", {}},        {"2147483648", {}}, {"-2147483648", INT32_MIN},
                {"1.5", {}}};
    for (const Row& row : rows)
        EXPECT_EQ(ParseIntegerText(row.text), row.value) << row.text;

    test::TTempDir dir;
    TProfileFile ini(dir.Write("n.ini", "[S]\r\nA=0x10\r\nB=oops\r\n"));
    EXPECT_EQ(ini.ReadInteger("S", "A", 5), 16);
    // A text that is no integer gives the default, just as a missing key does.
    EXPECT_EQ(ini.ReadInteger("S", "B", 600), 600);
    EXPECT_EQ(ini.ReadInteger("S", "Missing", 900), 900);
}

TEST(ProfileFile, WritesAreAtomicAndKeepPermissions) {
    test::TTempDir dir;
    TProfileFile ini(dir / "Config.ini");
    // Set before the first write, so that the file is created with this mode.
    ini.SetFileMode(0600);
    ASSERT_TRUE(ini.WriteString("Setting", "DefaultUser", "secret"));
    // The mask drops the file type, leaving the permission bits; they must be read and write for
    // the owner and nothing else.
    EXPECT_EQ(std::filesystem::status(dir / "Config.ini").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // No temporary file stays behind.
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    // Config.ini alone: the temporary file used for the write must have been renamed or removed.
    EXPECT_EQ(files, 1);
    // A folder that cannot hold the file: the write fails and reports it.
    TProfileFile bad(dir / "missing-folder/Config.ini");
    EXPECT_FALSE(bad.WriteString("A", "b", "c"));
}

TEST(ProfileFile, UntouchedAnsiLinesKeepTheirBytes) {
    test::TTempDir dir;
    // 0x81 0x20 is no GBK character; rewriting another key must not turn it into '?'.
    const std::string odd = "[A]\r\nodd=\x81\x20x\r\nk=1\r\n";
    TProfileFile ini(dir.Write("odd.ini", odd));
    ASSERT_TRUE(ini.WriteString("A", "k", "2"));
    // Only the k line differs. The odd line has to be carried over as bytes, since decoding and
    // encoding it again would lose 0x81.
    EXPECT_EQ(dir.Read("odd.ini"), "[A]\r\nodd=\x81\x20x\r\nk=2\r\n");
}

TEST(ProfileFile, AByteOrderMarkInsideTheFileCountsAsNothing) {
    test::TTempDir dir;
    const std::string bom = "\xEF\xBB\xBF";
    struct Row {
        const char* name;
        std::string bytes;
    };
    // The first row has no mark at its start, so the file counts as ANSI and the three mark bytes
    // inside it must still be recognised. In the last row the conversion turns them into the
    // single UTF-16 unit FEFF.
    const Row rows[] = {
        {"ANSI file, second part marked",
         "[Setting]\r\nA=1\r\n" + bom + "[UpdateConfig]\r\nIP=10.0.0.1\r\n"},
        {"marked file, second part marked too",
         bom + "[Setting]\r\nA=1\r\n" + bom + "[UpdateConfig]\r\nIP=10.0.0.1\r\n"},
        {"mark before a key", "[UpdateConfig]\r\n" + bom + "IP=10.0.0.1\r\n"},
        {"blanks and two marks", "[X]\r\n  " + bom + bom + " [UpdateConfig]\r\nIP=10.0.0.1\r\n"},
        {"UTF-16 file with a mark inside",
         "\xFF\xFE" + Utf8ToUtf16LeBytes("[A]\r\n\xEF\xBB\xBF[UpdateConfig]\r\nIP=10.0.0.1\r\n")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row overwrites the same file, and each check opens it anew.
        const std::string path = dir.Write("Config.ini", row.bytes);
        EXPECT_EQ(TProfileFile(path).ReadString("UpdateConfig", "IP"), "10.0.0.1");
        EXPECT_TRUE(TProfileFile(path).SectionExists("updateconfig"));
    }
    // The mark's line is written back as it was when another key changes.
    const std::string path = dir.Write("Config.ini", rows[0].bytes);
    // Uses the first row: A is changed in the section before the mark, and the mark must come back
    // in front of [UpdateConfig].
    ASSERT_TRUE(TProfileFile(path).WriteString("Setting", "A", "2"));
    EXPECT_EQ(dir.Read("Config.ini"),
              "[Setting]\r\nA=2\r\n" + bom + "[UpdateConfig]\r\nIP=10.0.0.1\r\n");
}
