#include "look/ui/LanguageFollower.h"

#include "look/LookMenus.h"
#include "look/ui/LanguageApply.h"
#include "look/ui/WindowMessage.h"

namespace ovx {

TLanguageFollower::TLanguageFollower(QWidget* window, std::string programDir,
                                     std::function<std::string()> currentLanguage)
    : QObject(window), FWindow(window), FProgramDir(std::move(programDir)),
      FCurrentLanguage(std::move(currentLanguage)) {
    window->installEventFilter(this);
}

void TLanguageFollower::Apply() {
    if (FCurrentLanguage) ApplyLanguage(FWindow, FProgramDir, FCurrentLanguage());
}

bool TLanguageFollower::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FWindow && TWindowMessageEvent::MessageOf(event) == WM_LOOK_APPLY_LANGUAGE) {
        Apply();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ovx
