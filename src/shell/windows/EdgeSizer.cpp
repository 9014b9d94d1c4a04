/*
 * Lets the user size a form by its border. An application-wide event filter shows a sizing cursor
 * while the pointer is over an edge and passes a left press there to the form's StartSizing.
 * FCursorShown records whether this object has an override cursor set, so that ShowCursor and
 * ClearCursor stay balanced.
 */
#include "shell/windows/EdgeSizer.h"

#include "look/HitTest.h"
#include "look/ui/BaseForm.h"
#include "look/ui/HitAreaQt.h"

#include <QApplication>
#include <QMouseEvent>

namespace ovx {

TEdgeSizer::TEdgeSizer(TBaseForm& form) : QObject(&form), FForm(form) {
    // Mouse events go to the child widget under the pointer, so a filter on the form alone would
    // miss them.
    qApp->installEventFilter(this);
}

TEdgeSizer::~TEdgeSizer() {
    ClearCursor();
}

void TEdgeSizer::ShowCursor(Qt::CursorShape shape) {
    if (FCursorShown && shape == FShape) return;
    // Override cursors form a stack; changing the top entry keeps a single one for ClearCursor to
    // restore.
    if (FCursorShown)
        QApplication::changeOverrideCursor(QCursor(shape));
    else
        QApplication::setOverrideCursor(QCursor(shape));
    FCursorShown = true;
    FShape = shape;
}

void TEdgeSizer::ClearCursor() {
    if (!FCursorShown) return;
    QApplication::restoreOverrideCursor();
    FCursorShown = false;
}

bool TEdgeSizer::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Leave && watched == &FForm) ClearCursor();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress) return false;
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != &FForm)
        return false; // menus and dialogs are windows of their own
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Equal minimum and maximum sizes mean a fixed size. A cursor shown before the form was
    // maximized is dropped here.
    if (FForm.isMaximized() || FForm.isFullScreen() || FForm.minimumSize() == FForm.maximumSize()) {
        ClearCursor();
        return false;
    }
    const QPoint global = mouse->globalPosition().toPoint();
    const QPoint pos = FForm.mapFromGlobal(global);
    // Only the border: the caption strip belongs to the tab strip, which moves the window.
    const THitArea area = BaseFormHitTest(pos.x(), pos.y(), FForm.width(), FForm.height(),
                                          FForm.width(), FForm.width());
    if (type == QEvent::MouseMove) {
        if (mouse->buttons() != Qt::NoButton) return false; // sizing or dragging goes on
        if (area == THitArea::Default)
            ClearCursor();
        else
            ShowCursor(CursorForHitArea(area));
        return false;
    }
    if (mouse->button() != Qt::LeftButton || area == THitArea::Default) return false;
    // The result decides the event's fate: true keeps the press from the widget under the pointer.
    return FForm.StartSizing(area, global);
}

} // namespace ovx
