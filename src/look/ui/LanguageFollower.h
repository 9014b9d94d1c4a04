#pragma once
// Makes a window follow language changes: on the language message (1027) it applies the
// language that is current at that moment.
#include <QObject>
#include <QWidget>

#include <functional>
#include <string>

namespace ovx {

class TLanguageFollower : public QObject {
    Q_OBJECT
public:
    // currentLanguage is asked on every message; the follower is a child of window.
    TLanguageFollower(QWidget* window, std::string programDir,
                      std::function<std::string()> currentLanguage);

    // Applies the current language now (for showing the window).
    void Apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FWindow;
    std::string FProgramDir;
    std::function<std::string()> FCurrentLanguage;
};

} // namespace ovx
