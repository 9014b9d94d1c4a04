/*
 * Draws a button from three pixmaps and keeps its look in step with the mouse and keyboard.
 * SetPictures fills the pixmaps that sizeHint and paintEvent read. The enter and leave handlers
 * only set FHover and ask for a repaint, in which paintEvent picks the picture.
 */
#include "shell/toolbar/PictureButton.h"

#include "look/ui/PictureAccessibility.h"
#include "shell/toolbar/ToolbarPictures.h"

#include <QKeyEvent>
#include <QPainter>

namespace ovx {

TPictureButton::TPictureButton(QWidget* parent) : QAbstractButton(parent) {
    InstallPictureAccessibility();
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab and the arrows (F6 brings the focus to the toolbar); a click leaves
    // the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void TPictureButton::SetPictures(const QString& normal, const QString& hover,
                                 const QString& pressed) {
    FNames[0] = normal;
    FNames[1] = hover;
    FNames[2] = pressed;
    for (int i = 0; i < 3; ++i)
        FPictures[i] = ToolbarPicture(FNames[i]);
    updateGeometry();
    update();
}

// Until SetPictures has run, 24 by 24 stands in for the picture. A 24-pixel picture with 40 pixels
// of text gives 24 + 40 + 8 = 72: paintEvent starts the text at 26, which leaves 6 free on the
// right.
QSize TPictureButton::sizeHint() const {
    const QSize picture =
        FPictures[0].isNull() ? QSize(24, 24) : FPictures[0].deviceIndependentSize().toSize();
    if (text().isEmpty()) return picture + QSize(4, 4);
    return QSize(picture.width() + fontMetrics().horizontalAdvance(text()) + 8,
                 picture.height() + 4);
}

void TPictureButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPixmap& pm = isDown() ? FPictures[2] : (FHover ? FPictures[1] : FPictures[0]);
    const QSize size = pm.deviceIndependentSize().toSize();
    const int y = (height() - size.height()) / 2;
    p.drawPixmap(2, y, pm);
    if (!text().isEmpty())
        p.drawText(rect().adjusted(size.width() + 2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   text());
    if (hasFocus()) {
        // The pictures have no focused state of their own: a ring the keyboard user can see.
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // Half of the 2-pixel pen falls outside the path, so the inset of 1 keeps the ring inside
        // the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }
}

void TPictureButton::keyPressEvent(QKeyEvent* e) {
    // QAbstractButton already handles Space; Return and Enter are added here.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void TPictureButton::enterEvent(QEnterEvent*) {
    FHover = true;
    update();
}

void TPictureButton::leaveEvent(QEvent*) {
    FHover = false;
    update();
}

} // namespace ovx
