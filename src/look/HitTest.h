#pragma once
// Which part of a frameless window a point belongs to, for moving and sizing it by hand.
namespace ovx {

enum class THitArea {
    Default, // not answered here: the ordinary rule of the control applies
    Caption,
    Left,
    Right,
    Top,
    TopLeft,
    TopRight,
    Bottom,
    BottomLeft,
    BottomRight
};

// The skinned window: 5-pixel sizing borders and a caption strip of rows 1 to 29 between the
// two margins.
THitArea BaseFormHitTest(int x, int y, int width, int height, int titleClickLeft,
                         int titleClickRight);
// The bitmap panel that can be dragged: 5-pixel borders, caption for 6 <= x < width - 5 and
// 0 < y <= 24.
THitArea BmpPanelHitTest(int x, int y, int width, int height);

} // namespace ovx
