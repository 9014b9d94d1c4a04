/*
 * Recolours pictures by way of hue, saturation and lightness. TintTable converts the interface
 * colour once with RgbToHsl and asks TintedPixel for the result at each possible lightness;
 * TintPixels then only looks its pixels up in that table, and the TintBitmap overloads pass a
 * bitmap's buffer on to it.
 */
#include "look/Tint.h"

#include <algorithm>
#include <cmath>

namespace ovx {

THsl RgbToHsl(TRgb rgb) {
    const double r = rgb.R / 255.0, g = rgb.G / 255.0, b = rgb.B / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    THsl hsl;
    const double l = (mx + mn) / 2;
    hsl.L = l * 100;
    // Greys leave here with hue and saturation 0, since the divisions by d below would be by zero.
    if (mx == mn) return hsl;
    const double d = mx - mn;
    const double s = l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
    double h;
    // The offset picks the third of the colour circle by the largest channel. Pure blue gives 0 +
    // 4, and 4 / 6 of the circle is 240 degrees.
    if (r == mx)
        h = (g - b) / d;
    else if (g != mx)
        h = (r - g) / d + 4;
    else
        h = (b - r) / d + 2;
    h /= 6;
    // Reds with more blue than green come out negative: (255, 0, 128) gives about -0.084, which
    // wraps to 0.916 or 330 degrees.
    if (h < 0) h += 1;
    hsl.H = h * 360;
    hsl.S = s * 100;
    return hsl;
}

long RoundHalfEven(double x) {
    const double lower = std::floor(x);
    const double diff = x - lower;
    if (diff < 0.5) return static_cast<long>(lower);
    if (diff > 0.5) return static_cast<long>(lower) + 1;
    // Reached only for exact halves: 2.5 gives 2 and 3.5 gives 4.
    const auto even = static_cast<long>(lower);
    return even % 2 == 0 ? even : even + 1;
}

namespace {

uint8_t Clamp8(long v) {
    return static_cast<uint8_t>(std::clamp<long>(v, 0, 255));
}

} // namespace

TRgb TintedPixel(const THsl& colourHsl, double pixelL) {
    const double h = colourHsl.H, s = colourHsl.S, l = pixelL;
    // Written as negated ranges so that NaN is rejected too; such input yields a default TRgb.
    if (!(h >= 0 && h < 360) || !(s >= 0 && s <= 100) || !(l >= 0 && l <= 100)) return {};
    // The pure hue comes first: within each 60 degrees one channel ramps at 4.25 = 255 / 60 per
    // degree while the others stay at 0 or 255.
    long c[3];
    if (h <= 60) {
        c[0] = 255, c[1] = RoundHalfEven(4.25 * h), c[2] = 0;
    } else if (h <= 120) {
        c[0] = RoundHalfEven(255 - 4.25 * (h - 60)), c[1] = 255, c[2] = 0;
    } else if (h <= 180) {
        c[0] = 0, c[1] = 255, c[2] = RoundHalfEven(4.25 * (h - 120));
    } else if (h <= 240) {
        c[0] = 0, c[1] = RoundHalfEven(255 - 4.25 * (h - 180)), c[2] = 255;
    } else if (h <= 300) {
        c[0] = RoundHalfEven(4.25 * (h - 240)), c[1] = 0, c[2] = 255;
    } else {
        c[0] = 255, c[1] = 0, c[2] = RoundHalfEven(255 - 4.25 * (h - 300));
    }
    // Missing saturation pulls the channels towards 128. At 50 percent, 255 becomes 191.5, rounded
    // to 192, and 0 becomes 64.
    const double e = std::fabs(s - 100) / 100;
    for (long& v : c)
        v = RoundHalfEven(v - (v - 128) * e);
    // Lightness 50 changes nothing, 100 ends in white and 0 in black. At 75, f is 0.5 and a
    // channel of 192 becomes 223.5, rounded to 224.
    const double f = (l - 50) / 50;
    if (f > 0)
        for (long& v : c)
            v = RoundHalfEven(v + f * (255 - v));
    else if (f < 0)
        for (long& v : c)
            v = RoundHalfEven(v + f * v);
    return {Clamp8(c[0]), Clamp8(c[1]), Clamp8(c[2])};
}

std::array<TRgb, 511> TintTable(int32_t color) {
    const THsl colourHsl = RgbToHsl(ColorToRgb(color));
    std::array<TRgb, 511> table;
    for (int sum = 0; sum <= 510; ++sum) {
        // The same lightness RgbToHsl gives for a pixel whose max and min add up to sum.
        const int mx = std::min(sum, 255), mn = sum - mx;
        // For sum 300 the pair is 255 and 45, giving a lightness of about 58.8 percent.
        const double l = (mx / 255.0 + mn / 255.0) / 2 * 100;
        table[sum] = TintedPixel(colourHsl, l);
    }
    return table;
}

void TintPixels(uint8_t* data, int width, int height, int stride, int32_t color,
                const TRgb* keyColor) {
    if (!data || width <= 0 || height <= 0) return;
    const auto table = TintTable(color);
    for (int y = 0; y < height; ++y) {
        // Rows start at multiples of stride, so padding bytes at their ends stay untouched.
        uint8_t* p = data + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x, p += 3) {
            if (keyColor && p[0] == keyColor->R && p[1] == keyColor->G && p[2] == keyColor->B)
                continue;
            // At most 255 + 255 = 510, the last index of the table.
            const int sum = std::max({p[0], p[1], p[2]}) + std::min({p[0], p[1], p[2]});
            const TRgb out = table[sum];
            p[0] = out.R;
            p[1] = out.G;
            p[2] = out.B;
        }
    }
}

void TintBitmap(TBitmap24& bitmap, int32_t color) {
    TintPixels(bitmap.Pixels.data(), bitmap.Width, bitmap.Height, bitmap.Stride(), color);
}

void TintBitmap(TBitmap24& bitmap, int32_t color, TRgb keyColor) {
    TintPixels(bitmap.Pixels.data(), bitmap.Width, bitmap.Height, bitmap.Stride(), color,
               &keyColor);
}

} // namespace ovx
