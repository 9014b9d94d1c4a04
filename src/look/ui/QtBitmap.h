#pragma once
// Moving pictures between QImage and the plain 24-bit buffers of the look rules.
#include "look/Bitmap24.h"

#include <QColor>
#include <QImage>
#include <QString>

namespace ovx {

TBitmap24 ToBitmap24(const QImage& image);
QImage ToQImage(const TBitmap24& bitmap);
// An empty bitmap when the file is missing or not a picture.
TBitmap24 LoadBitmap24(const QString& path);
inline QColor ToQColor(TRgb rgb) {
    return QColor(rgb.R, rgb.G, rgb.B);
}
// A 00BBGGRR colour value; -1 gives white.
inline QColor ColorValueToQColor(int32_t color) {
    return ToQColor(ColorToRgb(color));
}
inline int32_t QColorToColorValue(const QColor& c) {
    return RgbToColor({static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                       static_cast<uint8_t>(c.blue())});
}

} // namespace ovx
