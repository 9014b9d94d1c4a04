// Puts the resource pack's scripts together from our glue and the KaTeX package fetched by npm.
// Usage: node assemble.mjs <source folder> <node_modules folder> <output folder>
import { readFileSync, writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";

const [source, modules, out] = process.argv.slice(2);
const dist = join(modules, "katex", "dist");
const read = (path) => readFileSync(path, "utf8");

// The stylesheet with every font as a data address: pages of any site can then show formulas
// without reaching our files. Only WOFF2 is kept; the engine reads it.
function inlineCss() {
    const css = read(join(dist, "katex.min.css"));
    return css.replace(/src:([^;}]*)/g, (whole, list) => {
        const woff2 = /url\((?:fonts\/)?([^)]+\.woff2)\)/.exec(list);
        if (!woff2) return whole;
        const font = readFileSync(join(dist, "fonts", woff2[1])).toString("base64");
        return `src:url(data:font/woff2;base64,${font}) format("woff2")`;
    });
}

const katex = read(join(dist, "katex.min.js"));
const mhchem = read(join(dist, "contrib", "mhchem.min.js"));
const autoRender = read(join(dist, "contrib", "auto-render.min.js"));
const version = JSON.parse(read(join(modules, "katex", "package.json"))).version;
const banner = (what) => `// ${what}. Contains KaTeX ${version} (MIT licence, katex.org).\n`;

mkdirSync(out, { recursive: true });
const macroTable = "var LX_MACROS = " + JSON.stringify(JSON.parse(read(join(source, "MathMacros.json")))) + ";\n";
writeFileSync(join(out, "RenderCode.js"),
    banner("Host formula converter") + macroTable + katex + "\n" + mhchem + "\n" +
    read(join(source, "RenderCode.js")));
writeFileSync(join(out, "LaTeXEngine.js"),
    banner("Page formula engine") + macroTable + "var LX_KATEX_CSS = " + JSON.stringify(inlineCss()) + ";\n" +
    katex + "\n" + mhchem + "\n" + autoRender + "\n" + read(join(source, "LaTeXEngine.js")));
writeFileSync(join(out, "LXCanvas.js"), read(join(source, "LXCanvas.js")));

// Entries the editor pages inject as they stand (not encoded). The pack reads entry text in
// the ANSI code page, so everything outside ASCII travels as \u escapes.
const ascii = (text) => text.replace(/[\u007f-\uffff]/g,
    (c) => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));
const macros = JSON.parse(read(join(source, "MathMacros.json")));
writeFileSync(join(out, "MathMacros.js"),
    "// The macros teachers type, for the formula editor (entry \"MathMacros.dat\").\n" +
    "(function () {\n    var table = " + ascii(JSON.stringify(macros)) + ";\n" +
    "    var out = {};\n" +
    "    Object.keys(table).forEach(function (name) {\n" +
    "        var def = table[name], args = 0;\n" +
    "        def.replace(/#(\\d)/g, function (all, n) { args = Math.max(args, Number(n)); });\n" +
    "        out[name.slice(1)] = args ? { def: def, args: args } : def;\n" +
    "    });\n" +
    "    if (window.GlyphonMath) window.GlyphonMath.addMacros(out);\n" +
    "})();\n");
writeFileSync(join(out, "DrawSamples.json"),
    ascii(JSON.stringify(JSON.parse(read(join(source, "DrawSamples.json"))))));
writeFileSync(join(out, "DrawTools.js"), ascii(read(join(source, "DrawTools.js"))));
