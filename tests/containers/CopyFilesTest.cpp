/*
 * Checks TCopy2Files, a container that joins the bytes of named entries into one data area and
 * finds them through a table of names, positions, sizes and groups. Most tests fill a container in
 * memory and look at its table and data. For a round trip, WriteToStream gives the packed form,
 * UnpackContent must open it, and LoadFromStream takes the plain content; WriteToFile and
 * LoadFromFile do the same through a file. The last test reads entries through GetCodeFromDat,
 * which finds its pack in the folder an environment variable names.
 */
#include "containers/ContainerError.h"
#include "containers/ScienceTestSupport.h"
#include "containers/Un_CopyFiles.h"
#include "containers/Un_PackedForm.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ovx {
namespace {

using test::PutU32;
using test::U32;

TEST(CopyFiles, TwoEntriesOfThreeAndFiveBytesGiveTheDocumentedLayout) {
    TCopy2Files pack;
    EXPECT_EQ(pack.Head.CopyRight, "V1.1");
    EXPECT_EQ(pack.Head.isIMOK, "");
    pack.CopyFromStream("dir/a.txt", "", "abc", 0);
    pack.CopyFromStream("b.txt", "", "defgh", 0);
    const std::string packed = pack.WriteToStream();
    const std::string content = UnpackContent(packed);

    // The packed form begins with the length of the plain content: 56 bytes of header, 2 * 268 of
    // entry records and 3 + 5 of data make 600.
    EXPECT_EQ(U32(packed, 0), 600u);
    EXPECT_EQ(U32(packed, 4), 0u);
    ASSERT_EQ(content.size(), 600u);
    // Header, byte for byte.
    EXPECT_EQ(content.substr(0, 5), std::string("\x04"
                                                "BLOB",
                                                5));
    // Texts are stored as a length byte followed by the characters. Here that takes 5 bytes, and
    // three zeros fill up to the entry count at offset 8.
    EXPECT_EQ(content.substr(5, 3), std::string(3, '\0'));
    EXPECT_EQ(U32(content, 8), 2u);
    // The header length counts the entry table too, 56 + 2 * 268 = 592, which is also where the
    // data area starts.
    EXPECT_EQ(U32(content, 12), 592u);
    EXPECT_EQ(content.substr(16, 5), std::string("\x04v1.1", 5));
    EXPECT_EQ(content.substr(21, 16), std::string(16, '\0'));
    EXPECT_EQ(uint8_t(content[37]), kPackOwnerTag.size());
    // Entry records.
    EXPECT_EQ(content.substr(56, 6), std::string("\x05"
                                                 "a.txt",
                                                 6));
    // The name field is 256 bytes, a length byte and 255 for the text. The name a.txt uses 6 of
    // them, and the other 250 must be zero so that no stray memory gets into the pack.
    EXPECT_EQ(content.substr(62, 250), std::string(250, '\0'));
    // After the name come the position in the data area at 256 and the size at 260; another number
    // at 264 completes the 268 bytes. The second record therefore starts at 56 + 268 = 324, and
    // its position is 3, right behind the first entry's three bytes.
    EXPECT_EQ(U32(content, 56 + 256), 0u);
    EXPECT_EQ(U32(content, 56 + 260), 3u);
    EXPECT_EQ(U32(content, 56 + 264), 0u);
    EXPECT_EQ(U32(content, 324 + 256), 3u);
    EXPECT_EQ(U32(content, 324 + 260), 5u);
    EXPECT_EQ(content.substr(592), "abcdefgh");

    TCopy2Files loaded;
    loaded.LoadFromStream(content);
    EXPECT_EQ(loaded.GetFileCount(), 2);
    EXPECT_EQ(loaded.Head.HeadLen, 592);
    EXPECT_EQ(loaded.GetPosition(1), 3);
    EXPECT_EQ(loaded.GetFileText("b.txt"), "defgh");
}

TEST(CopyFiles, EmptyContainerPacksToZeroLengthAndLoadsBackEmpty) {
    TCopy2Files pack;
    const std::string packed = pack.WriteToStream();
    // Without entries not even the header is written: the result equals the packed empty string.
    EXPECT_EQ(packed, PackContent(""));
    EXPECT_EQ(packed.substr(0, 8), std::string(8, '\0'));
    TCopy2Files loaded;
    // Gives the container something to lose, so the test shows that loading replaces the old
    // entries and does not add to them.
    loaded.CopyFromStream("x", "", "1", 0);
    loaded.LoadFromStream(UnpackContent(packed));
    EXPECT_EQ(loaded.GetFileCount(), 0);
    EXPECT_TRUE(loaded.DataArea().empty());
}

TEST(CopyFiles, RemovingTheFirstOfThreeShiftsTheRest) {
    TCopy2Files pack;
    pack.CopyFromStream("one.bin", "", "111", 0);
    pack.CopyFromStream("two.bin", "", "22222", 0);
    pack.CopyFromStream("three.bin", "", "3333333", 0);
    EXPECT_EQ(pack.DeleteFiles("one.bin"), 1);
    ASSERT_EQ(pack.GetFileCount(), 2);
    EXPECT_EQ(pack.Head.HeadLen, 56 + 2 * 268);
    EXPECT_EQ(pack.GetPosition(0), 0);
    // The entries lay at 0, 3 and 8. With the first 3 bytes gone, the later positions must drop by
    // 3 to 0 and 5, or the names would point at the wrong data.
    EXPECT_EQ(pack.GetPosition(1), 5);
    EXPECT_EQ(pack.DataArea(), "222223333333");
    EXPECT_EQ(pack.GetFileText("three.bin"), "3333333");
    // An index past the end gives an empty name and does not throw.
    EXPECT_EQ(pack.GetFileName(2), "");
    // Written and read back, the shifted layout still holds.
    TCopy2Files loaded;
    loaded.LoadFromStream(UnpackContent(pack.WriteToStream()));
    EXPECT_EQ(loaded.GetFileText("two.bin"), "22222");
}

TEST(CopyFiles, LookupIgnoresCaseButGroupLookupDoesNot) {
    TCopy2Files pack;
    pack.CopyFromStream("RenderCode.dat", "", "code", 7);
    EXPECT_EQ(pack.GetFileNo("rendercode.DAT"), 0);
    EXPECT_EQ(pack.GetFileText("RENDERCODE.DAT"), "code");
    EXPECT_EQ(pack.GetGroupFromFileName("RenderCode.dat"), 7);
    // 0 also stands for a name that is not found, so this answer alone cannot tell a missing entry
    // from one in group 0.
    EXPECT_EQ(pack.GetGroupFromFileName("rendercode.DAT"), 0);
    EXPECT_EQ(pack.GetFileNo("missing"), -1);
    EXPECT_EQ(pack.GetFileText("missing"), "");
    EXPECT_EQ(pack.DeleteFiles("rendercode.DAT"), 0); // removal wants the exact name
}

TEST(CopyFiles, EntryNamesFollowTheRenameRulesAndAreCutTo255Bytes) {
    TCopy2Files pack;
    // A new name of nothing but blanks counts as none, so the entry gets the last part of the
    // source path. Both kinds of slash separate the parts.
    pack.CopyFromStream("/some/where/source.js", "   ", "x", 0);
    pack.CopyFromStream("C:\\win\\path\\w.txt", "", "x", 0);
    pack.CopyFromStream("ignored.txt", "renamed.txt", "x", 0);
    EXPECT_EQ(pack.GetFileName(0), "source.js");
    EXPECT_EQ(pack.GetFileName(1), "w.txt");
    EXPECT_EQ(pack.GetFileName(2), "renamed.txt");

    // 200 Chinese characters are 400 bytes in GBK: the cut keeps 127 whole characters.
    std::string longName;
    for (int i = 0; i < 200; ++i)
        longName += "试";
    pack.CopyFromStream(longName, "", "x", 0);
    // 127 characters of two bytes make 254. The 255th byte would be half a character, so it is
    // dropped; the ASCII name below uses all 255.
    EXPECT_EQ(pack.GetRawFileName(3).size(), 254u);
    // The same characters take three bytes each in UTF-8, hence the factor 3.
    EXPECT_EQ(pack.GetFileName(3), longName.substr(0, 127 * 3));
    pack.CopyFromStream(std::string(300, 'n'), "", "x", 0);
    EXPECT_EQ(pack.GetRawFileName(4), std::string(255, 'n'));
    // Names are stored in the ANSI code page.
    pack.CopyFromStream("试卷.txt", "", "x", 0);
    EXPECT_EQ(pack.GetRawFileName(5), Utf8ToAnsi("试卷.txt"));
    // Two bytes for each of the two Chinese characters and four for the extension; in UTF-8 it
    // would be 10.
    EXPECT_EQ(pack.GetRawFileName(5).size(), 8u);
}

TEST(CopyFiles, The301stEntryIsRefusedAndChangesNothing) {
    TCopy2Files pack;
    for (int i = 0; i < kMaxEntries; ++i)
        pack.CopyFromStream("e" + std::to_string(i), "", "z", 0);
    // Comparing the whole packed form also shows that the refused entry left no bytes behind in
    // the data area.
    const std::string before = pack.WriteToStream();
    EXPECT_THROW(pack.CopyFromStream("one-too-many", "", "zz", 0), EContainerError);
    EXPECT_EQ(pack.GetFileCount(), kMaxEntries);
    EXPECT_EQ(pack.WriteToStream(), before);
}

TEST(CopyFiles, GroupsAndTheScanGroupRule) {
    TCopy2Files pack;
    pack.CopyFromStream("Body.txt", "", "b", 0);
    pack.CopyFromStream("扫描1", "", "s1", 2);
    pack.CopyFromStream("page1.png", "", "p1", 2);
    pack.CopyFromStream("page2.png", "", "p2", 2);
    pack.CopyFromStream("other.png", "", "o", 3);
    EXPECT_EQ(pack.GetMaxGroup(), 3);
    // An extension makes it an ordinary name, even with the marker in it.
    EXPECT_EQ(pack.DeleteFiles("扫描1.png"), 0);
    // An unknown marker name resolves to group 0 and removes nothing.
    EXPECT_EQ(pack.DeleteFiles("扫描9"), 0);
    // A marker name without an extension removes its whole group, here the marker itself and the
    // two pages of group 2.
    EXPECT_EQ(pack.DeleteFiles("扫描1"), 3);
    ASSERT_EQ(pack.GetFileCount(), 2);
    EXPECT_EQ(pack.GetFileName(1), "other.png");
    EXPECT_EQ(pack.DataArea(), "bo");
    // The data was b, s1, p1, p2, o, so the last entry moves from position 7 to 1.
    EXPECT_EQ(pack.GetPosition(1), 1);
    EXPECT_EQ(TCopy2Files().GetMaxGroup(), 0);
}

TEST(CopyFiles, DeleteRemovesEveryEntryOfThatName) {
    TCopy2Files pack;
    pack.CopyFromStream("dup", "", "1", 0);
    // Names may repeat. Two equal ones in a row matter for the removal: a loop that stepped on
    // after taking out the first would pass over its neighbour.
    pack.CopyFromStream("dup", "", "22", 0);
    pack.CopyFromStream("keep", "", "333", 0);
    pack.CopyFromStream("dup", "", "4444", 0);
    EXPECT_EQ(pack.DeleteFiles(""), 0);
    EXPECT_EQ(pack.DeleteFiles("dup"), 3);
    ASSERT_EQ(pack.GetFileCount(), 1);
    EXPECT_EQ(pack.GetPosition(0), 0);
    EXPECT_EQ(pack.DataArea(), "333");
}

TEST(CopyFiles, SaveToStreamAndFileOnlyForExistingEntries) {
    test::TTempDir dir;
    TCopy2Files pack;
    pack.CopyFromStream("a", "", "first", 0);
    // The explicit length keeps the zero byte, at which a plain literal would end.
    pack.CopyFromStream("b", "", std::string("\0bin\xff", 5), 0);
    std::string out = "x";
    EXPECT_TRUE(pack.SaveToStream(1, out));
    // SaveToStream appends: the x that was in the string stays in front.
    EXPECT_EQ(out, std::string("x\0bin\xff", 6));
    EXPECT_FALSE(pack.SaveToStream(2, out));
    EXPECT_FALSE(pack.SaveToStream(-1, out));
    EXPECT_TRUE(pack.SaveToFile(0, dir / "a.out"));
    EXPECT_EQ(test::ReadFile(dir / "a.out"), "first");
    EXPECT_FALSE(pack.SaveToFile(5, dir / "none.out"));
    // A refused save must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "none.out"));
}

TEST(CopyFiles, CopyFromFileAddsExistingFilesOnly) {
    test::TTempDir dir;
    test::WriteFile(dir / "src.txt", "payload");
    TCopy2Files pack;
    EXPECT_FALSE(pack.CopyFromFile(dir / "missing.txt", "", "", 0));
    EXPECT_EQ(pack.GetFileCount(), 0);
    EXPECT_TRUE(pack.CopyFromFile(dir / "src.txt", "", "", 4));
    // The given name is cut to its last part as well, so given/name.js is stored as name.js.
    EXPECT_TRUE(pack.CopyFromFile(dir / "src.txt", "", "given/name.js", 0));
    EXPECT_EQ(pack.GetFileName(0), "src.txt");
    EXPECT_EQ(pack.GetGroup(0), 4);
    EXPECT_EQ(pack.GetFileName(1), "name.js");
    pack.WriteToFile(dir / "pack.dat");
    TCopy2Files loaded;
    loaded.LoadFromFile(dir / "pack.dat");
    EXPECT_EQ(loaded.GetFileText("name.js"), "payload");
}

// Content of a pack with the given header numbers and one 4-byte entry, for hostile variants.
std::string OneEntryContent() {
    TCopy2Files pack;
    // The content is 56 + 268 + 4 = 328 bytes long. The hostile variants are built around these
    // numbers.
    pack.CopyFromStream("e", "", "DATA", 0);
    return UnpackContent(pack.WriteToStream());
}

TEST(CopyFiles, HostileContentIsRefusedWithoutReadingOutOfBounds) {
    const std::string good = OneEntryContent();
    // Changes one 32-bit number in a copy, so each variant differs from the good content in a
    // single field.
    auto with = [&](size_t at, uint32_t value) {
        std::string c = good;
        PutU32(c, at, value);
        return c;
    };
    // Offset 8 holds the entry count, 12 the header length, 56 + 256 the position and 56 + 260 the
    // size. With 4 bytes of data, size 5 reaches one byte too far, and so does position 1 with
    // size 4.
    const struct {
        const char* what;
        std::string content;
    } refused[] = {
        {"shorter than the header", good.substr(0, 55)},
        {"more than 300 entries", with(8, 301)},
        {"huge entry count", with(8, 0x7FFFFFFF)},
        {"header length not matching", with(12, 56 + 268 * 2)},
        {"entry table cut off", good.substr(0, 56 + 100)},
        {"size beyond the data area", with(56 + 260, 5)},
        {"negative size", with(56 + 260, 0xFFFFFFFF)},
        {"position beyond the data area", with(56 + 256, 1)},
        {"negative position", with(56 + 256, 0x80000000)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        TCopy2Files pack;
        pack.CopyFromStream("kept", "", "old", 0);
        EXPECT_THROW(pack.LoadFromStream(c.content), EContainerError);
        // A refused load leaves the container as it was.
        EXPECT_EQ(pack.GetFileText("kept"), "old");
    }

    TCopy2Files negative;
    // As a signed number this is -2. A negative count is not refused like one above 300 but loads
    // as an empty container.
    negative.LoadFromStream(with(8, 0xFFFFFFFE));
    EXPECT_EQ(negative.GetFileCount(), 0);
    EXPECT_EQ(negative.GetFileText("e"), "");

    // A length byte beyond the name field is clamped, not followed.
    std::string longLength = good;
    longLength[56] = char(0xFF);
    TCopy2Files clamped;
    clamped.LoadFromStream(longLength);
    EXPECT_EQ(clamped.GetRawFileName(0).size(), 255u);

    // Bytes after the last entry belong to nothing and do not disturb the next add.
    TCopy2Files trailing;
    trailing.LoadFromStream(good + "junk");
    // The new entry must be found by its recorded position, with the extra bytes lying where the
    // data area ended.
    trailing.CopyFromStream("f", "", "NEXT", 0);
    EXPECT_EQ(trailing.GetFileText("f"), "NEXT");
}

TEST(CopyFiles, GetCodeFromDatReadsTheProgramFolderOnEveryCall) {
    test::TTempDir dir;
    setenv("ORBIVEX_PROGRAM_DIR", dir.Path().c_str(), 1);
    // No pack in the folder is an error, while a pack without the wanted entry gives an empty
    // string, as checked below.
    EXPECT_THROW(GetCodeFromDat("RenderCode.dat"), EContainerError);
    TCopy2Files pack;
    pack.CopyFromStream("RenderCode.dat", "", "version 1", 0);
    pack.WriteToFile(dir / "Tessary.dat");
    EXPECT_EQ(GetCodeFromDat("rendercode.dat"), "version 1");
    EXPECT_EQ(GetCodeFromDat("LXCanvas.dat"), "");

    // The file is replaced between two calls; a copy kept from the first call would still answer
    // with version 1.
    TCopy2Files changed;
    changed.CopyFromStream("RenderCode.dat", "", "version 2", 0);
    changed.WriteToFile(dir / "Tessary.dat");
    EXPECT_EQ(GetCodeFromDat("RenderCode.dat"), "version 2");

    test::WriteFile(dir / "Tessary.dat", "short");
    EXPECT_THROW(GetCodeFromDat("RenderCode.dat"), EContainerError);
    // The environment belongs to the whole process, so later tests would otherwise look in this
    // temporary folder.
    unsetenv("ORBIVEX_PROGRAM_DIR");
}

} // namespace
} // namespace ovx
