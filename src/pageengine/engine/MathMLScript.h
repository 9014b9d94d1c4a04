#pragma once
// MathJax from the program folder ("MathJax/tex-mml-svg.js"): it draws <math> on pages, which
// this engine lays out as plain inline text, and turns LaTeX into MathML and SVG for the
// formula tools. It always runs in the application world, where a page's scripts cannot reach
// it.
#include <QString>

namespace ovx {

inline constexpr char kMathJaxFileName[] = "MathJax/tex-mml-svg.js";

// Answers true in the page when it holds <math> that the engine does not draw itself (a
// <math> with a 23 px high <mspace> measures 23 px only where MathML is laid out).
const QString& MathMLNeededScript();

// MathJax set to draw the document's <math> elements and nothing else (TeX delimiters in a
// page's text stay text), then that drawing; empty when the bundle is missing.
const QString& MathMLRenderScript();

// MathJax with no drawing of the document, for converting formulas; empty when missing.
const QString& MathJaxConverterScript();

} // namespace ovx
