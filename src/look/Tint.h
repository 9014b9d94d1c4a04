#pragma once
// Tinting a picture with an interface colour: every pixel takes the colour's hue and saturation
// and keeps its own lightness, so a picture can be tinted again with another colour.
#include "look/Bitmap24.h"

#include <array>
#include <cstdint>

namespace ovx {

struct THsl {
    double H = 0; // degrees, [0, 360)
    double S = 0; // percent
    double L = 0; // percent
};

THsl RgbToHsl(TRgb rgb);

// Integer nearest to x, halves going to the even neighbour.
long RoundHalfEven(double x);

// The new pixel for a pixel of lightness pixelL (percent) under a colour of hue and saturation
// from colourHsl.
TRgb TintedPixel(const THsl& colourHsl, double pixelL);

// Pixels whose max + min channel sum is the index: the result only depends on that sum, so one
// table of 511 entries serves a whole picture.
std::array<TRgb, 511> TintTable(int32_t color);

// Tints a 24-bit buffer (R, G, B order, `stride` bytes per row) in place. With a key colour the
// pixels of that colour are left alone.
void TintPixels(uint8_t* data, int width, int height, int stride, int32_t color,
                const TRgb* keyColor = nullptr);
void TintBitmap(TBitmap24& bitmap, int32_t color);
void TintBitmap(TBitmap24& bitmap, int32_t color, TRgb keyColor);

} // namespace ovx
