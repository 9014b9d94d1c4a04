/*
 * Turns a picture into one flag per pixel, stored row by row, which Contains looks up.
 */
#include "look/ShapeMask.h"

namespace ovx {

TShapeMask::TShapeMask(const TBitmap24& picture, TRgb transparent)
    : FWidth(picture.Width), FHeight(picture.Height) {
    FInside.resize(static_cast<size_t>(FWidth) * FHeight);
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x)
            FInside[static_cast<size_t>(y) * FWidth + x] = !(picture.At(x, y) == transparent);
}

TRgb TShapeMask::AutoTransparentColor(const TBitmap24& picture) {
    return picture.Empty() ? TRgb{} : picture.At(0, picture.Height - 1);
}

bool TShapeMask::Contains(int x, int y) const {
    // Checked before indexing, because x equal to the width would otherwise read the first pixel
    // of the next row.
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return false;
    return FInside[static_cast<size_t>(y) * FWidth + x];
}

} // namespace ovx
