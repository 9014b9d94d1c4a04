/*
 * Cuts a source picture into eight border pieces and works out where they go when a target of
 * another size is framed. A change of border or source passes through Cut, which rebuilds the
 * pieces and then notifies. Planning uses only the sizes of the pieces and yields steps for the
 * caller to draw, so it touches no pixels.
 */
#include "look/GlyphLayout.h"

#include <algorithm>

namespace ovx {

std::array<TRect, gpCount> GlyphPieceRects(int width, int height, int left, int top, int right,
                                           int bottom) {
    // With a 10 x 10 source and borders of 3, the middle is 4 wide and the top edge is {3, 0, 4,
    // 3}. Borders wider than the source make it negative, and those edges come out empty.
    const int midW = width - left - right, midH = height - top - bottom;
    std::array<TRect, gpCount> rects{};
    rects[gpTopLeft] = {0, 0, left, top};
    rects[gpBottomLeft] = {0, height - bottom, left, bottom};
    rects[gpTopRight] = {width - right, 0, right, top};
    rects[gpBottomRight] = {width - right, height - bottom, right, bottom};
    rects[gpLeft] = {0, top, left, midH};
    rects[gpTop] = {left, 0, midW, top};
    rects[gpRight] = {width - right, top, right, midH};
    rects[gpBottom] = {left, height - bottom, midW, bottom};
    for (TRect& r : rects)
        if (r.Empty()) r = {};
    return rects;
}

TGlyphDrawPlan PlanGlyphDraw(const std::array<TSize, gpCount>& sizes, TRect target) {
    TGlyphDrawPlan plan;
    // One missing piece cancels the whole plan. This also guarantees that the repeat loop below
    // advances by at least one pixel.
    for (const TSize& s : sizes)
        if (s.W <= 0 || s.H <= 0) return plan;
    const int left = sizes[gpTopLeft].W, top = sizes[gpTopLeft].H;
    const int right = sizes[gpTopRight].W, bottom = sizes[gpBottomLeft].H;
    const int x0 = target.X, y0 = target.Y, x1 = target.X + target.W, y1 = target.Y + target.H;
    auto whole = [&](TGlyphPiece p) { return TRect{0, 0, sizes[p].W, sizes[p].H}; };
    auto add = [&](TGlyphPiece p, TRect src, TRect dst) {
        if (!src.Empty() && !dst.Empty()) plan.Steps.push_back({p, src, dst});
    };
    add(gpTopLeft, whole(gpTopLeft), {x0, y0, left, top});
    add(gpBottomLeft, whole(gpBottomLeft), {x0, y1 - bottom, left, bottom});
    add(gpTopRight, whole(gpTopRight), {x1 - right, y0, right, top});
    add(gpBottomRight, whole(gpBottomRight),
        {x1 - sizes[gpBottomRight].W, y1 - sizes[gpBottomRight].H, sizes[gpBottomRight].W,
         sizes[gpBottomRight].H});
    // Side edges repeat downwards; the last copy is cut at the bottom border.
    const int edgeTop = y0 + top, edgeBottom = y1 - bottom;
    for (TGlyphPiece p : {gpLeft, gpRight}) {
        const int x = p == gpLeft ? x0 : x1 - sizes[p].W;
        // With edges from 3 to 13 and a piece 4 high, copies start at 3, 7 and 11, and the last is
        // cut to 2 rows.
        for (int y = edgeTop; y < edgeBottom; y += sizes[p].H) {
            const int h = std::min(sizes[p].H, edgeBottom - y);
            add(p, {0, 0, sizes[p].W, h}, {x, y, sizes[p].W, h});
        }
    }
    // Top and bottom edges stretch between the corners.
    const int midW = (x1 - right) - (x0 + left);
    add(gpTop, whole(gpTop), {x0 + left, y0, midW, sizes[gpTop].H});
    add(gpBottom, whole(gpBottom), {x0 + left, y1 - sizes[gpBottom].H, midW, sizes[gpBottom].H});
    plan.Centre = {x0 + left, edgeTop, midW, edgeBottom - edgeTop};
    if (plan.Centre.Empty()) plan.Centre = {};
    return plan;
}

void TGlyphLayout::SetBorders(int left, int top, int right, int bottom) {
    FLeft = left, FTop = top, FRight = right, FBottom = bottom;
    Cut();
}

void TGlyphLayout::SetSource(TBitmap24 source) {
    FSource = std::move(source);
    Cut();
}

bool TGlyphLayout::Complete() const {
    return std::all_of(FPieces.begin(), FPieces.end(),
                       [](const TBitmap24& b) { return !b.Empty(); });
}

std::array<TSize, gpCount> TGlyphLayout::PieceSizes() const {
    std::array<TSize, gpCount> sizes{};
    for (int i = 0; i < gpCount; ++i)
        sizes[i] = {FPieces[i].Width, FPieces[i].Height};
    return sizes;
}

void TGlyphLayout::SetBorder(int& border, int value) {
    // An unchanged value neither cuts nor notifies, unlike SetBorders and SetSource, which do both
    // each time.
    if (border == value) return;
    border = value;
    Cut();
}

void TGlyphLayout::Cut() {
    const auto rects = GlyphPieceRects(FSource.Width, FSource.Height, FLeft, FTop, FRight, FBottom);
    for (int i = 0; i < gpCount; ++i)
        FPieces[i] = rects[i].Empty()
                         ? TBitmap24{}
                         : FSource.Copy(rects[i].X, rects[i].Y, rects[i].W, rects[i].H);
    // Called last, so a handler already sees the complete new set of pieces.
    if (OnChange) OnChange();
}

} // namespace ovx
