/*
 * Checks how a mouse position in a skinned window or bitmap panel is sorted into resize borders,
 * drag area and the rest, and which pixels of a picture belong to its shape. The hit tests are
 * pure functions of position, size and margins, so their tables probe both sides of the limits.
 * The mask is built from a picture and its transparent colour, and then asked pixel by pixel.
 */
#include "look/HitTest.h"
#include "look/ShapeMask.h"

#include <gtest/gtest.h>

namespace ovx {
namespace {

using enum THitArea;

TEST(HitTest, SkinnedWindow) {
    const int w = 800, h = 600, left = 0, right = 105;
    struct Case {
        int x, y;
        THitArea expected;
    } cases[] = {
        {0, 0, TopLeft},
        {4, 4, TopLeft},
        {5, 4, Top},
        {4, 5, Left},
        {796, 0, TopRight},
        {795, 0, Top},
        {797, 597, BottomRight}, // 3 px inside
        {799, 599, BottomRight},
        {0, 599, BottomLeft},
        {4, 596, BottomLeft},
        {4, 595, Left},
        {400, 599, Bottom},
        {400, 595, Default},
        {799, 300, Right},
        {795, 300, Default},
        {5, 5, Caption},
        {5, 29, Caption},
        {5, 30, Default},
        {400, 2, Top},
        {694, 10, Caption},
        {695, 10, Default}, // drag area ends at width - 105
    };
    // Corners win over edges, and edges over the caption. On the left x = 4 is still border and 5
    // is not; on the right the border starts at 796, since 795 is already inside. The caption
    // covers y from 5 to 29.
    for (const Case& c : cases)
        EXPECT_EQ(BaseFormHitTest(c.x, c.y, w, h, left, right), c.expected) << c.x << "," << c.y;
    // A left margin excludes x <= margin.
    EXPECT_EQ(BaseFormHitTest(75, 10, w, h, 75, right), Default);
    EXPECT_EQ(BaseFormHitTest(76, 10, w, h, 75, right), Caption);
}

TEST(HitTest, DraggableBitmapPanel) {
    const int w = 300, h = 100;
    struct Case {
        int x, y;
        THitArea expected;
    } cases[] = {
        {0, 0, TopLeft},    {299, 0, TopRight}, {299, 99, BottomRight}, {0, 99, BottomLeft},
        {2, 50, Left},      {150, 2, Top},      {297, 50, Right},       {150, 97, Bottom},
        {5, 10, Default},   {6, 10, Caption},   {294, 10, Caption},     {150, 24, Caption},
        {150, 25, Default}, {150, 60, Default},
    };
    // The panel leaves a gap between border and drag area: at y = 10, x = 5 gives Default and x =
    // 6 gives Caption.
    for (const Case& c : cases)
        EXPECT_EQ(BmpPanelHitTest(c.x, c.y, w, h), c.expected) << c.x << "," << c.y;
}

TEST(ShapeMask, OutsideIsTheTransparentColour) {
    TBitmap24 picture(3, 3, {0, 255, 0});
    picture.Set(1, 1, {10, 10, 10});
    // The dark pixel in the top row also fixes the row order: a mask read upside down would find
    // green at (1, 0).
    picture.Set(1, 0, {10, 10, 10});
    const TRgb transparent = TShapeMask::AutoTransparentColor(picture);
    EXPECT_EQ(transparent, (TRgb{0, 255, 0})); // bottom-left pixel
    const TShapeMask mask(picture, transparent);
    EXPECT_TRUE(mask.Contains(1, 1));
    EXPECT_TRUE(mask.Contains(1, 0));
    EXPECT_FALSE(mask.Contains(0, 0));
    EXPECT_FALSE(mask.Contains(2, 2));
    // Points outside the picture are outside the shape, and an empty mask contains nothing.
    EXPECT_FALSE(mask.Contains(-1, 1));
    EXPECT_FALSE(mask.Contains(3, 1));
    EXPECT_FALSE(TShapeMask().Contains(0, 0));
}

} // namespace
} // namespace ovx
