// Page engine script injected by the browser: shows converted formulas in the page.
var LXLatexEngine = window.LXLatexEngine || {};
LXLatexEngine.ChangeType = "";
LXLatexEngine.RenderMath = function (xml, suffix) {
    var id = suffix ? "LX_MathShow_" + suffix : "LX_MathShow";
    var target = document.getElementById(id);
    if (target) target.innerHTML = xml;
    return !!target;
};
LXLatexEngine.Rendering = function (win, options) {
    LXLatexEngine.LastRendering = { type: LXLatexEngine.ChangeType, options: options || {} };
    return 0;
};
window.LXLatexEngine = LXLatexEngine;
