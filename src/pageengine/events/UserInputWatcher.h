#pragma once
// Feeds a page's user activation from the user's own input: presses of mouse buttons,
// touches and keys on a page's view and the engine's widgets inside it.
#include "pageengine/events/UserActivation.h"
#include "pageengine/events/ViewChildFilter.h"

#include <string>

class QUrl;
class QWidget;

namespace ovx {

class TUserInputWatcher : public TViewChildFilter {
public:
    // Lives as long as the view (its child); the activation must outlive the view.
    TUserInputWatcher(QWidget* view, TUserActivation& activation);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TUserActivation& FActivation;
};

// The form of an address that downloads and loads are compared in.
std::string ActivationAddressKey(const QUrl& url);

} // namespace ovx
