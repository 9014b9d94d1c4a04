#pragma once
// Makes windows follow the chosen language.
//
// Every window of the program takes part by one call in its constructor, after it has named
// itself and its controls (the object names are the keys of the language file):
//     FollowLanguage(this);
// The window then applies the current language each time it is shown and on the language
// message (1027), which the language menu posts to every window. Windows added later need
// nothing else; a window with texts of its own to refresh passes afterApply.
#include <QObject>
#include <QWidget>

#include <functional>
#include <string>

namespace ovx {

// The language all windows follow; the program sets it at start-up and on every choice.
// Until it is set, windows keep their design texts.
void SetCurrentLanguage(std::string programDir, std::string language);
const std::string& CurrentLanguage();

class TLanguageFollower : public QObject {
    Q_OBJECT
public:
    // currentLanguage is asked on every message (none: the current language set above); the
    // follower is a child of window.
    TLanguageFollower(QWidget* window, std::string programDir,
                      std::function<std::string()> currentLanguage);

    // Applies the current language now (for showing the window).
    void Apply();
    // Runs after every application; changed is true when a language message caused it.
    std::function<void(bool changed)> AfterApply;
    // Also apply whenever the window is shown.
    bool ApplyOnShow = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FWindow;
    std::string FProgramDir;
    std::function<std::string()> FCurrentLanguage;
};

// The window follows SetCurrentLanguage: applied when shown and on 1027.
TLanguageFollower* FollowLanguage(QWidget* window,
                                  std::function<void(bool changed)> afterApply = {});

} // namespace ovx
