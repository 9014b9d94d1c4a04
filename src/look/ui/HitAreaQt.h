#pragma once
// What a hit area means to Qt: the mouse cursor shown over it and the window edges it sizes.
#include "look/HitTest.h"

#include <Qt>

namespace ovx {

// The sizing cursor of a border or corner; the arrow for everything else.
Qt::CursorShape CursorForHitArea(THitArea area);
// The edges a border or corner sizes; none for everything else.
Qt::Edges EdgesForHitArea(THitArea area);

} // namespace ovx
