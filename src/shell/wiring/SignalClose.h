#pragma once
// SIGTERM and SIGINT (the desktop logging out, `kill`, a package upgrade, Ctrl+C) run the
// window's close sequence instead of ending the process where it stands, so settings, the
// engine memory, favorites and cookies reach the disk.
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace ovx {

// Before the window exists there is nothing of the user's to save: SIGTERM and SIGINT end
// the process at once, with success, until a TSignalClose takes them over.
void EndOnSignalUntilTheWindowExists();

class TSignalClose : public QObject {
public:
    // close runs on the UI thread, once, for the first of the signals.
    explicit TSignalClose(std::function<void()> close, QObject* parent = nullptr);
    ~TSignalClose() override;

    // Longest time the close may take before the process ends anyway.
    static constexpr unsigned kGraceSeconds = 8;

private:
    std::function<void()> FClose;
    QSocketNotifier* FNotifier = nullptr;
    bool FClosing = false;
};

} // namespace ovx
