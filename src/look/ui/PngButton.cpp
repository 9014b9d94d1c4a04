/*
 * Draws a button from up to three pictures, with its text centred on top. Setting pictures
 * refreshes layout and display; mouse and button state then choose the picture at each repaint.
 */
#include "look/ui/PngButton.h"

#include "look/ui/PictureAccessibility.h"
#include <QPainter>

namespace ovx {

TPngButton::TPngButton(QWidget* parent) : QAbstractButton(parent) {
    InstallPictureAccessibility();
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TPngButton::LoadPictures(const QString& normal, const QString& hover, const QString& down) {
    SetPictures(QPixmap(normal), QPixmap(hover), QPixmap(down));
}

void TPngButton::SetPictures(const QPixmap& normal, const QPixmap& hover, const QPixmap& down) {
    FNormal = normal;
    FHover = hover;
    FDown = down;
    // The size hint follows the normal picture, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize TPngButton::sizeHint() const {
    return FNormal.isNull() ? QSize(30, 22) : FNormal.size();
}

void TPngButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A missing picture falls back: a pressed button without a down picture shows the hover
    // picture while under the mouse, otherwise the normal one.
    const QPixmap* picture = &FNormal;
    if (isDown() && !FDown.isNull())
        picture = &FDown;
    else if (FHovered && !FHover.isNull())
        picture = &FHover;
    if (!picture->isNull()) painter.drawPixmap(rect(), *picture);
    if (!text().isEmpty()) {
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::ButtonText));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}

void TPngButton::enterEvent(QEnterEvent* event) {
    FHovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TPngButton::leaveEvent(QEvent* event) {
    FHovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace ovx
