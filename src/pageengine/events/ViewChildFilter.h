#pragma once
// An event filter on a web view and the widgets inside it. The engine draws into a child
// widget (the view's focus proxy) that it may replace, e.g. after its render process
// restarted, so the filter follows the view's children instead of holding one widget.
#include <QObject>

class QEvent;
class QWidget;

namespace ovx {

class TViewChildFilter : public QObject {
protected:
    TViewChildFilter(QWidget* view, QObject* parent);
    // Call first from eventFilter: a new child of the view is watched from now on.
    void FollowChildren(QObject* watched, QEvent* event);

    QWidget* FView;

private:
    void Watch(QObject* child);
};

} // namespace ovx
