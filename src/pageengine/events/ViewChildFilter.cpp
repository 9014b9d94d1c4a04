/*
 * Installs one filter object on the view and on its direct child widgets, both those present at
 * construction and those reported later by child events.
 */
#include "pageengine/events/ViewChildFilter.h"

#include <QChildEvent>
#include <QWidget>

namespace ovx {

TViewChildFilter::TViewChildFilter(QWidget* view, QObject* parent) : QObject(parent), FView(view) {
    view->installEventFilter(this);
    for (QObject* child : view->children())
        Watch(child);
}

void TViewChildFilter::FollowChildren(QObject* watched, QEvent* event) {
    if (watched != FView) return;
    // Both events may report the same child; Watch copes with the repeat.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
        Watch(static_cast<QChildEvent*>(event)->child());
}

void TViewChildFilter::Watch(QObject* child) {
    if (!child->isWidgetType()) return;
    child->removeEventFilter(this); // at most once
    child->installEventFilter(this);
}

} // namespace ovx
