/*
 * Draws a button from a picture and takes clicks, hover and hints only within the picture's shape.
 * SetBitmap derives the transparent colour and the hit mask from the shape picture; Masked uses
 * that colour to clear the outside pixels of each picture. SetBitmap must therefore run before
 * SetBitmapUp and SetBitmapDown, whose pictures are masked once, with the colour known at that
 * time. The mouse handlers keep the pressed and hovered flags from which paintEvent picks the
 * picture.
 */
#include "look/ui/NoShape.h"

#include "look/ui/PictureAccessibility.h"
#include "look/ui/QtBitmap.h"

#include <QMouseEvent>
#include <QPainter>

namespace ovx {

TNoShape::TNoShape(QWidget* parent) : QWidget(parent) {
    InstallPictureAccessibility();
    resize(80, 80);
    // Without tracking, moves arrive only while a button is held and hovering would go unnoticed.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

QPixmap TNoShape::Masked(const QImage& picture) const {
    if (picture.isNull()) return {};
    // Pixels of the transparent colour become fully see-through.
    QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    // Alpha is left out of the comparison: with key 0xFF00FF, a pixel 0xFFFF00FF matches and
    // becomes 0. The 32-bit format above is what allows reading a line as QRgb values.
    const QRgb key = FTransparent & 0xFFFFFF;
    for (int y = 0; y < argb.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
    }
    return QPixmap::fromImage(argb);
}

void TNoShape::SetBitmap(const QImage& picture) {
    FBitmap = picture;
    const TBitmap24 bitmap = ToBitmap24(picture);
    const TRgb key = TShapeMask::AutoTransparentColor(bitmap);
    // Must be set before Masked is called below, which reads it.
    FTransparent = qRgb(key.R, key.G, key.B);
    FMask = TShapeMask(bitmap, key);
    FNormal = Masked(picture);
    if (FAutoSize && !picture.isNull()) resize(picture.size());
    update();
}

bool TNoShape::LoadBitmap(const QString& fileName) {
    QImage picture;
    // A file that cannot be read leaves the present picture and mask in place.
    if (!picture.load(fileName)) return false;
    SetBitmap(picture);
    return true;
}

void TNoShape::SetBitmapUp(const QImage& picture) {
    FUp = Masked(picture);
    update();
}

void TNoShape::SetBitmapDown(const QImage& picture) {
    FDown = Masked(picture);
    update();
}

void TNoShape::SetAutoSize(bool on) {
    FAutoSize = on;
    if (on && !FBitmap.isNull()) resize(FBitmap.size());
}

void TNoShape::SetCaption(const QString& caption) {
    FCaption = caption;
    update();
}

bool TNoShape::event(QEvent* event) {
    // Outside the shape there is no hint.
    if (event->type() == QEvent::ToolTip && FPreciseHint) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (!InShape(help->pos())) {
            event->ignore();
            // Returning true without calling QWidget::event keeps the tip from being shown.
            return true;
        }
    }
    return QWidget::event(event);
}

void TNoShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPixmap* picture = &FNormal;
    // Pressed goes before hovered. With no pressed picture, a hovered button falls back to the
    // hover picture, then to the shape picture.
    if (FPressed && !FDown.isNull())
        picture = &FDown;
    else if (FHovered && !FUp.isNull())
        picture = &FUp;
    // Pressed: drawn one pixel lower and to the right.
    const QPoint offset = FPressed ? QPoint(1, 1) : QPoint(0, 0);
    if (!picture->isNull()) painter.drawPixmap(offset, *picture);
    if (!FCaption.isEmpty()) painter.drawText(rect().translated(offset), Qt::AlignCenter, FCaption);
}

void TNoShape::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && InShape(event->position().toPoint())) {
        FPressed = true;
        update();
        return;
    }
    // QWidget ignores the press, so one outside the shape passes on to the parent.
    QWidget::mousePressEvent(event);
}

void TNoShape::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && FPressed) {
        // Cleared before clicked is emitted, so a handler already sees IsPressed() as false.
        // Releasing outside the shape only ends the press.
        FPressed = false;
        update();
        if (InShape(event->position().toPoint())) emit clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TNoShape::mouseMoveEvent(QMouseEvent* event) {
    const bool inside = InShape(event->position().toPoint());
    // Cursor and repaint are needed only when the mouse crosses the shape's edge, not on each
    // move.
    if (inside != FHovered) {
        FHovered = inside;
        // The default cursor outside the shape; the control's own cursor inside.
        if (inside)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void TNoShape::leaveEvent(QEvent* event) {
    // The last move may have been inside the shape; without this the hover picture would stay
    // after the mouse has left.
    FHovered = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace ovx
