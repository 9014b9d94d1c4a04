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
writeFileSync(join(out, "RenderCode.js"),
    banner("Host formula converter") + katex + "\n" + mhchem + "\n" +
    read(join(source, "RenderCode.js")));
writeFileSync(join(out, "LaTeXEngine.js"),
    banner("Page formula engine") + "var LX_KATEX_CSS = " + JSON.stringify(inlineCss()) + ";\n" +
    katex + "\n" + mhchem + "\n" + autoRender + "\n" + read(join(source, "LaTeXEngine.js")));
writeFileSync(join(out, "LXCanvas.js"), read(join(source, "LXCanvas.js")));
