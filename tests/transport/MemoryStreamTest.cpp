// The in-memory stream that receives messages: sizes, gaps and growth.
#include "transport/Un_Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>

using namespace ovx;

namespace {

TEST(MemoryStream, SizesGapsAndPositions) {
    TMemoryStream s("abc");
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(s.ToString(), "abc");
    // A write past the end leaves zeros in between.
    EXPECT_EQ(s.WriteAt(6, "xy", 2), 2);
    EXPECT_EQ(s.ToString(), std::string("abc\0\0\0xy", 8));
    // Growing fills with zeros; shrinking keeps the prefix and pulls the position back.
    s.SetPosition(8);
    ASSERT_TRUE(s.SetSize(2));
    EXPECT_EQ(s.Position(), 2);
    ASSERT_TRUE(s.SetSize(5));
    EXPECT_EQ(s.ToString(), std::string("ab\0\0\0", 5));
    // Sequential writes continue at the position; reads stop at the end.
    s.SetPosition(1);
    EXPECT_EQ(s.Write("QRSTUV", 6), 6);
    EXPECT_EQ(s.Size(), 7);
    char buf[16] = {};
    EXPECT_EQ(s.ReadAt(4, buf, 16), 3);
    EXPECT_EQ(std::string(buf, 3), "TUV");
    EXPECT_EQ(s.ReadAt(7, buf, 1), 0);
    EXPECT_EQ(s.WriteAt(-1, "z", 1), 0);
    EXPECT_FALSE(s.SetSize(-1));
    EXPECT_EQ(TMemoryStream().ToString(), "");
}

TEST(MemoryStream, PackagesInAnyOrderBuildTheWholePayload) {
    // 3 MB in 935-byte pieces written in a shuffled order, as a lossy link delivers them.
    const size_t piece = 935, count = 3400;
    std::vector<uint8_t> payload(piece * count - 100);
    std::mt19937 rng(7);
    for (auto& b : payload)
        b = uint8_t(rng());
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    TMemoryStream s;
    for (size_t p : order) {
        size_t at = p * piece, n = std::min(piece, payload.size() - at);
        ASSERT_EQ(s.WriteAt(int64_t(at), payload.data() + at, int64_t(n)), int64_t(n));
    }
    ASSERT_EQ(s.Size(), int64_t(payload.size()));
    EXPECT_EQ(0, std::memcmp(s.Memory(), payload.data(), payload.size()));
}

} // namespace
