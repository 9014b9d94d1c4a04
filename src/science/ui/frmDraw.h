#pragma once
// The graph editor window: the library's graph editor page in a compatibility page. Closing
// it offers to save a non-empty drawing: the construction and a picture of the drawing area
// go into the opening page.
#include "science/ui/EditorHost.h"

#include <QWidget>

class QTimer;

namespace ovx {

class TIECompatBrowser;

class TfrmDraw : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 930;
    static constexpr int kClientHeight = 621;

    // A top-level, application-modal window that deletes itself when it closes.
    explicit TfrmDraw(TEditorHost host);
    ~TfrmDraw() override;

    QTimer* tmrLoaddata = nullptr;
    TIECompatBrowser* WB1 = nullptr;
    bool IsClose = false; // the page asked to close without saving
    const std::string& ReString() const { return FReString; }

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    void WB1StatusTextChange(const std::string& text);
    void FillScripts(long long which); // message 1026
    void tmrLoaddataTimer();
    void FormCloseQuery();
    void SaveAndClose();
    void SavePicture(int width, int height);
    void FinishSave();
    void CloseNow();

    TEditorHost FHost;
    std::string FAppPath;
    std::string FReString;
    std::string FPictureFile;
    bool FCloseQueryRunning = false;
    bool FMayClose = false;
};

} // namespace ovx
