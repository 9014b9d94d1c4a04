// Rules for names and texts that web pages hand to the paper commands.
#include "containers/ContainerError.h"
#include "containers/Un_PackedForm.h"
#include "containers/Un_PaperSave.h"
#include "containers/Un_PaperText.h"
#include "containers/Un_ScriptLiteral.h"

#include <gtest/gtest.h>

namespace ovx {
namespace {

TEST(PaperRules, NamePartsFromPagesStayInsideTheirFolder) {
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"a1", "a1"},
        {"../../x", "x"},
        {"..\\..\\win", "win"},
        {"/etc/passwd", "passwd"},
        {"..", ""},
        {"...hidden", "hidden"},
        {" spaced ", "spaced"},
        {"a\x01"
         "b\n",
         "ab"},
        {"dir/", ""},
        {"第一题", "第一题"},
        {"x.mp3", "x.mp3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(PlainNamePart(row.in), row.out);
        EXPECT_EQ(IsPlainFileName(row.in), std::string(row.in) == row.out && *row.out != 0);
    }
}

TEST(PaperRules, AttachmentListsAreCheckedWhole) {
    const auto list = ParseAttachmentList(
        R"([{"ID":"a","Type":"mp3","URL":"http://h/a"},{"ID":17,"Type":"../png","URL":"u"}])");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].FileName(), "a.mp3");
    EXPECT_EQ(list[1].FileName(), "17.png");
    EXPECT_EQ(list[1].URL, "u");
    for (const char* bad :
         {"", "[{", "{}", R"([{"ID":"a","Type":"mp3"}])", R"([{"ID":"..","Type":"mp3","URL":"u"}])",
          R"([{"ID":"a","Type":"","URL":"u"}])", R"([{"ID":[],"Type":"x","URL":"u"}])"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseAttachmentList(bad), EAttachmentListError);
    }
}

TEST(PaperRules, ExtensionAndTextEncodings) {
    EXPECT_EQ(WithPaperExtension("a", ".sep"), "a.sep");
    EXPECT_EQ(WithPaperExtension("a.SeP", ".sep"), "a.SeP");
    EXPECT_EQ(WithPaperExtension("a.spd", ".sep"), "a.spd.sep");

    EXPECT_EQ(PaperTextFromPage("a\r\nb\nc\rd").Lines,
              (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(EncodeTextLines(PaperTextFromPage("x\ny\n")), "x\r\ny\r\n");
    for (const std::string& bytes :
         {std::string("\xEF\xBB\xBF"
                      "u8\r\n"),
          std::string("\xFF\xFEu\0\r\0\n\0", 8), std::string("\xB5\xDA\r\n")}) { // GBK text
        const TPaperText text = DecodeTextLines(bytes);
        EXPECT_EQ(EncodeTextLines(text), bytes);
    }
    EXPECT_EQ(DecodeTextLines("\xB5\xDA\xD2\xBB").Lines, std::vector<std::string>{"第一"});
}

// Texts past their limits are refused before they are split: a file of line ends would
// otherwise become millions of strings. The joined form for views matches the lines.
TEST(PaperRules, TextsPastTheirLimitsAreRefusedBeforeSplitting) {
    const TTextLimits limits{16, 3};
    const struct {
        std::string bytes;
        bool refused;
    } rows[] = {
        {"a\nb\nc", false},
        {"a\nb\nc\n", false},       // a last line end adds no line
        {"a\r\nb\r\nc\r\n", false}, // CR LF is one line end
        {"\n\n\n\n", true},
        {"a\rb\rc\rd", true},
        {std::string(17, 'x'), true},
        {"\xEF\xBB\xBF"
         "a\nb",
         false},
        {std::string("\xFF\xFE") + std::string(16, 'x'), true}, // 8 characters, 16 bytes
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        if (row.refused) {
            EXPECT_THROW(DecodeTextLines(row.bytes, limits), EContainerTooLarge);
            EXPECT_THROW(DecodeTextJoined(row.bytes, limits), EContainerTooLarge);
            continue;
        }
        const TPaperText text = DecodeTextLines(row.bytes, limits);
        std::string joined;
        for (size_t i = 0; i < text.Lines.size(); ++i)
            joined += (i ? "\n" : "") + text.Lines[i];
        EXPECT_EQ(DecodeTextJoined(row.bytes, limits), joined);
    }
    EXPECT_THROW(PaperTextFromPage("1\n2\n3\n4", limits), EContainerTooLarge);
    // A packed stream announcing more than the caller takes is refused before inflating.
    const std::string packed = PackContent(std::string(1000, '\n'));
    EXPECT_THROW(UnpackContent(packed, 999), EContainerTooLarge);
    EXPECT_EQ(UnpackContent(packed, 1000).size(), 1000u);
}

TEST(PaperRules, ScriptLiteralsEndWhereTheyStart) {
    EXPECT_EQ(JsStringLiteral("a\"b\\c\r\n</script>\xE2\x80\xA8"),
              "\"a\\\"b\\\\c\\r\\n\\x3c/script>\\u2028\"");
    EXPECT_EQ(JsStringLiteral(std::string("\x01", 1)), "\"\\x01\"");
}

} // namespace
} // namespace ovx
