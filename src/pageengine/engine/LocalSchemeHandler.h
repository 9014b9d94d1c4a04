#pragma once
#include <QWebEngineUrlSchemeHandler>

namespace ovx {

// Answers "local:" addresses from the disk: a file is sent with its content type, a folder
// as a small listing page. The scheme is registered as local, so web pages cannot load it,
// and it answers only the user's own navigations and its listings' links.
class TLocalSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

// Refuses every request of the private command scheme; the pages cancel those navigations
// before they load, the handler only keeps Chromium from treating the scheme as external.
class TCommandSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

} // namespace ovx
