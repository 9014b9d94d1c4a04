// Host side of the formula rendering, run by the browser's own script engine (not in pages).
// The build puts KaTeX and its mhchem extension in front of this file.
//
// LXLatexEngine.xmlRender(formula) converts one LaTeX formula into KaTeX's markup: HTML for
// the look plus MathML inside for screen readers and copying. The browser places the result
// between double quotes in a script it runs in the page, so the markup never contains a
// double quote, a carriage return or a line feed: attributes are quoted with single quotes
// and line breaks of the source become character references. A formula that KaTeX cannot read
// gives KaTeX's error markup (the source in red), never an exception.
// LXLatexEngine.xmlRenderAll(list) does the same for a JSON array of formulas.
var LXLatexEngine = (function () {
    var options = {
        displayMode: false,
        output: "htmlAndMathml",
        throwOnError: false,
        strict: "ignore",
        trust: false
    };

    function escapeText(text) {
        return String(text)
            .replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
            .replace(/"/g, "&quot;").replace(/'/g, "&#x27;");
    }

    function forLiteral(markup) {
        return markup.replace(/"/g, "'").replace(/\r/g, "&#13;").replace(/\n/g, "&#10;")
            .replace(/\u2028/g, "&#x2028;").replace(/\u2029/g, "&#x2029;");
    }

    function xmlRender(formula) {
        var source = String(formula);
        var display = false;
        var trimmed = source.replace(/^\s+|\s+$/g, "");
        // "$$...$$" and "\[...\]" ask for a displayed formula; "$...$" and "\(...\)" for inline.
        var m = /^\$\$([\s\S]*)\$\$$/.exec(trimmed) || /^\\\[([\s\S]*)\\\]$/.exec(trimmed);
        if (m) {
            source = m[1];
            display = true;
        } else if ((m = /^\$([\s\S]*)\$$/.exec(trimmed) || /^\\\(([\s\S]*)\\\)$/.exec(trimmed))) {
            source = m[1];
        }
        var markup;
        try {
            options.displayMode = display;
            // A copy each time: \gdef in one formula must not change the next.
            options.macros = Object.assign({}, typeof LX_MACROS === "object" ? LX_MACROS : {});
            markup = katex.renderToString(source, options);
        } catch (e) {
            markup = "<span class='katex-error' title='" + escapeText(e && e.message) +
                "' style='color:#cc0000'>" + escapeText(source) + "</span>";
        }
        return forLiteral(markup);
    }

    // Many formulas in one call (a JSON array of sources in, one of markups out), so a page
    // with many formulas crosses to this engine's thread once per batch.
    function xmlRenderAll(list) {
        return JSON.stringify(JSON.parse(String(list)).map(xmlRender));
    }

    return { xmlRender: xmlRender, xmlRenderAll: xmlRenderAll, version: katex.version };
})();
