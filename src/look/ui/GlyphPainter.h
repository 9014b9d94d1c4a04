#pragma once
// Draws a TGlyphLayout with QPainter, keeping Qt copies of its pieces.
#include "look/GlyphLayout.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <array>

namespace ovx {

class TGlyphPainter {
public:
    // Takes new copies of the layout's pieces (call after every change of the layout).
    void Refresh(const TGlyphLayout& layout);
    // Draws into target; unless transparent the centre is filled with fill. Returns false
    // (drawing nothing) while a piece is missing.
    bool Paint(QPainter& painter, const QRect& target, bool transparent, const QColor& fill) const;

private:
    std::array<QImage, gpCount> FPieces;
    std::array<TSize, gpCount> FSizes{};
};

} // namespace ovx
