#pragma once
// The inside of a shaped picture: every pixel not of the transparent colour.
#include "look/Bitmap24.h"

#include <vector>

namespace ovx {

class TShapeMask {
public:
    TShapeMask() = default;
    TShapeMask(const TBitmap24& picture, TRgb transparent);
    // The transparent colour a picture uses by default: its bottom-left pixel.
    static TRgb AutoTransparentColor(const TBitmap24& picture);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Contains(int x, int y) const;

private:
    int FWidth = 0, FHeight = 0;
    std::vector<bool> FInside;
};

} // namespace ovx
