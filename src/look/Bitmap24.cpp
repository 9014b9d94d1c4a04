/*
 * Stores pictures as tightly packed RGB bytes and converts single colours to and from integers
 * with red in the lowest byte. Pixel access and copying share one offset formula, (y * Width + x)
 * * 3.
 */
#include "look/Bitmap24.h"

#include <algorithm>

namespace ovx {

TRgb ColorToRgb(int32_t color) {
    if (color == -1) return {255, 255, 255};
    const auto value = static_cast<uint32_t>(color);
    return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF),
            static_cast<uint8_t>((value >> 16) & 0xFF)};
}

// The top byte stays zero: {1, 2, 3} becomes 0x030201, and white becomes 0x00FFFFFF, not -1.
int32_t RgbToColor(TRgb rgb) {
    return rgb.R | (rgb.G << 8) | (rgb.B << 16);
}

TBitmap24::TBitmap24(int width, int height, TRgb fill)
    : Width(std::max(width, 0)), Height(std::max(height, 0)) {
    Pixels.resize(static_cast<size_t>(Width) * Height * 3);
    for (size_t i = 0; i < Pixels.size(); i += 3) {
        Pixels[i] = fill.R;
        Pixels[i + 1] = fill.G;
        Pixels[i + 2] = fill.B;
    }
    // A picture without pixels loses both dimensions, so a 5 x 0 picture equals a default one.
    if (Pixels.empty()) Width = Height = 0;
}

// Does no range check; x and y must lie inside the picture.
TRgb TBitmap24::At(int x, int y) const {
    const uint8_t* p = &Pixels[(static_cast<size_t>(y) * Width + x) * 3];
    return {p[0], p[1], p[2]};
}

void TBitmap24::Set(int x, int y, TRgb rgb) {
    uint8_t* p = &Pixels[(static_cast<size_t>(y) * Width + x) * 3];
    p[0] = rgb.R;
    p[1] = rgb.G;
    p[2] = rgb.B;
}

TBitmap24 TBitmap24::Copy(int x, int y, int width, int height) const {
    // Clipping moves the origin too: x = -2 with width 5 leaves columns 0 to 2.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + width, Width), bottom = std::min(y + height, Height);
    if (right <= left || bottom <= top) return {};
    TBitmap24 part(right - left, bottom - top);
    for (int row = top; row < bottom; ++row)
        std::copy_n(&Pixels[(static_cast<size_t>(row) * Width + left) * 3], part.Stride(),
                    &part.Pixels[static_cast<size_t>(row - top) * part.Stride()]);
    return part;
}

} // namespace ovx
