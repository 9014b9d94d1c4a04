/*
 * Keeps the layout's pieces as Qt images together with their sizes, then asks for a draw plan per
 * target rectangle and carries it out. Images and sizes are renewed together, because the plan is
 * computed from the sizes but its source rectangles index into the images.
 */
#include "look/ui/GlyphPainter.h"

#include "look/ui/QtBitmap.h"

namespace ovx {

void TGlyphPainter::Refresh(const TGlyphLayout& layout) {
    for (int i = 0; i < gpCount; ++i)
        FPieces[i] = ToQImage(layout.Pieces()[i]);
    FSizes = layout.PieceSizes();
}

bool TGlyphPainter::Paint(QPainter& painter, const QRect& target, bool transparent,
                          const QColor& fill) const {
    const TGlyphDrawPlan plan =
        PlanGlyphDraw(FSizes, {target.x(), target.y(), target.width(), target.height()});
    if (plan.Steps.empty()) return false;
    for (const TGlyphDrawStep& step : plan.Steps)
        painter.drawImage(QRect(step.Dst.X, step.Dst.Y, step.Dst.W, step.Dst.H),
                          FPieces[step.Piece],
                          QRect(step.Src.X, step.Src.Y, step.Src.W, step.Src.H));
    // The centre belongs to no step, so a transparent caller keeps whatever was painted there
    // before.
    if (!transparent && !plan.Centre.Empty())
        painter.fillRect(QRect(plan.Centre.X, plan.Centre.Y, plan.Centre.W, plan.Centre.H), fill);
    return true;
}

} // namespace ovx
