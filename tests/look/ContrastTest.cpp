#include "look/Contrast.h"

#include <gtest/gtest.h>

namespace ovx {
namespace {

TEST(Contrast, RatiosOfKnownPairs) {
    struct Case {
        TRgb A, B;
        double Ratio;
    } cases[] = {
        {{0, 0, 0}, {255, 255, 255}, 21.0},
        {{255, 255, 255}, {0, 0, 0}, 21.0}, // the order does not matter
        {{119, 119, 119}, {255, 255, 255}, 4.48},
        {{0, 0, 128}, {34, 96, 170}, 2.53}, // navy on a mid blue: unreadable
        {{200, 0, 0}, {200, 0, 0}, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ContrastRatio(c.A, c.B), c.Ratio, 0.01)
            << int(c.A.R) << "," << int(c.A.G) << "," << int(c.A.B);
}

TEST(Contrast, ReadableTextIsBlackOnLightAndWhiteOnDark) {
    const TRgb black{0, 0, 0}, white{255, 255, 255};
    EXPECT_EQ(ReadableTextOn({236, 241, 247}), black);
    EXPECT_EQ(ReadableTextOn({44, 46, 52}), white);
    // The hardest ground still leaves 4.58:1 with one of the two.
    for (int grey = 0; grey < 256; ++grey) {
        const TRgb ground{uint8_t(grey), uint8_t(grey), uint8_t(grey)};
        EXPECT_GE(ContrastRatio(ReadableTextOn(ground), ground), 4.58) << grey;
    }
}

} // namespace
} // namespace ovx
