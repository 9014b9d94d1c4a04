#pragma once
// Puts the formula and graph editors into the browser: messages 1028 and 1029 posted to the
// main window open them with the pending editor data; results go back into the page that
// was active when the editor opened.
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

class QObject;
class QWidget;

namespace ovx {

class TEngineProfiles;
class TfrmDraw;
class TfrmMain;
class TfrmMath;

class TEditorWiring {
public:
    // languageName gives the current interface language ("中文" for Chinese).
    TEditorWiring(TfrmMain& window, TEngineProfiles& profiles,
                  std::function<std::string()> languageName);
    ~TEditorWiring();
    TEditorWiring(const TEditorWiring&) = delete;
    TEditorWiring& operator=(const TEditorWiring&) = delete;

    // The open editors (null when none is open).
    TfrmMath* Math() const;
    TfrmDraw* Draw() const;

private:
    void OpenMath();
    void OpenDraw();

    TfrmMain& FWindow;
    TEngineProfiles& FProfiles;
    std::function<std::string()> FLanguageName;
    std::unique_ptr<QObject> FMessageFilter;
    QPointer<TfrmMath> FMath;
    QPointer<TfrmDraw> FDraw;
};

} // namespace ovx
