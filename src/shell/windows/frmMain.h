#pragma once
// The main window: tab controller of the pages, toolbar with the address bar, status row.
#include "config/AppConfig.h"
#include "config/ConfigXml.h"
#include "look/ui/BaseForm.h"
#include "pageengine/engine/KernelType.h"
#include "science/ui/EditorResult.h"
#include "shell/core/AppFolders.h"
#include "shell/core/NavigationRules.h"
#include "shell/core/TabRules.h"
#include "shell/wiring/ShellHooks.h"

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QAction;
class QTimer;

namespace ovx {

class TAddressBar;
class TChromeTabs;
class TDownloadWiring;
class TDcefBrowser;
class TEngineProfiles;
class THistory;
class TPictureButton;
class TRegistry;

// What the window needs from the program; tests make their own.
struct TShellContext {
    TAppFolders Folders;
    TEngineProfiles* Profiles = nullptr;
    TRegistry* UserRegistry = nullptr; // HKCU: start page, typed addresses
    TShellHooks Hooks;
    THistory* History = nullptr; // visited pages; none: nothing is kept
    // Ends the process after the close sequence or when the last page has closed.
    std::function<void()> EndProcess;
};

class TfrmMain : public TBaseForm {
public:
    explicit TfrmMain(TShellContext context, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // First showing: shows the window and opens the command-line documents (or the start
    // page).
    void FormShow(const std::vector<std::string>& commandLine);
    void OpenHost(TKernelType type, const std::string& url);

    // Toolbar and menu commands (public: menus of other parts and tests call them).
    void cbURLEnter();
    void btnConvertClick();
    void btnHomeClick();
    void ChooseZoom(int code);
    void ZoomStep(bool up);
    void btnPopStyleClick();
    void btnAdClick();
    void btnSoundClick();
    // Opens what a drop carries (text, links or files).
    void OpenDropped(const class QMimeData* data);
    // A drop on the tab strip: on a tab it loads there, on the empty part it opens a new tab.
    void DropOnTabStrip(int tabIndex, const class QMimeData* data);
    // Brings the last closed tab back at its place, on its engine, with its zoom.
    void ReopenClosedTab();
    // Opens a local paper file in a tab of its own: an answer file (".stp") in the answer
    // page, a paper container (".sep", ".spd") in the paper viewer. False when the argument
    // names no paper file.
    bool OpenPaperFile(const std::string& argument);

    TDcefBrowser* MyBrowser1 = nullptr;
    TChromeTabs* ChromeTabs1 = nullptr;
    TAddressBar* cbURL = nullptr;
    QWidget* pnl_Bar = nullptr;
    QWidget* pnl_Far = nullptr;
    QLabel* img_Status = nullptr;
    QLabel* StatusPanel = nullptr;
    TPictureButton *btnBack, *btnForward, *btnDown, *btnCancel, *btnConvert, *btnRefresh, *btnHome,
        *btnFavorites, *btnSetting;
    TPictureButton *btnDownload, *btnAd, *btnPopStyle, *btnSound, *btnZoom;
    QMenu* pop_MainMenu = nullptr;
    QMenu* Pop_ZoomMenu = nullptr;
    std::vector<QAction*> ZoomItems; // mi400 .. mi50
    QAction* miCustom = nullptr;
    QAction* miZoomOut = nullptr;
    QAction* miZoomIn = nullptr;
    QTimer* FocusTimer = nullptr;
    TDownloadWiring* Downloads = nullptr; // download button, list and closing with downloads
    // Ends the program now, without the close sequence (after the downloads have stopped).
    void EndProcessNow();
    // The close sequence without its questions (tabs, running downloads): the session or the
    // system is ending the program and nobody is there to answer.
    void CloseWithoutQuestions();

    TConfigIni& Config() { return *FConfigIni; }
    const TAppConfig& Settings() const { return FConfig; }
    // For the settings commands, which write "Config.ini" themselves.
    TAppConfig& ChangeSettings() { return FConfig; }
    void ReloadButtonPictures() { LoadButtonPictures(); }
    const TLookSettings& Look() const { return FLook; }
    TEngineMemory& EngineMemory() { return *FEngineMemory; }
    const TDeployment& Deployment() const { return FDeployment; }
    const TAppFolders& Folders() const { return FContext.Folders; }
    THistory* History() const { return FContext.History; }
    const TShellHooks& Hooks() const { return FContext.Hooks; }
    const std::string& MachineId() const { return FMachineId; }
    // The last typed address that named a ".stp" answer file; the command channel clears it.
    std::optional<std::string> PendingAnswerFile;
    int PendingAnswerPageID = -1; // the tab the answer file was opened in
    // The answer file each answer page shows: its address bar names the file, not the page.
    std::map<int, std::string> AnswerFileOfPage;
    std::string PageScriptPreamble = "var RUDeduduv={version:\"1.0\"};";
    // Text the next formula or graph editor opens with (messages 1028 and 1029); the command
    // channel sets it and it stays until the next open command.
    std::string PendingEditorData;
    // The page and document that sent PendingEditorData: the editor's result goes only there.
    TEditorOrigin PendingEditorOrigin;
    bool Closing() const { return FClosing; }
    // False when window creation stopped at a configuration error.
    bool CreatedCompletely() const { return FCreatedCompletely; }
    QAction* CheckedZoomItem() const;

protected:
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(class QDragEnterEvent* e) override;
    void dragMoveEvent(class QDragMoveEvent* e) override;
    void dropEvent(class QDropEvent* e) override;

private:
    void FormCreate();
    void ApplySkin();
    void BuildWidgets();
    void BuildZoomMenu();
    void WirePageEvents();
    void WireTabEvents();
    void LoadConfig();
    void LoadButtonPictures();
    void SetEngineButton(TKernelType type);
    void ShowZoomCaption(const std::string& caption);
    void CheckZoomCode(int code);
    void OpenFirstPages(const std::vector<std::string>& commandLine);
    void RunAfterFirstPage();
    void FirstPageLoaded();
    void AddBlankPage(TKernelType type);
    // Window caption, engine button and zoom button from the page that is shown.
    void ShowActivePageState();
    // The picture beside the status text: a warning while the active page has crashed.
    void ShowStatusPicture();
    void LanguageApplied(bool changed);
    // What the address bar shows for an address a page reports.
    std::string ShownAddress(int pageID, const std::string& address) const;
    void ZoomItemClicked(int code, const std::string& caption);
    // The address a dropped link, file or text stands for; nothing for other data.
    static std::optional<std::string> DroppedAddress(const class QMimeData* data);

    TShellContext FContext;
    std::unique_ptr<TConfigIni> FConfigIni;
    std::unique_ptr<TEngineMemory> FEngineMemory;
    TAppConfig FConfig;
    TLookSettings FLook;
    TDeployment FDeployment;
    std::string FMachineId;
    bool FClosing = false;
    bool FNoCloseQuestions = false;
    bool FCreatedCompletely = false;
    bool FAfterFirstPageDone = false;
    bool FFirstPageLoaded = false;
    bool FStartMaximised = false;
    QWidget* FCaptionButtons = nullptr;
    QPixmap FStatusOk;
    TClosedTabs FClosedTabs;
};

} // namespace ovx
