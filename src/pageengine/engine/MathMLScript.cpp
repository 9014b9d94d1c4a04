#include "pageengine/engine/MathMLScript.h"

#include "platform/Paths.h"
#include "platform/Trace.h"

#include <mutex>
#include <string>

namespace ovx {

QString MathMLNeededScript() {
    return QStringLiteral(
        "(function () {"
        "  if (!document.getElementsByTagName('math').length) return false;"
        "  var probe = document.createElementNS('http://www.w3.org/1998/Math/MathML', 'math');"
        "  var space = document.createElementNS('http://www.w3.org/1998/Math/MathML', 'mspace');"
        "  space.setAttribute('height', '23px'); space.setAttribute('width', '1px');"
        "  probe.appendChild(space);"
        "  probe.style.position = 'absolute'; probe.style.visibility = 'hidden';"
        "  (document.body || document.documentElement).appendChild(probe);"
        "  var drawn = Math.abs(space.getBoundingClientRect().height - 23) < 1;"
        "  probe.remove();"
        "  return !drawn;"
        "})()");
}

const QString& MathMLRenderScript() {
    static std::mutex lock;
    static std::string folder;
    static QString script;
    std::lock_guard guard(lock);
    const std::string current = ProgramDir();
    if (current == folder) return script;
    folder = current;
    script.clear();
    std::string bundle;
    if (!ReadWholeFile(folder + kMathJaxFileName, bundle)) {
        WriteLog("MathML", std::string("missing: ") + folder + kMathJaxFileName);
        return script;
    }
    // No menu (it would offer the page's formulas to other programs), no typesetting at load:
    // the call after the bundle starts it once the bundle is ready. Glyphs are kept in each
    // formula so a page's own styles cannot hide a shared glyph cache.
    script = QStringLiteral("window.MathJax = { startup: { typeset: false },"
                            " options: { enableMenu: false, enableAssistiveMml: true },"
                            " svg: { fontCache: 'local' } };\n") +
             QString::fromStdString(bundle) +
             QStringLiteral("\n;MathJax.startup.promise.then(function () {"
                            " return MathJax.typesetPromise(); });\n");
    return script;
}

} // namespace ovx
