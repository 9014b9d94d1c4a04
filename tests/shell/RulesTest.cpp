#include "shell/core/DropRules.h"

#include <gtest/gtest.h>

namespace ovx {
namespace {

TEST(DropRules, WhichTextsOpenAndHow) {
    struct Row {
        const char* Text;
        const char* Address; // nullptr: ignored
    } rows[] = {{"www.example.org", "http://www.example.org"},
                {"WWW.Example.org/x", "http://WWW.Example.org/x"},
                {"http://a", "http://a"},
                {"HTTPS://a", "HTTPS://a"},
                {"ftp://a", "ftp://a"},
                {"file:///tmp", "file:///tmp"},
                {"example.org", "example.org"},
                {"just words", nullptr},
                {"localhost", nullptr},
                {"a.b😀", nullptr},
                {"中文.页", "中文.页"}};
    for (const Row& r : rows) {
        const auto got = DroppedTextAddress(r.Text);
        if (r.Address) {
            // This has to be an ASSERT, because the next line dereferences the optional, which is
            // undefined when it is empty.
            ASSERT_TRUE(got.has_value()) << r.Text;
            EXPECT_EQ(*got, r.Address);
        } else {
            EXPECT_FALSE(got.has_value()) << r.Text;
        }
    }
}

} // namespace
} // namespace ovx
