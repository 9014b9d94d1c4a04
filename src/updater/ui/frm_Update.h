#pragma once
// The updater's only window: shows what the engine reports and finishes the update. Reports
// come from the engine's threads and are applied here on the UI thread, in the order raised.
#include "look/LanguageFile.h"
#include "updater/Un_Upkeeper.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace ovx {

class TMainLoop;

class TfrmUpdate : public QWidget {
    Q_OBJECT
public:
    // The report handed to the UI thread; texts are cut to their fixed lengths.
    struct TProgressRecord {
        int FileCount = 0;
        int NowFileIndex = 0;
        std::u16string FileName; // at most 50 UTF-16 units
        int Percent = 0;
        std::u16string Rate; // at most 20 UTF-16 units
    };

    // TaskManager applies the engine's reports on the UI thread; arguments are the command
    // line without the program name.
    TfrmUpdate(TMainLoop* TaskManager, std::vector<std::string> arguments,
               QWidget* parent = nullptr);
    ~TfrmUpdate() override;

    QLabel* Image1;
    QLabel* Label3;
    QLabel* lbMsg;
    QLabel* lbFileCount;
    QLabel* Label1;
    QLabel* lbRate;
    QLabel* Label2;
    QLabel* lbFileName;
    QProgressBar* Gauge1;
    QFrame* Bevel1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2; // starts the browser once an update is done
    QTimer* Timer1;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate(const std::vector<std::string>& arguments);
    void BitBtn1Click();
    void Timer1Timer();
    void ApplyProgress(const TProgressRecord& record);
    void ApplyMessage(const std::string& text);
    void UpdateFinished();
    // Nothing was started after the update: the window says so and offers the browser.
    void ShowDone();
    void BitBtn2Click();
    void ApplyLanguage();
    QString Text(const char* key, const char* current) const;

    std::string ServerIP;
    uint16_t ServerPort = 0;
    std::string AppName;
    std::unique_ptr<TAutoUpgrader> Upkeeper;
    int FFileCount = 0;
    int FNowFileIndex = 0;
    std::string FNowFileName;
    int64_t FNowSize = 0;
    uint32_t FNowProcess = 0;
    std::string FNowRate;
    TMainLoop* FTaskManger;
    std::string FAppDir;
    TLanguageFile FLanguage;
    bool FDone = false;
};

} // namespace ovx
