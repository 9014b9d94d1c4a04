#pragma once
// A picture together with the untinted original it came from. Every tint starts again from the
// original, so changing colours never accumulates rounding and colour B after colour A looks
// exactly like colour B alone.
#include "look/Bitmap24.h"

#include <optional>

namespace ovx {

class TTintedBitmap {
public:
    TTintedBitmap() = default;
    explicit TTintedBitmap(TBitmap24 original) { SetOriginal(std::move(original)); }

    void SetOriginal(TBitmap24 original);
    const TBitmap24& Original() const { return FOriginal; }
    const TBitmap24& Current() const { return FCurrent; }
    bool Empty() const { return FOriginal.Empty(); }

    // Tints the original with color; with a key colour its pixels stay as they are.
    void Tint(int32_t color, std::optional<TRgb> keyColor = std::nullopt);
    void Reset() { FCurrent = FOriginal; }

private:
    TBitmap24 FOriginal;
    TBitmap24 FCurrent;
};

} // namespace ovx
