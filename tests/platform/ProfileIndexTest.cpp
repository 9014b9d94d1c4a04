// Lookups in large profile sections: one step per key, no text conversion per comparison,
// and the same case rules as a comparison of two names.
#include "common/TempDir.h"
#include "platform/CodePage.h"
#include "platform/ProfileFile.h"

#include <atomic>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <iconv.h>

namespace {
std::atomic<long> gConversionsOpened{0};
}

// Counts the conversions opened anywhere in this test program.
extern "C" iconv_t iconv_open(const char* to, const char* from) {
    using TOpen = iconv_t (*)(const char*, const char*);
    static const auto real = reinterpret_cast<TOpen>(dlsym(RTLD_NEXT, "iconv_open"));
    ++gConversionsOpened;
    return real(to, from);
}

namespace ovx {
namespace {

TEST(ProfileIndex, ALargeSectionIsReadWithoutAConversionPerComparison) {
    test::TTempDir dir;
    std::string text = "[Setting]\r\nDefaultEngine=IE\r\n[URL]\r\n";
    for (int i = 0; i < 400; ++i)
        text += "host" + std::to_string(i) + ".example.org=Webkit\r\n";
    text += "HOST7.EXAMPLE.ORG=IE\r\n"; // a second spelling of a key: the first one counts
    const std::string path = dir.Write("Config.ini", text);
    TProfileFile ini(path);
    EXPECT_EQ(ini.ReadString("Setting", "DefaultEngine"), "IE");
    const long before = gConversionsOpened;
    const auto values = ini.ReadSectionValues("url");
    for (int i = 0; i < 400; i += 7)
        EXPECT_EQ(ini.ReadString("URL", "Host" + std::to_string(i) + ".Example.ORG"), "Webkit");
    EXPECT_EQ(gConversionsOpened - before, 0);
    ASSERT_EQ(values.size(), 400u);
    EXPECT_EQ(values[7], (std::pair<std::string, std::string>{"host7.example.org", "Webkit"}));
    EXPECT_EQ(values.back().first, "host399.example.org");
}

TEST(ProfileIndex, KeysMatchExactlyWhenTheNamesAreTheSameText) {
    test::TTempDir dir;
    const std::vector<std::string> stored = {"Ärger", "straße", "ΣΟΦΙΑ", "宋体", "Key", "k\xFF"};
    std::string text = "\xEF\xBB\xBF[S]\r\n";
    for (const auto& name : stored)
        text += name + "=" + name + "\r\n";
    const std::string path = dir.Write("u.ini", text);
    struct Row {
        const char* asked;
        const char* found; // "" when no key matches
    };
    const Row rows[] = {
        {"ärger", "Ärger"}, {"ÄRGER", "Ärger"}, {"STRASSE", ""}, {"STRAßE", "straße"},
        {"σοφια", "ΣΟΦΙΑ"}, {"宋体", "宋体"},   {"KEY", "Key"},  {"k\xFF", "k\xFF"},
        {"k\xFE", ""},      {"Kei", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.asked);
        EXPECT_EQ(TProfileFile(path).ReadString("s", row.asked, ""), row.found);
        // The index and a comparison of two names agree.
        bool same = false;
        for (const auto& name : stored)
            same = same || SameText(name, row.asked);
        EXPECT_EQ(same, *row.found != '\0');
    }
}

TEST(ProfileIndex, AChangedFileIsReadAgain) {
    test::TTempDir dir;
    const std::string path = dir.Write("c.ini", "[URL]\r\na.org=IE\r\n");
    TProfileFile ini(path);
    EXPECT_EQ(ini.ReadString("URL", "a.org"), "IE");
    // Same size, same second, written in place by another program.
    dir.Write("c.ini", "[URL]\r\na.org=WK\r\n");
    EXPECT_EQ(ini.ReadString("URL", "a.org"), "WK");
    // Written through another object of this program.
    ASSERT_TRUE(TProfileFile(path).WriteString("URL", "b.org", "Webkit"));
    EXPECT_EQ(ini.ReadString("URL", "b.org"), "Webkit");
    std::filesystem::remove(path);
    EXPECT_EQ(ini.ReadString("URL", "a.org", "none"), "none");
}

} // namespace
} // namespace ovx
