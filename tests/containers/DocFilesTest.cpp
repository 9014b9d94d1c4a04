/*
 * Checks the bytes that TDoc2Files writes for a paper and what it reads back from them. The tests
 * pass header values to WriteToStream or WriteToFile, then compare fixed offsets in the unpacked
 * content or load the result into another object. Damaged, missing or wrong-kind input must throw
 * EContainerError.
 */
#include "containers/ContainerError.h"
#include "containers/ContainerKind.h"
#include "containers/ScienceTestSupport.h"
#include "containers/Un_CopyFiles.h"
#include "containers/Un_DocFiles.h"
#include "containers/Un_PackedForm.h"

#include <gtest/gtest.h>

namespace ovx {
namespace {

using test::U32;

// The sizes 20, 7 and 40 all differ and only the last entry has a group other than 0, so a
// mixed-up size, position or group shows.
TDoc2Files ThreeEntryPaper() {
    TDoc2Files paper;
    paper.CopyFromStream("Body.txt", "", "line one\r\nline two\r\n", 0);
    paper.CopyFromStream("Rule.txt", "", "12345\r\n", 0);
    paper.CopyFromStream("77.mp3", "", std::string(40, 'm'), 1);
    return paper;
}

TEST(DocFiles, ThreeEntryPaperHasTheDocumentedHeader) {
    TDoc2Files paper = ThreeEntryPaper();
    const std::string packed = paper.WriteToStream(1, 12345, 1, false, "", "Rule.txt");
    const std::string content = UnpackContent(packed);
    EXPECT_EQ(paper.FileHead().HeadLen, 912);
    // The header takes 108 bytes plus 268 per entry, here 108 + 3 * 268 = 912, and the entries'
    // bytes follow without gaps.
    ASSERT_EQ(content.size(), 912u + 20 + 7 + 40);
    EXPECT_EQ(U32(packed, 0), content.size());
    EXPECT_EQ(uint8_t(content[0]), 1);
    EXPECT_EQ(content.substr(1, 3), std::string(3, '\0'));
    EXPECT_EQ(U32(content, 4), 12345u);
    EXPECT_EQ(U32(content, 8), 3u);
    EXPECT_EQ(U32(content, 12), 912u);
    EXPECT_EQ(U32(content, 16), 1u);
    EXPECT_EQ(content.substr(20, 5), std::string("\x04V1.1", 5));
    // A header text is a length byte followed by its characters. This field spans 33 bytes, 41 to
    // 73, so the next one starts at 74.
    EXPECT_EQ(content.substr(41, 9), std::string("\x08Rule.txt", 9));
    EXPECT_EQ(content.substr(74, 33), std::string(33, '\0'));
    EXPECT_EQ(uint8_t(content[107]), 0);
    // The literal is split because B is a hex digit and would otherwise become part of the \x08
    // escape.
    EXPECT_EQ(content.substr(108, 9), std::string("\x08"
                                                  "Body.txt",
                                                  9));
    // The third record starts at 108 + 2 * 268 = 644. Its position counts from the end of the
    // header: 20 + 7 = 27.
    EXPECT_EQ(U32(content, 108 + 2 * 268 + 256), 27u);
    EXPECT_EQ(U32(content, 108 + 2 * 268 + 264), 1u);
    EXPECT_EQ(DetectContainerKind(content), TContainerKind::Paper);

    TDoc2Files loaded;
    loaded.LoadFromStream(packed);
    EXPECT_EQ(loaded.FileHead().OwnerID, 12345u);
    EXPECT_EQ(loaded.FileHead().ReadFile, "Rule.txt");
    EXPECT_EQ(loaded.GetFileText("rule.txt"), "12345\r\n");
    EXPECT_EQ(loaded.GetGroup(2), 1);
    EXPECT_EQ(loaded.GetMaxGroup(), 1);
}

TEST(DocFiles, HeaderTextsAreCutAndReadOnlyIsStored) {
    TDoc2Files paper = ThreeEntryPaper();
    const std::string packed =
        paper.WriteToStream(2, 9, 3, true, std::string(40, 'p'), std::string(40, 'r'));
    TDoc2Files loaded;
    loaded.LoadFromStream(packed);
    EXPECT_EQ(loaded.FileHead().CreateWay, 2);
    EXPECT_EQ(loaded.FileHead().Version, 3);
    EXPECT_TRUE(loaded.FileHead().ReadOnly);
    EXPECT_EQ(loaded.FileHead().ReadFile, std::string(32, 'r'));
    EXPECT_EQ(loaded.FileHead().Password, std::string(32, 'p'));
}

// Without entries, the owner and read-only values passed in reach neither the output nor the
// object's own header.
TEST(DocFiles, EmptyPaperWritesEmptyContentAndKeepsItsHeaderUntouched) {
    TDoc2Files paper;
    const std::string packed = paper.WriteToStream(1, 5, 1, true, "", "Rule.txt");
    EXPECT_EQ(packed, PackContent(""));
    EXPECT_EQ(paper.FileHead().OwnerID, 0u);
    EXPECT_FALSE(paper.FileHead().ReadOnly);
}

TEST(DocFiles, FileRoundTripAndDamagedFilesAreErrors) {
    test::TTempDir dir;
    TDoc2Files paper = ThreeEntryPaper();
    paper.WriteToFile(dir / "p.sep", 1, 42, 1, false, "", "Rule.txt");
    TDoc2Files loaded;
    loaded.LoadFromFile(dir / "p.sep");
    EXPECT_EQ(loaded.GetFileCount(), 3);
    EXPECT_EQ(loaded.GetFileText("Body.txt"), "line one\r\nline two\r\n");

    std::string packed = test::ReadFile(dir / "p.sep");
    test::WriteFile(dir / "cut.sep", packed.substr(0, packed.size() - 10));
    EXPECT_THROW(loaded.LoadFromFile(dir / "cut.sep"), EContainerError);
    // The failed load must leave the three entries loaded earlier in place.
    EXPECT_EQ(loaded.GetFileCount(), 3);
    EXPECT_THROW(loaded.LoadFromFile(dir / "missing.sep"), EContainerError);

    // A resource pack is not a paper: its header length does not fit a paper header.
    TCopy2Files pack;
    pack.CopyFromStream("a", "", "b", 0);
    EXPECT_THROW(loaded.LoadFromStream(pack.WriteToStream()), EContainerError);
    EXPECT_EQ(DetectContainerKind(UnpackContent(pack.WriteToStream())),
              TContainerKind::ResourcePack);
}

} // namespace
} // namespace ovx
