#pragma once
// Key and focus events of a web view and the engine's widgets inside it.
#include "pageengine/engine/EngineTypes.h"
#include "pageengine/events/ViewChildFilter.h"

#include <functional>

class QKeyEvent;
class QWidget;

namespace ovx {

// Windows key code of a Qt key (VK_F12 = 123, 'F' = 70, VK_OEM_PLUS = 187 ...), 0 when the key
// has none.
int WindowsKeyCode(int qtKey);
TKeyEvent ToKeyEvent(const QKeyEvent& e);

class TKeyEventFilter : public TViewChildFilter {
public:
    TKeyEventFilter(QWidget* view, QObject* parent);

    // Return true to keep the key from the page.
    std::function<bool(const TKeyEvent&)> OnKey;
    std::function<void()> OnFocusIn;
    std::function<void(bool next)> OnTabOut;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace ovx
