#pragma once
// A 24-bit picture in memory: the common ground of the tinting, slicing and shape rules and of
// the widgets that draw them.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovx {

struct TRgb {
    uint8_t R = 0, G = 0, B = 0;
    bool operator==(const TRgb&) const = default;
};

// Colour values are 00BBGGRR; -1 stands for white in the tint rule. Other values with high bits
// set (system colour codes) keep only their low 24 bits.
TRgb ColorToRgb(int32_t color);
int32_t RgbToColor(TRgb rgb);

// Pixels in R, G, B order, rows top to bottom, no padding between rows.
struct TBitmap24 {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;

    TBitmap24() = default;
    TBitmap24(int width, int height, TRgb fill = {});

    bool Empty() const { return Width <= 0 || Height <= 0; }
    int Stride() const { return Width * 3; }
    TRgb At(int x, int y) const;
    void Set(int x, int y, TRgb rgb);
    // The part inside the picture of the given rectangle; empty when nothing is left.
    TBitmap24 Copy(int x, int y, int width, int height) const;
    bool operator==(const TBitmap24&) const = default;
};

} // namespace ovx
