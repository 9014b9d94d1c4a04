#pragma once
// Keeps the window's pages in the session file while the program runs and opens the previous
// run's pages at start: always when the option says so, otherwise after a crash or a kill
// when the user agrees.
#include "shell/core/SessionStore.h"
#include "shell/windows/ShellDialogs.h"

#include <QObject>

class QTimer;

namespace ovx {

class TfrmMain;

class TSessionWiring : public QObject {
public:
    // Reads the previous run's pages from fileName before anything overwrites them.
    TSessionWiring(TfrmMain& window, const std::string& fileName,
                   TShellDialogs dialogs = TShellDialogs::Standard());

    // After the first pages have opened: reopens the previous pages (asking first unless
    // reopenAlways) and starts recording this run's.
    void Start(bool reopenAlways);
    // Records the pages now (the timer does so every two seconds).
    void Record();
    // The close sequence has run: the last pages are recorded and the run marked closed.
    void Closed();

    const TPreviousSession& Previous() const { return FPrevious; }
    std::vector<TSessionPage> CurrentPages() const;

private:
    void Reopen();

    TfrmMain& FWindow;
    TSessionStore FStore;
    TShellDialogs FDialogs;
    TPreviousSession FPrevious;
    std::vector<TSessionPage> FRecorded;
    bool FRecordedOnce = false;
    QTimer* FTimer = nullptr;
};

} // namespace ovx
