/*
 * Sorts a point into a sizing border, a caption strip or neither. Both window kinds ask the shared
 * border test first, so the caption gets only what the borders leave.
 */
#include "look/HitTest.h"

namespace ovx {

namespace {

// Corners first, then the sides: the order matters where they overlap.
THitArea Border(int x, int y, int w, int h) {
    // For w = 100 the left border is x up to 4 and the right one starts at 96.
    const bool left = x <= 4, top = y <= 4, right = x > w - 5, bottom = y > h - 5;
    if (left && top) return THitArea::TopLeft;
    if (right && top) return THitArea::TopRight;
    if (right && bottom) return THitArea::BottomRight;
    if (left && bottom) return THitArea::BottomLeft;
    if (left) return THitArea::Left;
    if (top) return THitArea::Top;
    if (right) return THitArea::Right;
    if (bottom) return THitArea::Bottom;
    return THitArea::Default;
}

} // namespace

THitArea BaseFormHitTest(int x, int y, int w, int h, int titleClickLeft, int titleClickRight) {
    const THitArea area = Border(x, y, w, h);
    if (area != THitArea::Default) return area;
    // Rows up to 4 were already claimed by the top border, so the caption answers for rows 5 to
    // 29.
    if (titleClickLeft < x && x < w - titleClickRight && 0 < y && y < 30) return THitArea::Caption;
    return THitArea::Default;
}

THitArea BmpPanelHitTest(int x, int y, int w, int h) {
    const THitArea area = Border(x, y, w, h);
    if (area != THitArea::Default) return area;
    // Column 5 belongs to neither border nor caption.
    if (6 <= x && x < w - 5 && 0 < y && y <= 24) return THitArea::Caption;
    return THitArea::Default;
}

} // namespace ovx
