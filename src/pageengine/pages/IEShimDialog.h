#pragma once
// A window of the browser that shows the page of showModalDialog / showModelessDialog. When it
// ends (the page closes it or the user does), its returnValue goes back to the page that
// opened it, if that page still shows the document that asked.
#include "pageengine/pages/IEShim.h"

#include <QDialog>
#include <QPointer>

class QWebEngineProfile;

namespace ovx {

class TIECompatBrowser;

class TIEShimDialog : public QDialog {
public:
    TIEShimDialog(TIECompatBrowser* caller, const TIEDialogRequest& request);
    ~TIEShimDialog() override;

    TIECompatBrowser* Browser() const { return FBrowser; }

private:
    void HandBack();

    QPointer<TIECompatBrowser> FCaller;
    TIECompatBrowser* FBrowser = nullptr;
    std::string FId;
    bool FHandedBack = false;
};

} // namespace ovx
