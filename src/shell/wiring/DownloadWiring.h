#pragma once
// The main window's side of downloads: the status-row download button (its picture shows
// when something is downloading; a click opens the download list) and the question when the
// window closes while downloads run.
#include <QObject>

namespace ovx {

class TfrmMain;
class TfrmDownloads;
class TDownloadNotice;

class TDownloadWiring : public QObject {
public:
    explicit TDownloadWiring(TfrmMain& window);

    TfrmDownloads* ShowList();
    TfrmDownloads* List() const { return FList; }
    TDownloadNotice* Notice() const { return FNotice; }

    enum class TCloseDecision { Close, Stay, CloseAfterDownloads };
    // Closing while downloads run: wait for them (when the options say so) or ask whether to
    // cancel them. Close also covers "nothing is downloading".
    TCloseDecision DecideClose();
    // Ends the program once the last download has stopped; the window is hidden meanwhile.
    void ExitAfterDownloads();

private:
    void UpdateButton();
    void PlaceList();

    TfrmMain& FWindow;
    TfrmDownloads* FList = nullptr;
    TDownloadNotice* FNotice = nullptr;
    bool FShowingBusy = false;
};

} // namespace ovx
