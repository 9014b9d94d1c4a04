#pragma once
// Nine-part drawing of a frame picture: four fixed corners, edges that repeat (left, right) or
// stretch (top, bottom), and a centre filled with the control's colour.
#include "look/Bitmap24.h"

#include <array>
#include <functional>
#include <vector>

namespace ovx {

struct TRect {
    int X = 0, Y = 0, W = 0, H = 0;
    bool Empty() const { return W <= 0 || H <= 0; }
    bool operator==(const TRect&) const = default;
};

// Order of the cut pieces.
enum TGlyphPiece {
    gpTopLeft,
    gpBottomLeft,
    gpTopRight,
    gpBottomRight,
    gpLeft,
    gpTop,
    gpRight,
    gpBottom,
    gpCount
};

// Where each piece lies in a source of width x height; zero or negative sizes come out empty.
std::array<TRect, gpCount> GlyphPieceRects(int width, int height, int left, int top, int right,
                                           int bottom);

// One copy of a piece: Src is the part of the piece used, Dst where it goes (stretched when the
// sizes differ).
struct TGlyphDrawStep {
    TGlyphPiece Piece;
    TRect Src;
    TRect Dst;
    bool operator==(const TGlyphDrawStep&) const = default;
};

struct TGlyphDrawPlan {
    std::vector<TGlyphDrawStep> Steps; // empty when a piece is missing
    TRect Centre;                      // filled with the control's colour unless transparent
};

struct TSize {
    int W = 0, H = 0;
};

TGlyphDrawPlan PlanGlyphDraw(const std::array<TSize, gpCount>& pieceSizes, TRect target);

// Border widths plus the source picture and its eight pieces, cut again on every change.
class TGlyphLayout {
public:
    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Right() const { return FRight; }
    int Bottom() const { return FBottom; }
    void SetLeft(int value) { SetBorder(FLeft, value); }
    void SetTop(int value) { SetBorder(FTop, value); }
    void SetRight(int value) { SetBorder(FRight, value); }
    void SetBottom(int value) { SetBorder(FBottom, value); }
    // Sets all four without cutting in between; cuts and notifies once.
    void SetBorders(int left, int top, int right, int bottom);

    const TBitmap24& Source() const { return FSource; }
    void SetSource(TBitmap24 source);

    const std::array<TBitmap24, gpCount>& Pieces() const { return FPieces; }
    // True when every piece has pixels; drawing happens only then.
    bool Complete() const;
    std::array<TSize, gpCount> PieceSizes() const;
    TGlyphDrawPlan Plan(TRect target) const { return PlanGlyphDraw(PieceSizes(), target); }

    std::function<void()> OnChange;

private:
    void SetBorder(int& border, int value);
    void Cut();

    int FLeft = 0, FTop = 0, FRight = 0, FBottom = 0;
    TBitmap24 FSource;
    std::array<TBitmap24, gpCount> FPieces;
};

} // namespace ovx
