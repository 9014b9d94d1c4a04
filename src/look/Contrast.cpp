/*
 * Linearises 8-bit sRGB channels, weighs them into a luminance and compares luminances to pick
 * black or white text.
 */
#include "look/Contrast.h"

#include <algorithm>
#include <cmath>

namespace ovx {
namespace {

double Linear(uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double RelativeLuminance(TRgb colour) {
    return 0.2126 * Linear(colour.R) + 0.7152 * Linear(colour.G) + 0.0722 * Linear(colour.B);
}

double ContrastRatio(TRgb a, TRgb b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TRgb ReadableTextOn(TRgb ground) {
    const TRgb black{0, 0, 0}, white{255, 255, 255};
    // A tie goes to black. Grey 128 gives about 5.3 with black and 3.9 with white, so black.
    return ContrastRatio(black, ground) >= ContrastRatio(white, ground) ? black : white;
}

} // namespace ovx
