#pragma once
// Key and focus events of a web view. The engine draws into a child widget (the view's focus
// proxy) that the engine may replace, e.g. after its render process restarted, so the filter
// follows the view's children instead of holding one widget.
#include "pageengine/engine/EngineTypes.h"

#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

namespace ovx {

// Windows key code of a Qt key (VK_F12 = 123, 'F' = 70, VK_OEM_PLUS = 187 ...), 0 when the key
// has none.
int WindowsKeyCode(int qtKey);
TKeyEvent ToKeyEvent(const QKeyEvent& e);

class TKeyEventFilter : public QObject {
public:
    TKeyEventFilter(QWidget* view, QObject* parent);

    // Return true to keep the key from the page.
    std::function<bool(const TKeyEvent&)> OnKey;
    std::function<void()> OnFocusIn;
    std::function<void(bool next)> OnTabOut;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Watch(QObject* child);
    QWidget* FView;
};

} // namespace ovx
