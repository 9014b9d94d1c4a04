/*
 * A label that acts as a link: it shows the link colour under the mouse and emits LinkClicked on a
 * left-button release inside it.
 */
#include "look/ui/LinkedLabel.h"

#include "look/ui/PictureAccessibility.h"
#include <QMouseEvent>

namespace ovx {

TLinkedLabel::TLinkedLabel(QWidget* parent) : QLabel(parent) {
    InstallPictureAccessibility();
    setCursor(Qt::PointingHandCursor);
}

void TLinkedLabel::SetFontColor(const QColor& color) {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void TLinkedLabel::enterEvent(QEnterEvent* event) {
    // Saved on each entry, so a colour set between two visits is the one restored.
    FSavedColor = FontColor();
    SetFontColor(FLinkColor);
    QLabel::enterEvent(event);
}

void TLinkedLabel::leaveEvent(QEvent* event) {
    if (FSavedColor.isValid()) SetFontColor(FSavedColor);
    QLabel::leaveEvent(event);
}

void TLinkedLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the label cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit LinkClicked(FLink);
    QLabel::mouseReleaseEvent(event);
}

} // namespace ovx
