/*
 * Checks the recolouring of skin pictures: a pixel keeps its own lightness and takes hue and
 * saturation from the chosen colour. The parts build on each other, from rounding and the HSL
 * conversion over the single pixel to whole bitmaps, and the bitmap result is compared with the
 * pixel rule. TTintedBitmap keeps the original picture, so that changing colours does not add up
 * rounding errors. Random data uses a fixed seed, so runs repeat.
 */
#include "look/Tint.h"
#include "look/TintedBitmap.h"

#include <gtest/gtest.h>

#include <random>

namespace ovx {
namespace {

TEST(Tint, RoundsHalvesToEven) {
    const std::pair<double, long> cases[] = {{0.5, 0},     {1.5, 2},  {2.5, 2},      {127.5, 128},
                                             {191.5, 192}, {-0.5, 0}, {-1.5, -2},    {3.49, 3},
                                             {3.51, 4},    {4.25, 4}, {174.118, 174}};
    // An exact half goes to the even neighbour, so 2.5 gives 2 and 1.5 also gives 2; std::lround
    // would give 3 for the first.
    for (auto [x, expected] : cases)
        EXPECT_EQ(RoundHalfEven(x), expected) << x;
}

TEST(Tint, HslOfColours) {
    struct Case {
        TRgb rgb;
        double h, s, l;
    } cases[] = {
        {{1, 156, 228}, 199.0308370, 99.1266376, 44.9019608}, // 水晶蓝 $00E49C01
        {{230, 0, 5}, 358.6956522, 100, 45.0980392},          // 玫瑰红: negative hue wraps
        {{255, 255, 255}, 0, 0, 100},
        {{0, 255, 0}, 120, 100, 50},
        {{0, 0, 255}, 240, 100, 50},
        {{128, 128, 128}, 0, 0, 50.1960784},
    };
    for (const Case& c : cases) {
        // H is in degrees, S and L in percent. For {230, 0, 5} the hue is 60 * (0 - 5) / 230 =
        // -1.304, and adding 360 gives 358.696. Greys have no hue and report 0 for both H and S.
        const THsl hsl = RgbToHsl(c.rgb);
        EXPECT_NEAR(hsl.H, c.h, 1e-6);
        EXPECT_NEAR(hsl.S, c.s, 1e-6);
        EXPECT_NEAR(hsl.L, c.l, 1e-6);
    }
}

// Worked by hand: pure hue with the 4.25 slope, then saturation, then lightness.
TEST(Tint, PixelFromHueSaturationLightness) {
    // Row {30, 50, 50} in steps: hue 30 * 4.25 = 127.5 rounds to 128 and gives {255, 128, 0}. Half
    // saturation moves each channel halfway to grey 128, giving 191.5, 128 and 64, so {192, 128,
    // 64}. Lightness 50 changes nothing; above it channels move towards 255, below it towards 0.
    struct Case {
        double h, s, l;
        TRgb expected;
    } cases[] = {
        {2, 100, 50, {255, 8, 0}},    // 8.5 goes to 8
        {6, 100, 50, {255, 26, 0}},   // 25.5 goes to 26
        {90, 100, 50, {128, 255, 0}}, // 127.5 goes to 128
        {120, 100, 50, {0, 255, 0}},  // boundary belongs to the lower band
        {180, 100, 50, {0, 255, 255}},
        {30, 50, 50, {192, 128, 64}},  // saturation halves: 191.5 -> 192
        {200, 0, 75, {192, 192, 192}}, // grey, lighter: 191.5 -> 192
        {300, 100, 25, {128, 0, 128}}, // darker: 127.5 -> 128
        {359, 100, 50, {255, 0, 4}},
        {360, 100, 50, {0, 0, 0}}, // out of range: black
        {10, 101, 50, {0, 0, 0}},
        {10, 50, -1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The lightness comes from the second argument; the 0 inside the THsl stands for the
        // colour's own, which does not shape the result.
        const TRgb out = TintedPixel({c.h, c.s, 0}, c.l);
        EXPECT_EQ(out, c.expected) << c.h << " " << c.s << " " << c.l << " -> " << int(out.R) << ","
                                   << int(out.G) << "," << int(out.B);
    }
}

TEST(Tint, BitmapPixelsByColour) {
    struct Case {
        int32_t color;
        TRgb pixel;
        TRgb expected;
    } cases[] = {
        {-1, {255, 255, 255}, {255, 255, 255}},         {-1, {0, 0, 0}, {0, 0, 0}},
        {-1, {200, 100, 50}, {125, 125, 125}},          {-1, {255, 0, 0}, {128, 128, 128}},
        {0, {10, 200, 240}, {125, 125, 125}}, // no colour at all also gives grey
        {0x00E49C01, {128, 128, 128}, {2, 174, 254}},   {0x000500E6, {64, 64, 64}, {128, 0, 3}},
        {0x000500E6, {255, 255, 255}, {255, 255, 255}},
    };
    // Colours hold red in the low byte, so 0x000500E6 is {230, 0, 5}. Its pure hue is {255, 0, 6};
    // pixel {64, 64, 64} has lightness 25.1 percent, which scales that by about 0.502 to {128, 0,
    // 3}. For grey, {200, 100, 50} gives (200 + 50) / 2 = 125.
    for (const Case& c : cases) {
        TBitmap24 bitmap(1, 1, c.pixel);
        TintBitmap(bitmap, c.color);
        EXPECT_EQ(bitmap.At(0, 0), c.expected) << std::hex << c.color;
    }
}

TEST(Tint, TableMatchesPixelByPixelRule) {
    std::mt19937 random(7);
    for (int32_t color : {0, -1, 0x00E49C01, 0x000069AC, 0x00A6DFAB, 0x0086005B, 0x00123456}) {
        const THsl colourHsl = RgbToHsl(ColorToRgb(color));
        TBitmap24 bitmap(64, 64);
        for (uint8_t& byte : bitmap.Pixels)
            byte = static_cast<uint8_t>(random());
        // Tints a copy, since the comparison needs the lightness of the untouched pixels.
        TBitmap24 tinted = bitmap;
        TintBitmap(tinted, color);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(tinted.At(x, y), TintedPixel(colourHsl, RgbToHsl(bitmap.At(x, y)).L));
    }
}

TEST(Tint, KeyColourPixelsAndRowPaddingStayUntouched) {
    // Two rows of 2 pixels with 2 padding bytes each.
    uint8_t data[16] = {255, 0, 255, 10, 20, 30, 0xAA, 0xBB, 10, 20, 30, 255, 0, 255, 0xCC, 0xDD};
    const TRgb key{255, 0, 255};
    // The row step is 8 bytes: 2 pixels of 3 bytes plus 2 of padding, so the second row starts at
    // byte 8 and its key pixel at byte 11.
    TintPixels(data, 2, 2, 8, -1, &key);
    EXPECT_EQ((TRgb{data[0], data[1], data[2]}), key);
    EXPECT_EQ((TRgb{data[11], data[12], data[13]}), key);
    EXPECT_EQ(data[3], data[4]);
    EXPECT_EQ(data[4], data[5]);
    // The pixel 10, 20, 30 turns into 20, 20, 20. Its middle byte already had that value, so the
    // first byte is the one that proves a change.
    EXPECT_NE(data[3], 10);
    EXPECT_EQ(data[6], 0xAA);
    EXPECT_EQ(data[15], 0xDD);
}

TEST(Tint, GreyKeepsLightAndDarkAreas) {
    TBitmap24 ramp(256, 1);
    for (int x = 0; x < 256; ++x)
        ramp.Set(x, 0, {static_cast<uint8_t>(x), 40, 200});
    TintBitmap(ramp, -1);
    int last = -1;
    for (int x = 0; x < 256; ++x) {
        const TRgb p = ramp.At(x, 0);
        EXPECT_TRUE(p.R == p.G && p.G == p.B);
        // Equal neighbours are expected: for red from 40 to 200 the largest and smallest channels
        // stay 200 and 40, so the grey stays at 120. It starts at 100 and ends at 148.
        EXPECT_GE(p.R, last);
        last = p.R;
    }
}

TEST(Tint, SecondColourReplacesTheFirst) {
    const int32_t colours[] = {0x00E49C01, 0x000069AC, 0x00A6DFAB, 0x000500E6, -1};
    TBitmap24 picture(511, 1);
    for (int sum = 0; sum <= 510; ++sum)
        picture.Set(sum, 0,
                    {static_cast<uint8_t>(std::min(sum, 255)), 0,
                     static_cast<uint8_t>(sum - std::min(sum, 255))});
    int differing = 0;
    for (int32_t first : colours)
        for (int32_t second : colours) {
            // Tinting the tinted pixels again drifts by at most one step of rounding...
            TBitmap24 twice = picture, once = picture;
            TintBitmap(twice, first);
            TintBitmap(twice, second);
            TintBitmap(once, second);
            for (size_t i = 0; i < once.Pixels.size(); ++i) {
                // The slack of 1 applies to each colour byte, and the pairs include tinting twice
                // with the same colour.
                ASSERT_LE(std::abs(once.Pixels[i] - twice.Pixels[i]), 1);
                differing += once.Pixels[i] != twice.Pixels[i];
            }
            // ...which is why a held picture always tints from its original.
            TTintedBitmap held(picture);
            held.Tint(first);
            held.Tint(second);
            // Exact equality is required here: the second Tint must give the same bytes as a
            // single tint of the original.
            EXPECT_EQ(held.Current(), once);
        }
    // Proves that the drift really occurs with these colours; without it the comparison with the
    // held picture would show nothing.
    EXPECT_GT(differing, 0);
}

TEST(Tint, HeldPictureKeepsKeyColourAndResets) {
    TBitmap24 picture(2, 1, {255, 0, 255});
    picture.Set(1, 0, {90, 90, 90});
    TTintedBitmap held(picture);
    // The optional second argument is the key colour, whose pixels are left as they are.
    held.Tint(0x00E49C01, TRgb{255, 0, 255});
    EXPECT_EQ(held.Current().At(0, 0), (TRgb{255, 0, 255}));
    EXPECT_NE(held.Current().At(1, 0), (TRgb{90, 90, 90}));
    // Reset brings back the original bytes, which the tinted ones could not be turned back into.
    held.Reset();
    EXPECT_EQ(held.Current(), picture);
}

} // namespace
} // namespace ovx
