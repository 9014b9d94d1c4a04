// Drawing tools of the graph editor, run in its drawing frame (entry "DrawTools.dat"): keys for
// the tools of the tool row, so a construction can be drawn without going back to the row.
//   V or M  move         P  point      S  segment     L  line
//   C       circle       G  polygon    T  text        D or Delete  delete
//   Escape  back to move
// Keys typed into a text field (the function input, say) are left alone.
// GlyphonDrawTools.select(name) picks a tool as a click on its button does.
(function () {
    "use strict";
    if (window.GlyphonDrawTools || !window.GlyphonBoard) return;
    var ORDER = ["move", "point", "segment", "line", "circle", "polygon", "text", "delete"];
    var KEYS = {
        v: "move", m: "move", p: "point", s: "segment", l: "line", c: "circle",
        g: "polygon", t: "text", d: "delete", Delete: "delete", Escape: "move"
    };

    function toolRow() {
        try {
            return window.parent.document.getElementById("toolRow");
        } catch (e) {
            return null;
        }
    }

    function select(name) {
        var index = ORDER.indexOf(name);
        if (index < 0) return false;
        // The row's buttons keep the page's highlight right; without the row, the board alone.
        var row = toolRow();
        var button = row && row.children[index];
        if (button) button.click();
        else GlyphonBoard.setTool(name);
        return true;
    }

    function onKey(e) {
        if (e.ctrlKey || e.altKey || e.metaKey) return;
        var t = e.target;
        if (t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName))) return;
        var name = KEYS[e.key] || KEYS[String(e.key).toLowerCase()];
        if (name && select(name)) e.preventDefault();
    }

    document.addEventListener("keydown", onKey);
    try {
        if (window.parent !== window) window.parent.document.addEventListener("keydown", onKey);
    } catch (e) {}
    window.GlyphonDrawTools = { keys: KEYS, select: select };
})();
