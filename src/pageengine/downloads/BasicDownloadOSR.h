#pragma once
// The download browser: one hidden page in the Chromium profile that performs every download
// of the Chromium pages. A page's own download is cancelled and handed over here, so all
// downloads end up in one list with one naming rule.
#include "pageengine/pages/BasicDcefBrowserEvents.h"

#include <QObject>
#include <string>

class QWebEnginePage;
class QWebEngineProfile;

namespace ovx {

class TBasicDownloadOSR : public QObject {
public:
    explicit TBasicDownloadOSR(QWebEngineProfile* profile, QObject* parent = nullptr);
    ~TBasicDownloadOSR() override;

    void Download(const std::string& url);
    QWebEnginePage* Browser() const { return FBrowser; }
    // Only the two download handlers are assigned.
    TBasicDcefBrowserEvents& Events() { return FBasicDcefBrowserEvents; }

private:
    TBasicDcefBrowserEvents FBasicDcefBrowserEvents;
    QWebEnginePage* FBrowser;
};

} // namespace ovx
