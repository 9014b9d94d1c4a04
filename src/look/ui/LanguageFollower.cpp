/*
 * Keeps a window in the current language by filtering its events: a language message, or a show
 * event if so configured, triggers Apply and then the AfterApply callback. The language comes from
 * the follower's own callback or, without one, from a process-wide setting that SetCurrentLanguage
 * replaces.
 */
#include "look/ui/LanguageFollower.h"

#include "look/LookMenus.h"
#include "look/ui/LanguageApply.h"
#include "look/ui/WindowMessage.h"

namespace ovx {
namespace {

struct TCurrentLanguage {
    std::string ProgramDir;
    std::string Language;
};

TCurrentLanguage& Current() {
    // Created on first use, so callers do not depend on the initialisation order of globals.
    static TCurrentLanguage current;
    return current;
}

} // namespace

void SetCurrentLanguage(std::string programDir, std::string language) {
    Current() = {std::move(programDir), std::move(language)};
}

const std::string& CurrentLanguage() {
    return Current().Language;
}

TLanguageFollower::TLanguageFollower(QWidget* window, std::string programDir,
                                     std::function<std::string()> currentLanguage)
    : QObject(window), FWindow(window), FProgramDir(std::move(programDir)),
      FCurrentLanguage(std::move(currentLanguage)) {
    // The window is also the QObject parent, so it deletes the follower along with itself.
    window->installEventFilter(this);
}

void TLanguageFollower::Apply() {
    if (FCurrentLanguage) {
        ApplyLanguage(FWindow, FProgramDir, FCurrentLanguage());
        return;
    }
    // Read at every application, so a window made before the language was set (or before a
    // change) gets the one that is current when it is shown.
    const TCurrentLanguage& current = Current();
    // With no language set the texts stay as they are, though AfterApply still runs.
    if (!current.Language.empty()) ApplyLanguage(FWindow, current.ProgramDir, current.Language);
}

bool TLanguageFollower::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FWindow) return QObject::eventFilter(watched, event);
    const bool message = TWindowMessageEvent::MessageOf(event) == WM_LOOK_APPLY_LANGUAGE;
    if (message || (ApplyOnShow && event->type() == QEvent::Show)) {
        Apply();
        if (AfterApply) AfterApply(message);
        // The message is consumed here, while a show event returns false and goes on to the
        // window.
        return message;
    }
    return QObject::eventFilter(watched, event);
}

TLanguageFollower* FollowLanguage(QWidget* window, std::function<void(bool changed)> afterApply) {
    // Passing no callback makes Apply read the process-wide language and folder.
    auto* follower = new TLanguageFollower(window, {}, {});
    follower->ApplyOnShow = true;
    follower->AfterApply = std::move(afterApply);
    return follower;
}

} // namespace ovx
