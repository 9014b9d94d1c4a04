#pragma once
// SIGTERM and SIGINT (the desktop logging out, `kill`, a package upgrade, Ctrl+C) run the
// window's close sequence instead of ending the process where it stands, so settings, the
// engine memory, favorites and cookies reach the disk.
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace ovx {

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
