#include "look/GlyphLayout.h"

#include <gtest/gtest.h>

namespace ovx {
namespace {

// A source whose every pixel tells where it came from.
TBitmap24 Numbered(int w, int h) {
    TBitmap24 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.Set(x, y, {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7});
    return b;
}

TEST(GlyphLayout, PiecesInCuttingOrder) {
    const auto r = GlyphPieceRects(10, 8, 2, 3, 1, 2);
    const TRect expected[gpCount] = {
        {0, 0, 2, 3}, // top-left
        {0, 6, 2, 2}, // bottom-left
        {9, 0, 1, 3}, // top-right
        {9, 6, 1, 2}, // bottom-right
        {0, 3, 2, 3}, // left edge
        {2, 0, 7, 3}, // top edge
        {9, 3, 1, 3}, // right edge
        {2, 6, 7, 2}, // bottom edge
    };
    for (int i = 0; i < gpCount; ++i)
        EXPECT_EQ(r[i], expected[i]) << i;

    TGlyphLayout layout;
    layout.SetSource(Numbered(10, 8));
    layout.SetBorders(2, 3, 1, 2);
    ASSERT_TRUE(layout.Complete());
    const TBitmap24& right = layout.Pieces()[gpRight];
    EXPECT_EQ(right.Width, 1);
    EXPECT_EQ(right.At(0, 0), (TRgb{9, 3, 7}));
    EXPECT_EQ(layout.Pieces()[gpBottom].At(6, 1), (TRgb{8, 7, 7}));
}

TEST(GlyphLayout, ZeroBordersLeaveEmptyPiecesAndNothingToDraw) {
    TGlyphLayout layout;
    layout.SetSource(Numbered(10, 8));
    EXPECT_FALSE(layout.Complete());
    for (const TBitmap24& piece : layout.Pieces())
        EXPECT_TRUE(piece.Empty());
    EXPECT_TRUE(layout.Plan({0, 0, 100, 100}).Steps.empty());

    // Only the left border: the left pieces exist, the rest stays empty and drawing is off.
    layout.SetLeft(3);
    EXPECT_FALSE(
        layout.Pieces()[gpLeft].Empty()); // no top/bottom: the left edge is the whole height
    EXPECT_TRUE(layout.Pieces()[gpTopLeft].Empty());
    EXPECT_TRUE(layout.Plan({0, 0, 100, 100}).Steps.empty());
    layout.SetBorders(3, 0, 0, 2);
    EXPECT_FALSE(layout.Pieces()[gpBottomLeft].Empty());
    EXPECT_TRUE(layout.Pieces()[gpTopLeft].Empty());
    EXPECT_TRUE(layout.Plan({0, 0, 100, 100}).Steps.empty());

    // Borders wider than the source are an error that leaves pieces empty, not a crash.
    layout.SetBorders(6, 5, 6, 5);
    EXPECT_FALSE(layout.Complete());
}

TEST(GlyphLayout, ChangesRecutAndNotify) {
    TGlyphLayout layout;
    int changes = 0;
    layout.OnChange = [&] { ++changes; };
    layout.SetSource(Numbered(4, 4));
    layout.SetTop(1);
    layout.SetTop(1); // same value: nothing to do
    layout.SetBorders(1, 1, 1, 1);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(layout.Complete());
}

TEST(GlyphLayout, DrawRepeatsSidesAndStretchesTopAndBottom) {
    TGlyphLayout layout;
    layout.SetSource(Numbered(10, 8));
    layout.SetBorders(2, 3, 1, 2); // side edges 3 high, top/bottom edges 7 wide
    const TGlyphDrawPlan plan = layout.Plan({5, 5, 20, 13});
    // Between y=8 and y=16 the side edges need 8 rows: copies of 3, 3 and a cut one of 2.
    std::vector<TGlyphDrawStep> left, top;
    for (const auto& s : plan.Steps) {
        if (s.Piece == gpLeft) left.push_back(s);
        if (s.Piece == gpTop) top.push_back(s);
    }
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0].Dst, (TRect{5, 8, 2, 3}));
    EXPECT_EQ(left[1].Dst, (TRect{5, 11, 2, 3}));
    EXPECT_EQ(left[2].Dst, (TRect{5, 14, 2, 2}));
    EXPECT_EQ(left[2].Src, (TRect{0, 0, 2, 2}));
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].Src, (TRect{0, 0, 7, 3}));
    EXPECT_EQ(top[0].Dst, (TRect{7, 5, 17, 3}));
    const TGlyphDrawStep* corner = nullptr;
    for (const auto& s : plan.Steps)
        if (s.Piece == gpBottomRight) corner = &s;
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->Dst, (TRect{24, 16, 1, 2}));
    EXPECT_EQ(plan.Centre, (TRect{7, 8, 17, 8}));
}

} // namespace
} // namespace ovx
