/*
 * Runs characters, keys and whole texts through the password filter and checks which of them get
 * through. The first test goes row by row over the character classes and the custom set, asking
 * about single characters. The second starts from a newly created filter that lets everything
 * tried pass, then clears pwNoCare and compares what is kept with what is removed.
 */
#include "account/PasswordFilter.h"

#include <gtest/gtest.h>

namespace ovx {
namespace {

TEST(PasswordFilter, ClassesDecideEachCharacter) {
    struct {
        const char* name;
        bool upper, lower, number, symbol;
        // For U+0141 the low byte is 0x41, so this set admits A while U+0141 itself is still
        // refused.
        std::u16string custom;
        std::u16string allowed;
        std::u16string refused;
    } rows[] = {
        {"all classes", true, true, true, true, u"", u"AZaz09!/:@[`{~", u" \b\r\t\x7F\xE9\x4E2D"},
        {"digits only", false, false, true, false, u"", u"0123456789", u"Aa!~ "},
        {"upper only", true, false, false, false, u"", u"AMZ", u"amz09!"},
        {"lower only", false, true, false, false, u"", u"amz", u"AMZ09!"},
        {"symbols only", false, false, false, true, u"", u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
         u"Aa0 "},
        {"custom set", false, false, false, false, u" \xE9", u" \xE9", u"Aa0!"},
        // The custom set keeps the low 8 bits of each code, but codes above 255 stay refused.
        {"custom wide", false, false, false, false, u"\x0141", u"A", u"\x0141"},
    };
    for (const auto& row : rows) {
        // A new filter for each row keeps one row's custom set out of the next.
        TPasswordFilter f;
        // While this is true the class flags below have no say.
        f.pwNoCare = false;
        f.pwAlphaUpper = row.upper;
        f.pwAlphaLower = row.lower;
        f.pwNumber = row.number;
        f.pwSymbol = row.symbol;
        f.SetCustom(row.custom);
        for (char16_t c : row.allowed)
            EXPECT_TRUE(f.Allowed(c)) << row.name << " " << int(c);
        for (char16_t c : row.refused)
            EXPECT_FALSE(f.Allowed(c)) << row.name << " " << int(c);
    }
}

TEST(PasswordFilter, KeysAndTextsFollowNoCare) {
    TPasswordFilter f;
    // After creation nothing is filtered.
    EXPECT_TRUE(f.AcceptsKey(u'\b'));
    EXPECT_TRUE(f.AcceptsKey(u'\x4E2D'));
    EXPECT_EQ(f.Filter(u"a b\x4E2D").Kept, u"a b\x4E2D");

    f.pwNoCare = false;
    EXPECT_FALSE(f.AcceptsKey(u'\b'));
    EXPECT_FALSE(f.AcceptsKey(u'\r'));
    EXPECT_FALSE(f.AcceptsKey(u'\x03'));
    // Control codes follow the alphabet, so V gives 22 and the refused 0x03 above is Ctrl+C.
    EXPECT_TRUE(f.AcceptsKey(22)); // Ctrl+V always passes
    EXPECT_TRUE(f.AcceptsKey(u'x'));
    // The literal is split because a hex escape would otherwise swallow the following c as another
    // digit.
    const auto r = f.Filter(u"a b\x4E2D"
                            u"c d");
    EXPECT_EQ(r.Kept, u"abcd");
    EXPECT_EQ(r.Removed, u" \x4E2D ");
    // A dummy text made of Chinese characters passes nothing.
    EXPECT_EQ(f.Filter(u"我的密码").Kept, u"");
}

} // namespace
} // namespace ovx
