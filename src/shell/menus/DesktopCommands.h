#pragma once
// The settings commands of the main menu and the status row: content filters, the
// advertisement and background-sound switches, the default browser, clearing the history,
// the options dialog and the About window.
#include "shell/windows/ShellDialogs.h"

#include <QObject>
#include <string>

class QAction;
class QMenu;

namespace ovx {

class TfrmMain;

class TDesktopCommands : public QObject {
public:
    TDesktopCommands(TfrmMain& window, TShellDialogs dialogs);

    // Feature-control values of the old engine, in the machine-wide store (start-up).
    static void WriteFeatureSettings();

    // Fills "页面下载内容过滤" with the six filter items, checked from the settings.
    void BuildFilterMenu(QMenu* menu);
    // One rule for the six filters: setting is NoImage, NoVideo, NoBgsound, NoJava,
    // NoScript or NoActivex; on is the item's new check state.
    void ContentFilter(const std::string& setting, bool on);
    QAction* FilterItem(const std::string& setting) const;

    void AdvertisementSwitch();
    void BackgroundSoundSwitch();
    void MakeDefaultBrowser();
    void HandBackDefaultBrowser();
    void ClearHistory();
    void Options();
    void About();

    // Where the default-browser commands write; tests point them at their own tree.
    std::string ProgramPath;

private:
    bool OnWebKitPage();
    void ShowDefaultBrowserResult(int result);

    TfrmMain& FWindow;
    TShellDialogs FDialogs;
    std::vector<std::pair<std::string, QAction*>> FFilterItems;
};

// The download folder and AutoDown of the options dialog, applied to the page control.
void ApplyDownloadOptions(TfrmMain& window);

} // namespace ovx
