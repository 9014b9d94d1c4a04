// MathML on pages whose engine lays it out as plain text.
#include "pageengine/engine/MathMLScript.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace ovx {

void TBrowserPage::AttachMathRendering() {
    QWebEnginePage* page = WebPage();
    if (!page) return;
    // After the load ends, so a page without maths pays one small query and nothing before
    // its load end.
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        QWebEnginePage* current = WebPage();
        if (!ok || !current || !FDcefBrowser->DrawMathML) return;
        const QUrl loaded = current->url();
        current->runJavaScript(
            MathMLNeededScript(), QWebEngineScript::ApplicationWorld,
            [page = QPointer<QWebEnginePage>(current), loaded](const QVariant& needed) {
                if (!page || !needed.toBool() || page->url() != loaded) return;
                const QString& script = MathMLRenderScript();
                if (!script.isEmpty())
                    page->runJavaScript(script, QWebEngineScript::ApplicationWorld);
            });
    });
}

} // namespace ovx
