/*
 * Starts downloads by address from a page that is never given a view here.
 */
#include "pageengine/downloads/BasicDownloadOSR.h"

#include <QUrl>
#include <QWebEnginePage>

namespace ovx {

TBasicDownloadOSR::TBasicDownloadOSR(QWebEngineProfile* profile, QObject* parent)
    : QObject(parent), FBrowser(new QWebEnginePage(profile, this)) {}

TBasicDownloadOSR::~TBasicDownloadOSR() {
    // The page outlives this member: as a child object it is deleted later, in the QObject base
    // destructor.
    FBasicDcefBrowserEvents.Disconnect();
    FBrowser->triggerAction(QWebEnginePage::Stop);
}

void TBasicDownloadOSR::Download(const std::string& url) {
    FBrowser->download(QUrl(QString::fromStdString(url)));
}

} // namespace ovx
