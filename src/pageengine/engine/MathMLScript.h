#pragma once
// MathML on pages: this engine lays <math> out as plain inline text, so pages that hold it get
// MathJax's MathML-to-SVG bundle from the program folder ("MathJax/mml-svg.js"), run in the
// application world where the page's own scripts cannot reach it.
#include <QString>

namespace ovx {

inline constexpr char kMathJaxFileName[] = "MathJax/mml-svg.js";

// Answers true in the page when it holds <math> that the engine does not draw itself (a
// <math> with a 23 px high <mspace> measures 23 px only where MathML is laid out).
QString MathMLNeededScript();

// MathJax with its settings, then the typesetting of every <math> of the document; empty when
// the bundle is not in the program folder. Read once per program folder.
const QString& MathMLRenderScript();

} // namespace ovx
