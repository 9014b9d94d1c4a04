// The converter the browser used before KaTeX; kept only as the baseline of bench_latex.
// Host rendering script: LXLatexEngine.xmlRender turns a LaTeX formula into MathML.
// The result uses single quotes only and no line breaks, because the browser places it
// between double quotes in a page call.
var LXLatexEngine = (function () {
    var GREEK = {
        alpha: "\u03b1", beta: "\u03b2", gamma: "\u03b3", delta: "\u03b4", epsilon: "\u03f5",
        varepsilon: "\u03b5", zeta: "\u03b6", eta: "\u03b7", theta: "\u03b8", vartheta: "\u03d1",
        iota: "\u03b9", kappa: "\u03ba", lambda: "\u03bb", mu: "\u03bc", nu: "\u03bd",
        xi: "\u03be", pi: "\u03c0", varpi: "\u03d6", rho: "\u03c1", sigma: "\u03c3",
        tau: "\u03c4", upsilon: "\u03c5", phi: "\u03d5", varphi: "\u03c6", chi: "\u03c7",
        psi: "\u03c8", omega: "\u03c9", Gamma: "\u0393", Delta: "\u0394", Theta: "\u0398",
        Lambda: "\u039b", Xi: "\u039e", Pi: "\u03a0", Sigma: "\u03a3", Upsilon: "\u03a5",
        Phi: "\u03a6", Psi: "\u03a8", Omega: "\u03a9", infty: "\u221e", partial: "\u2202",
        nabla: "\u2207", ell: "\u2113"
    };
    var OPERATORS = {
        times: "\u00d7", div: "\u00f7", pm: "\u00b1", mp: "\u2213", cdot: "\u22c5",
        leq: "\u2264", le: "\u2264", geq: "\u2265", ge: "\u2265", neq: "\u2260", ne: "\u2260",
        approx: "\u2248", equiv: "\u2261", sim: "\u223c", propto: "\u221d", to: "\u2192",
        rightarrow: "\u2192", leftarrow: "\u2190", Rightarrow: "\u21d2", Leftrightarrow: "\u21d4",
        "in": "\u2208", notin: "\u2209", subset: "\u2282", subseteq: "\u2286", cup: "\u222a",
        cap: "\u2229", forall: "\u2200", exists: "\u2203", angle: "\u2220", perp: "\u22a5",
        parallel: "\u2225", circ: "\u2218", cdots: "\u22ef", ldots: "\u2026", triangle: "\u25b3",
        sum: "\u2211", prod: "\u220f", "int": "\u222b", oint: "\u222e", lbrace: "{", rbrace: "}",
        "{": "{", "}": "}", "|": "\u2016", langle: "\u27e8", rangle: "\u27e9"
    };
    var LIMIT_OPERATORS = { sum: 1, prod: 1, lim: 1, max: 1, min: 1 };
    var FUNCTIONS = {
        sin: 1, cos: 1, tan: 1, cot: 1, sec: 1, csc: 1, arcsin: 1, arccos: 1, arctan: 1,
        sinh: 1, cosh: 1, tanh: 1, log: 1, ln: 1, lg: 1, exp: 1, lim: 1, max: 1, min: 1, det: 1
    };
    var ACCENTS = { overline: "\u00af", bar: "\u00af", vec: "\u2192", hat: "^", dot: "\u02d9", tilde: "~" };
    var SPACES = { ",": "0.167em", ":": "0.222em", ";": "0.278em", quad: "1em", qquad: "2em", " ": "0.333em" };

    function escapeXml(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
            .replace(/"/g, "&quot;").replace(/'/g, "&#39;");
    }

    function tokenize(source) {
        var tokens = [], i = 0, m;
        while (i < source.length) {
            var c = source.charAt(i);
            if (/\s/.test(c)) { i++; continue; }
            if (c === "\\") {
                m = /^\\([a-zA-Z]+|.)/.exec(source.substr(i));
                if (!m) { tokens.push({ kind: "char", text: "\\" }); i++; continue; }
                tokens.push({ kind: "command", text: m[1] });
                i += m[0].length;
                continue;
            }
            m = /^[0-9]+(\.[0-9]+)?/.exec(source.substr(i));
            if (m) { tokens.push({ kind: "number", text: m[0] }); i += m[0].length; continue; }
            tokens.push({ kind: /[a-zA-Z]/.test(c) ? "letter" : "char", text: c });
            i++;
        }
        return tokens;
    }

    function Parser(tokens) { this.tokens = tokens; this.pos = 0; }

    Parser.prototype.peek = function () { return this.tokens[this.pos]; };
    Parser.prototype.next = function () { return this.tokens[this.pos++]; };

    // A list of atoms until a closing brace, \right or the end.
    Parser.prototype.parseList = function () {
        var out = [], t;
        while ((t = this.peek()) !== undefined) {
            if (t.kind === "char" && t.text === "}") break;
            if (t.kind === "command" && t.text === "right") break;
            out.push(this.parseScripted());
        }
        return out.join("");
    };

    Parser.prototype.parseArgument = function () {
        var t = this.peek();
        if (t === undefined) return "<mrow></mrow>";
        if (t.kind === "char" && t.text === "{") {
            this.next();
            var inner = this.parseList();
            if (this.peek() !== undefined && this.peek().text === "}") this.next();
            return "<mrow>" + inner + "</mrow>";
        }
        return this.parseAtom();
    };

    Parser.prototype.parseScripted = function () {
        var t = this.peek();
        var isLimit = t && t.kind === "command" && LIMIT_OPERATORS[t.text] === 1;
        var base = this.parseAtom(), sub = null, sup = null;
        while ((t = this.peek()) !== undefined && t.kind === "char" && (t.text === "_" || t.text === "^")) {
            this.next();
            if (t.text === "_") sub = this.parseArgument(); else sup = this.parseArgument();
        }
        if (sub !== null && sup !== null)
            return isLimit ? "<munderover>" + base + sub + sup + "</munderover>"
                           : "<msubsup>" + base + sub + sup + "</msubsup>";
        if (sub !== null) return isLimit ? "<munder>" + base + sub + "</munder>" : "<msub>" + base + sub + "</msub>";
        if (sup !== null) return isLimit ? "<mover>" + base + sup + "</mover>" : "<msup>" + base + sup + "</msup>";
        return base;
    };

    Parser.prototype.parseDelimiter = function () {
        var t = this.next();
        if (t === undefined) return "";
        if (t.kind === "command") return OPERATORS[t.text] !== undefined ? OPERATORS[t.text] : "";
        return t.text === "." ? "" : t.text;
    };

    Parser.prototype.parseCommand = function (name) {
        if (name === "frac" || name === "dfrac" || name === "tfrac") {
            var numerator = this.parseArgument();
            return "<mfrac>" + numerator + this.parseArgument() + "</mfrac>";
        }
        if (name === "sqrt") {
            var t = this.peek();
            if (t && t.kind === "char" && t.text === "[") {
                this.next();
                var index = [];
                while ((t = this.peek()) !== undefined && !(t.kind === "char" && t.text === "]"))
                    index.push(this.parseScripted());
                if (t !== undefined) this.next();
                return "<mroot>" + this.parseArgument() + "<mrow>" + index.join("") + "</mrow></mroot>";
            }
            return "<msqrt>" + this.parseArgument() + "</msqrt>";
        }
        if (name === "left") {
            var open = this.parseDelimiter();
            var body = this.parseList();
            var close = "";
            if (this.peek() !== undefined && this.peek().text === "right") {
                this.next();
                close = this.parseDelimiter();
            }
            return "<mrow>" + (open ? "<mo>" + escapeXml(open) + "</mo>" : "") + body +
                (close ? "<mo>" + escapeXml(close) + "</mo>" : "") + "</mrow>";
        }
        if (name === "text" || name === "mathrm" || name === "textrm") {
            var words = [], u;
            if (this.peek() !== undefined && this.peek().text === "{") {
                this.next();
                while ((u = this.next()) !== undefined && !(u.kind === "char" && u.text === "}"))
                    words.push(u.kind === "command" ? "\\" + u.text : u.text);
            }
            return "<mtext>" + escapeXml(words.join("")) + "</mtext>";
        }
        if (ACCENTS[name] !== undefined)
            return "<mover accent='true'>" + this.parseArgument() + "<mo>" + escapeXml(ACCENTS[name]) + "</mo></mover>";
        if (SPACES[name] !== undefined) return "<mspace width='" + SPACES[name] + "'/>";
        if (FUNCTIONS[name] === 1) return "<mi>" + name + "</mi>";
        if (GREEK[name] !== undefined) return "<mi>" + GREEK[name] + "</mi>";
        if (OPERATORS[name] !== undefined) return "<mo>" + escapeXml(OPERATORS[name]) + "</mo>";
        return "<merror><mtext>\\" + escapeXml(name) + "</mtext></merror>";
    };

    Parser.prototype.parseAtom = function () {
        var t = this.next();
        if (t === undefined) return "";
        switch (t.kind) {
        case "number": return "<mn>" + t.text + "</mn>";
        case "letter": return "<mi>" + t.text + "</mi>";
        case "command": return this.parseCommand(t.text);
        default:
            if (t.text === "{") {
                var inner = this.parseList();
                if (this.peek() !== undefined && this.peek().text === "}") this.next();
                return "<mrow>" + inner + "</mrow>";
            }
            return "<mo>" + escapeXml(t.text) + "</mo>";
        }
    };

    function xmlRender(latex) {
        var parser = new Parser(tokenize(String(latex)));
        var body = "";
        while (parser.peek() !== undefined) {
            body += parser.parseList();
            if (parser.peek() !== undefined) parser.next(); // a stray closing brace or \right
        }
        return "<math xmlns='http://www.w3.org/1998/Math/MathML'><mrow>" + body + "</mrow></math>";
    }

    return { xmlRender: xmlRender };
})();
