// Page side of the formula rendering, injected by the browser into pages of the maker's
// service (element id "LXMathRender"). The build puts KaTeX's stylesheet (fonts inline as data
// addresses, so it works in any site's page), KaTeX, mhchem and KaTeX's auto-render in front.
//
// LXLatexEngine.RenderMath(converted[, suffix]) shows a formula the browser converted:
//   - with a suffix: into the element with id "LX_MathShow_" + suffix, or else the element
//     whose id is the suffix itself (the elements that asked, "LX_MathRender_" + suffix and
//     "documentComplete_" + suffix, are already gone);
//   - without one: into the element with id "LX_MathShow"; when the page has none, into a
//     span made right after the element that asked ("LX_MathRender"), which gets that id.
//   The target's content is replaced; it receives the event "lxmathrendered". Returns whether
//   a place was found.
// LXLatexEngine.ChangeType: the page's reason for the next Rendering (text, kept for pages).
// LXLatexEngine.Rendering(win, options) renders every formula of the window's document between
//   $...$, $$...$$, \(...\) and \[...\] as KaTeX's auto-render does; options are passed on
//   to auto-render (delimiters, ignoredTags, ...). Returns the number of formulas rendered.
(function () {
    var LX = window.LXLatexEngine || {};
    if (typeof LX.ChangeType !== "string") LX.ChangeType = "";
    var katexLib = window.katex;
    // KaTeX refuses to draw into documents in quirks mode, which many older pages of the
    // maker's service are; its markup shows well enough there, so draw through the string form.
    if (katexLib && document.compatMode !== "CSS1Compat") {
        katexLib.render = function (expression, element, options) {
            element.innerHTML = katexLib.renderToString(expression, options);
        };
    }

    function ensureStyle(doc) {
        if (doc.getElementById("LXKatexStyle")) return;
        var style = doc.createElement("style");
        style.id = "LXKatexStyle";
        style.textContent = LX_KATEX_CSS;
        (doc.head || doc.documentElement).appendChild(style);
    }

    function targetFor(suffix) {
        if (suffix !== undefined && suffix !== null && String(suffix) !== "") {
            return document.getElementById("LX_MathShow_" + suffix) ||
                document.getElementById(String(suffix));
        }
        var shown = document.getElementById("LX_MathShow");
        if (shown) return shown;
        var asked = document.getElementById("LX_MathRender");
        if (!asked || !asked.parentNode) return null;
        var span = document.createElement("span");
        span.id = "LX_MathShow";
        asked.parentNode.insertBefore(span, asked.nextSibling);
        return span;
    }

    LX.RenderMath = function (converted, suffix) {
        ensureStyle(document);
        var target = targetFor(suffix);
        if (!target) return false;
        target.innerHTML = String(converted);
        try {
            target.dispatchEvent(new CustomEvent("lxmathrendered", { bubbles: true }));
        } catch (e) {}
        return true;
    };

    LX.Rendering = function (win, options) {
        win = win || window;
        var doc = win.document;
        if (!doc || !doc.body) return 0;
        ensureStyle(doc);
        var settings = {
            delimiters: [
                { left: "$$", right: "$$", display: true },
                { left: "\\[", right: "\\]", display: true },
                { left: "\\(", right: "\\)", display: false },
                { left: "$", right: "$", display: false }
            ],
            throwOnError: false,
            strict: "ignore",
            trust: false,
            macros: Object.assign({}, typeof LX_MACROS === "object" ? LX_MACROS : {})
        };
        options = options || {};
        for (var key in options)
            if (Object.prototype.hasOwnProperty.call(options, key)) settings[key] = options[key];
        var before = doc.querySelectorAll(".katex").length;
        window.renderMathInElement(doc.body, settings);
        LX.LastRendering = { type: LX.ChangeType };
        return doc.querySelectorAll(".katex").length - before;
    };

    LX.version = katexLib ? katexLib.version : "";
    window.LXLatexEngine = LX;
})();
