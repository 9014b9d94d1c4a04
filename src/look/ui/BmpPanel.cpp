/*
 * Draws a widget from a picture cut into pieces and lets its borders move or size the window
 * around it. A new picture goes into FBitmap, which keeps the original beside the tinted result;
 * the current one is handed to FLayout, whose change callback renews the copies in FPainter and
 * schedules a repaint. One hit test serves both the cursor shape and the press handler.
 */
#include "look/ui/BmpPanel.h"

#include "look/ui/HitAreaQt.h"
#include "look/ui/QtBitmap.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace ovx {

TBmpPanel::TBmpPanel(QWidget* parent) : QWidget(parent) {
    FLayout.OnChange = [this] { LayoutChanged(); };
}

TBmpPanel::~TBmpPanel() {
    // Members are destroyed in reverse order, FPainter before FLayout, so a late callback would
    // reach a dead painter.
    FLayout.OnChange = nullptr;
}

void TBmpPanel::SetGlyph(const TBitmap24& glyph) {
    FBitmap.SetOriginal(glyph);
    if (FAllowConvertColor)
        Retint();
    else
        FLayout.SetSource(FBitmap.Current());
}

bool TBmpPanel::LoadGlyph(const QString& fileName) {
    TBitmap24 glyph = LoadBitmap24(fileName);
    // An empty result leaves the present picture in place.
    if (glyph.Empty()) return false;
    SetGlyph(glyph);
    return true;
}

void TBmpPanel::SetGlyphBorders(int left, int top, int right, int bottom) {
    FLayout.SetBorders(left, top, right, bottom);
}

void TBmpPanel::SetCanDragChangeSize(bool on) {
    FCanDragSize = on;
    // Without tracking, Qt sends move events only while a button is held, and the cursor could not
    // follow the borders.
    setMouseTracking(on);
    if (!on) unsetCursor();
}

void TBmpPanel::SetTransparent(bool on) {
    FTransparent = on;
    // The attribute promises Qt that paintEvent covers the whole widget, which does not hold once
    // the background fill is skipped.
    setAttribute(Qt::WA_OpaquePaintEvent, !on);
    update();
}

void TBmpPanel::SetAllowConvertColor(bool allow) {
    if (allow == FAllowConvertColor) return;
    FAllowConvertColor = allow;
    if (allow) Retint();
}

void TBmpPanel::SetConvertColor(int32_t color) {
    // The colour is kept even while tinting is off and takes effect when it is switched on.
    FConvertColor = color;
    if (FAllowConvertColor) Retint();
}

void TBmpPanel::SetCaption(const QString& caption) {
    FCaption = caption;
    update();
}

void TBmpPanel::Retint() {
    if (FBitmap.Empty()) return;
    FBitmap.Tint(FConvertColor);
    FLayout.SetSource(FBitmap.Current());
}

void TBmpPanel::LayoutChanged() {
    FPainter.Refresh(FLayout);
    update();
}

THitArea TBmpPanel::HitTest(QPoint pos) const {
    return FCanDragSize ? BmpPanelHitTest(pos.x(), pos.y(), width(), height()) : THitArea::Default;
}

void TBmpPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor fill = palette().color(QPalette::Window);
    // A transparent panel leaves its background alone; the parent shows through.
    if (!FTransparent) painter.fillRect(rect(), fill);
    FPainter.Paint(painter, rect(), FTransparent, fill);
    if (!FCaption.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter, FCaption);
    }
}

void TBmpPanel::enterEvent(QEnterEvent* event) {
    emit MouseEnter();
    QWidget::enterEvent(event);
}

void TBmpPanel::leaveEvent(QEvent* event) {
    emit MouseLeave();
    QWidget::leaveEvent(event);
}

void TBmpPanel::mousePressEvent(QMouseEvent* event) {
    const THitArea area = HitTest(event->position().toPoint());
    QWindow* handle = window()->windowHandle();
    // The handle is null until the top-level widget has a native window; the press then takes the
    // ordinary path.
    if (event->button() == Qt::LeftButton && area != THitArea::Default && handle) {
        // The panel's frame moves and sizes the window it lies in.
        if (area == THitArea::Caption)
            handle->startSystemMove();
        else
            handle->startSystemResize(EdgesForHitArea(area));
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TBmpPanel::mouseMoveEvent(QMouseEvent* event) {
    if (FCanDragSize && event->buttons() == Qt::NoButton) {
        const Qt::CursorShape shape = CursorForHitArea(HitTest(event->position().toPoint()));
        // Unsetting, unlike setting an arrow, lets the parent's cursor apply again.
        if (shape == Qt::ArrowCursor)
            unsetCursor();
        else
            setCursor(shape);
    }
    QWidget::mouseMoveEvent(event);
}

} // namespace ovx
