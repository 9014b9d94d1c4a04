/*
 * Two switch tables translate a hit area into Qt terms, one for the cursor and one for the edges
 * to size; areas that are not a border or corner fall to the default.
 */
#include "look/ui/HitAreaQt.h"

namespace ovx {

Qt::CursorShape CursorForHitArea(THitArea area) {
    switch (area) {
    case THitArea::Left:
    case THitArea::Right:
        return Qt::SizeHorCursor;
    case THitArea::Top:
    case THitArea::Bottom:
        return Qt::SizeVerCursor;
    case THitArea::TopLeft:
    case THitArea::BottomRight:
        // Opposite corners share a diagonal: this cursor runs from top left to bottom right,
        // SizeBDiagCursor the other way.
        return Qt::SizeFDiagCursor;
    case THitArea::TopRight:
    case THitArea::BottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

Qt::Edges EdgesForHitArea(THitArea area) {
    switch (area) {
    case THitArea::Left:
        return Qt::LeftEdge;
    case THitArea::Right:
        return Qt::RightEdge;
    case THitArea::Top:
        return Qt::TopEdge;
    case THitArea::Bottom:
        return Qt::BottomEdge;
    case THitArea::TopLeft:
        // A corner sizes two edges at once, so the flags are combined.
        return Qt::TopEdge | Qt::LeftEdge;
    case THitArea::TopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case THitArea::BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case THitArea::BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

} // namespace ovx
