#pragma once
// The commands of the main menu that act on pages: new pages, opening files, saving a page as
// a picture or as a file, properties, printing, selecting, finding, the edit mode, the page
// source, stopping and reloading every page.
#include "pageengine/engine/KernelType.h"
#include "shell/windows/ShellDialogs.h"

#include <QObject>
#include <functional>
#include <memory>
#include <string>

class QPageLayout;
class QImage;

namespace ovx {

class TBrowserPage;
class TfrmMain;

class TPageCommands : public QObject {
public:
    TPageCommands(TfrmMain& window, TShellDialogs dialogs);
    ~TPageCommands() override;

    void NewPage(TKernelType kernel);
    void CopyPage();
    void OpenFile();
    // Opens a file chosen by the user (the rule after the dialog).
    void OpenChosenFile(const std::string& path);
    void SaveToImage();
    void SaveAs();
    void Properties();
    void PrintPreview();
    void PageSetup();
    void Print();
    void SelectAll();
    void Find();
    void EditMode();
    void Source();
    void StopAll();
    void RefreshAll();

    // Reports the end of the picture and source commands (tests wait for them): the file
    // written, or empty when nothing was written.
    std::function<void(const QString& file)> OnPictureSaved;
    std::function<void(const QString& file)> OnSourceSaved;

    const TShellDialogs& Dialogs() const { return FDialogs; }

private:
    TBrowserPage* ActiveIEPage(const char* refusal);
    void OpenSourceFile(const QString& file);
    void GrabWholeDocument(TBrowserPage* page, const QString& file, int filterIndex);

    TfrmMain& FWindow;
    TShellDialogs FDialogs;
    std::unique_ptr<QPageLayout> FPageLayout;
};

// Writes a picture in the format of a save-as-picture filter (GIF through our own writer).
bool SavePicture(const QImage& image, const QString& file, int filterIndex);

} // namespace ovx
