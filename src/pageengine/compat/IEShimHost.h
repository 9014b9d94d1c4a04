#pragma once
// The browser's side of a compatibility page's shim layer: dialog windows, the request to add
// a favorite, and the question before the page may read the clipboard. One per browser. Each
// of these windows counts toward the page's window-flood guard, like its script dialogs.
#include "pageengine/compat/IEShim.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

class QMessageBox;
class QWebEnginePage;

namespace ovx {

class TIECompatBrowser;
class TIEShimDialog;
struct TIEScriptReport;

class TIEShimHost : public QObject {
public:
    explicit TIEShimHost(TIECompatBrowser* browser);
    ~TIEShimHost() override;

    // Takes the shim's reports; false for reports of other kinds.
    bool HandleReport(const TIEScriptReport& report);

    // The page asks the engine for a new window: true when that window is a dialog the page
    // just announced; page is then the dialog's page, or null when the dialog is refused.
    bool TakeDialogWindow(QWebEnginePage*& page);

    // A browser that shows a dialog opens no further dialogs.
    void SetInDialog(bool inDialog) { FInDialog = inDialog; }
    bool InDialog() const { return FInDialog; }
    // The last returnValue the dialog's page set, as JSON text ("" for none).
    const std::string& ReturnValue() const { return FReturnValue; }

    // A window of the layer has ended (a modeless dialog: has opened).
    void WindowEnded(bool stop = false);

private:
    void AddFavorite(const std::string& value);
    void AskForClipboard(const std::string& token);
    void AskClipboardQuestion(const QString& origin, uint64_t document);
    bool ClipboardAllowedNow() const;
    void PushClipboard();
    QString PageOrigin() const;
    // A window is about to be raised: runs go() at once, or after the user declined to stop
    // the page's windows when they come in a flood; never when the page's windows are stopped.
    // refused() runs instead when the window is not raised.
    void WhenMayRaise(std::function<void()> go, std::function<void()> refused = {});

    TIECompatBrowser* FBrowser;
    bool FInDialog = false;
    std::string FReturnValue;
    struct TPending {
        TIEDialogRequest Request;
        std::chrono::steady_clock::time_point At;
    };
    std::deque<TPending> FPendingDialogs;
    QPointer<TIEShimDialog> FModalDialog;
    bool FInAddFavorite = false;
    QPointer<QMessageBox> FClipboardQuestion;
    struct TClipboardVisit {
        QString Origin;
        uint64_t Document = 0;
    };
    std::optional<TClipboardVisit> FClipboardVisit; // the visit the user said yes to
    QSet<QString> FClipboardRefused;
    QPointer<QMessageBox> FStopOffer;
};

} // namespace ovx
