#pragma once
// How well text reads on its ground, by the WCAG 2 definition: the ratio of the two colours'
// relative luminances, each plus 0.05, from 1:1 (none) to 21:1 (black on white). Body text
// wants at least 4.5:1.
#include "look/Bitmap24.h"

namespace ovx {

inline constexpr double kReadableContrast = 4.5;

// Relative luminance of an sRGB colour, 0 (black) to 1 (white).
double RelativeLuminance(TRgb colour);
double ContrastRatio(TRgb a, TRgb b);
// Black or white, whichever reads better on the ground (at least 4.58:1 either way).
TRgb ReadableTextOn(TRgb ground);

} // namespace ovx
