#pragma once
// A window of the browser that shows the page of showModalDialog / showModelessDialog. When it
// ends (the page closes it or the user does), its returnValue goes back to the page that
// opened it, if that page still shows the document that asked. The shim host shows it once the
// page may raise a window.
#include "pageengine/compat/IEShim.h"

#include <QDialog>
#include <QPointer>

class QWebEnginePage;
class QWebEngineProfile;

namespace ovx {

class TIECompatBrowser;

class TIEShimDialog : public QDialog {
public:
    TIEShimDialog(TIECompatBrowser* caller, const TIEDialogRequest& request);
    ~TIEShimDialog() override;

    TIECompatBrowser* Browser() const { return FBrowser; }
    // The dialog is not to show after all: the caller gets no value at once, the window goes.
    void Discard();
    // Shows the dialog centred over the caller's window (without a window manager nothing
    // else would place it).
    void ShowOverCaller();

private:
    void showEvent(QShowEvent* event) override;
    void HandBack();

    QPointer<TIECompatBrowser> FCaller;
    QPointer<QWebEnginePage> FCallerPage; // gone before the caller when the caller goes
    TIECompatBrowser* FBrowser = nullptr;
    std::string FId;
    bool FModal;
    bool FShown = false;
    bool FHandedBack = false;
};

} // namespace ovx
