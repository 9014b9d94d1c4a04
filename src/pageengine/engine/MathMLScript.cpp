#include "pageengine/engine/MathMLScript.h"

#include "platform/Paths.h"
#include "platform/Trace.h"

#include <mutex>
#include <string>

namespace ovx {
namespace {

// No menu (it would offer a page's formulas to other programs), no typesetting at load, and
// no search for TeX in a page's text: only <math> elements are ours to draw. Glyphs are kept
// in each formula so a page's own styles cannot hide a shared glyph cache.
const char kSettings[] = "window.MathJax = { startup: { typeset: false },"
                         " options: { enableMenu: false },"
                         " tex: { inlineMath: [], displayMath: [], processEscapes: false,"
                         "        processEnvironments: false, processRefs: false },"
                         " svg: { fontCache: 'local' } };\n";

// The bundle with its settings, read once per program folder.
struct TBundle {
    std::mutex Lock;
    std::string Folder;
    QString Render, Converter;
};

TBundle& Bundle() {
    static TBundle bundle;
    std::lock_guard guard(bundle.Lock);
    const std::string current = ProgramDir();
    if (current == bundle.Folder) return bundle;
    bundle.Folder = current;
    bundle.Render.clear();
    bundle.Converter.clear();
    std::string source;
    if (!ReadWholeFile(current + kMathJaxFileName, source)) {
        WriteLog("MathML", std::string("missing: ") + current + kMathJaxFileName);
        return bundle;
    }
    const QString loaded = QString::fromLatin1(kSettings) + QString::fromStdString(source);
    bundle.Converter = loaded;
    bundle.Render = loaded + QStringLiteral("\n;MathJax.startup.promise.then(function () {"
                                            " return MathJax.typesetPromise(); });\n");
    return bundle;
}

} // namespace

const QString& MathMLNeededScript() {
    // Asked after every load: built once.
    static const QString script = QStringLiteral(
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
    return script;
}

const QString& MathMLRenderScript() {
    return Bundle().Render;
}

const QString& MathJaxConverterScript() {
    return Bundle().Converter;
}

} // namespace ovx
