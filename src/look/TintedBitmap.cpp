/*
 * Keeps a picture as loaded beside the copy that is shown, and rebuilds that copy whenever picture
 * or tint changes.
 */
#include "look/TintedBitmap.h"

#include "look/Tint.h"

namespace ovx {

void TTintedBitmap::SetOriginal(TBitmap24 original) {
    FOriginal = std::move(original);
    FCurrent = FOriginal;
}

void TTintedBitmap::Tint(int32_t color, std::optional<TRgb> keyColor) {
    FCurrent = FOriginal;
    if (keyColor)
        TintBitmap(FCurrent, color, *keyColor);
    else
        TintBitmap(FCurrent, color);
}

} // namespace ovx
