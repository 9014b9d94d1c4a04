/*
 * Copies pictures between QImage and TBitmap24, going through the RGB888 format both ways; alpha
 * is lost. Null or empty input gives an empty result.
 */
#include "look/ui/QtBitmap.h"

#include <cstring>

namespace ovx {

TBitmap24 ToBitmap24(const QImage& image) {
    if (image.isNull()) return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    TBitmap24 bitmap(rgb.width(), rgb.height());
    // QImage pads its rows to 4 bytes, so 5 pixels take 16 bytes, not 15. Copying row by row lets
    // each side keep its own row length.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(&bitmap.Pixels[static_cast<size_t>(y) * bitmap.Stride()], rgb.constScanLine(y),
                    bitmap.Stride());
    return bitmap;
}

QImage ToQImage(const TBitmap24& bitmap) {
    if (bitmap.Empty()) return {};
    // The QImage only borrows the buffer, so copy it before returning.
    return QImage(bitmap.Pixels.data(), bitmap.Width, bitmap.Height, bitmap.Stride(),
                  QImage::Format_RGB888)
        .copy();
}

TBitmap24 LoadBitmap24(const QString& path) {
    QImage image;
    if (path.isEmpty() || !image.load(path)) return {};
    return ToBitmap24(image);
}

} // namespace ovx
