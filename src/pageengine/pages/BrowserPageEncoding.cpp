// The encoding a user forces on a page from the menu.
#include "pageengine/engine/TextEncodings.h"
#include "pageengine/pages/BrowserPage.h"

#include <QFile>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>

namespace ovx {

void TBrowserPage::AttachTextEncoding() {
    QWebEnginePage* page = WebPage();
    if (!page) return;
    // Armed by a load's start, so the document the script writes (which ends no load) is not
    // decoded a second time.
    connect(page, &QWebEnginePage::loadStarted, this, [this] { FEncodingArmed = true; });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (!FEncodingArmed) return;
        FEncodingArmed = false;
        if (!ok || FTextEncoding.empty()) return;
        const QUrl url = WebPage()->url();
        QString script;
        if (url.isLocalFile()) {
            // Pages from the disk cannot read file: addresses on either engine, not even
            // their own: the host reads the file the tab already shows.
            QFile file(url.toLocalFile());
            if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxForcedEncodingFileBytes)
                return;
            script = ForceEncodingScript(FTextEncoding, file.readAll());
        } else {
            script = ForceEncodingScript(FTextEncoding);
        }
        if (!script.isEmpty()) WebPage()->runJavaScript(script, QWebEngineScript::ApplicationWorld);
    });
}

void TBrowserPage::SetTextEncoding(const std::string& encoding) {
    QWebEnginePage* page = WebPage();
    if (!page) return;
    FTextEncoding = encoding;
    // Unlabelled pages take the choice straight from the engine; the script above covers the
    // pages whose charset the engine found elsewhere.
    const std::string fallback = !encoding.empty()           ? encoding
                                 : !FDefaultEncoding.empty() ? FDefaultEncoding
                                                             : kAutomaticTextEncoding;
    page->settings()->setDefaultTextEncoding(QString::fromStdString(fallback));
    Reload();
}

} // namespace ovx
