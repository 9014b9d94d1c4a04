/*
 * Checks PackContent and UnpackContent against packed data built by hand. The packed form is an
 * 8-byte little-endian length followed by a zlib stream; Prefix and Deflate make these two parts
 * separately, so a test can join a length and a stream that do not belong together.
 */
#include "containers/ContainerError.h"
#include "containers/ScienceTestSupport.h"
#include "containers/Un_PackedForm.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace ovx {
namespace {

// compressBound gives the worst-case size for the buffer; compress2 then stores the real size in
// the same variable, and the string is cut to it.
std::string Deflate(const std::string& data, int level = 9) {
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), level);
    out.resize(size);
    return out;
}

// The lowest byte comes first: 70000 is 0x11170, which gives 70 11 01 in hex and then five zero
// bytes.
std::string Prefix(uint64_t length) {
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = char(uint8_t(length >> (8 * i)));
    return out;
}

TEST(PackedForm, RoundTripsAndUsesLittleEndianPrefixAndBestCompression) {
    std::string content;
    for (int i = 0; i < 70000; ++i)
        content += char(i * 7 % 251);
    const std::string packed = PackContent(content);
    EXPECT_EQ(packed.substr(0, 8), Prefix(70000));
    // zlib header of the highest level: 0x78 0xDA.
    EXPECT_EQ(uint8_t(packed[8]), 0x78);
    EXPECT_EQ(uint8_t(packed[9]), 0xDA);
    EXPECT_EQ(UnpackContent(packed), content);
}

TEST(PackedForm, EmptyContentIsZeroLengthAndTheStreamOfNothing) {
    const std::string packed = PackContent("");
    EXPECT_EQ(packed.substr(0, 8), std::string(8, '\0'));
    // Even empty content is followed by a complete zlib stream, not by nothing.
    EXPECT_EQ(packed.substr(8), Deflate(""));
    EXPECT_EQ(UnpackContent(packed), "");
}

TEST(PackedForm, OnlyTheLowWordOfTheLengthCountsAndExtraBytesAreIgnored) {
    // High word set: the stored length is still 5.
    EXPECT_EQ(UnpackContent(Prefix(0x700000005ull) + Deflate("hello")), "hello");
    // A stream holding more than announced gives exactly the announced bytes.
    EXPECT_EQ(UnpackContent(Prefix(3) + Deflate("hello")), "hel");
}

TEST(PackedForm, FailuresAreErrorsNotPartialResults) {
    const std::string text = "some content that compresses a little, some content";
    const std::string good = Deflate(text);
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 0x55;
    std::string badAdler = good;
    // The last byte belongs to the Adler-32 checksum that ends a zlib stream, so the content
    // itself still inflates correctly and only the checksum comparison can fail.
    badAdler.back() ^= 0x01;
    const struct {
        const char* what;
        std::string packed;
    } cases[] = {
        {"shorter than the prefix", std::string("\x05\x00\x00", 3)},
        {"prefix only", Prefix(5)},
        {"length larger than the data", Prefix(1000) + good},
        {"damaged stream", Prefix(text.size()) + flipped},
        {"wrong checksum", Prefix(text.size()) + badAdler},
        {"stream cut short", Prefix(text.size()) + good.substr(0, good.size() / 2)},
        {"not zlib at all", Prefix(4) + "junkjunkjunk"},
        {"absurd length", Prefix(0xFFFFFFF0u) + Deflate("x")},
        // Every byte of the content is there, but the checksum is not.
        {"checksum cut by 1 byte", Prefix(text.size()) + good.substr(0, good.size() - 1)},
        {"checksum cut by 2 bytes", Prefix(text.size()) + good.substr(0, good.size() - 2)},
        {"checksum cut by 4 bytes", Prefix(text.size()) + good.substr(0, good.size() - 4)},
    };
    // Each case must throw, even where some or all of the content could be recovered.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(UnpackContent(c.packed), EContainerError);
    }
}

} // namespace
} // namespace ovx
