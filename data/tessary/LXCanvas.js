// Graph drawing for pages of the maker's service, injected by the browser (element id
// "LXCanvas"). Draws function graphs on canvas elements, with grid and axes:
//   <canvas width="400" height="300" data-lx-functions="sin(x); x^2/4"
//           data-lx-range="-6,6,-4,4" data-lx-colors="#c00,#06c"></canvas>
// data-lx-functions: expressions in x separated by ";" (numbers, x, + - * / ^, parentheses,
//   implicit products such as 2x or 3sin(x), pi, e, and sin cos tan asin acos atan sqrt abs
//   ln log exp floor ceil). Expressions are parsed here, never run as script.
// data-lx-range: xmin,xmax,ymin,ymax (default -10,10 and y scaled like x around 0).
// LXCanvas.DrawAll(doc) draws every such canvas of the document (also run once on injection);
// LXCanvas.Draw(canvas) draws one; LXCanvas.Compile(text) returns a function of x or throws.
(function () {
    var FUNCS = {
        sin: Math.sin, cos: Math.cos, tan: Math.tan, asin: Math.asin, acos: Math.acos,
        atan: Math.atan, sqrt: Math.sqrt, abs: Math.abs, ln: Math.log,
        log: function (v) { return Math.log(v) / Math.LN10; }, exp: Math.exp,
        floor: Math.floor, ceil: Math.ceil
    };
    var CONSTS = { pi: Math.PI, e: Math.E };

    function tokenize(text) {
        var tokens = [], i = 0, m;
        var re = /\s*(?:(\d+(?:\.\d*)?|\.\d+)|([A-Za-z]+)|(\*\*|[-+*\/^(),]))/y;
        text = String(text);
        while (i < text.length) {
            if (/^\s*$/.test(text.slice(i))) break;
            re.lastIndex = i;
            m = re.exec(text);
            if (!m) throw new Error("unexpected character at " + i);
            if (m[1] !== undefined) tokens.push({ t: "num", v: parseFloat(m[1]) });
            else if (m[2] !== undefined) tokens.push({ t: "id", v: m[2].toLowerCase() });
            else tokens.push({ t: "op", v: m[3] === "**" ? "^" : m[3] });
            i = re.lastIndex;
        }
        return tokens;
    }

    // Recursive descent: sum := product (("+"|"-") product)*; product := unary (("*"|"/"|
    // implicit) unary)*; unary := ("-"|"+") unary | power; power := atom ("^" unary)?
    function Compile(text) {
        var tokens = tokenize(text), pos = 0;
        function peek() { return tokens[pos]; }
        function isOp(v) { var t = peek(); return t && t.t === "op" && t.v === v; }
        function expect(v) {
            if (!isOp(v)) throw new Error("expected " + v);
            pos++;
        }
        function atom() {
            var t = tokens[pos++];
            if (!t) throw new Error("unexpected end");
            if (t.t === "num") return function () { return t.v; };
            if (t.t === "op" && t.v === "(") {
                var inner = sum();
                expect(")");
                return inner;
            }
            if (t.t === "id") {
                if (t.v === "x") return function (x) { return x; };
                if (Object.prototype.hasOwnProperty.call(CONSTS, t.v)) {
                    var c = CONSTS[t.v];
                    return function () { return c; };
                }
                if (Object.prototype.hasOwnProperty.call(FUNCS, t.v)) {
                    var f = FUNCS[t.v], arg;
                    if (isOp("(")) { pos++; arg = sum(); expect(")"); } else arg = unary();
                    return function (x) { return f(arg(x)); };
                }
                throw new Error("unknown name " + t.v);
            }
            throw new Error("unexpected " + t.v);
        }
        function power() {
            var base = atom();
            if (isOp("^")) {
                pos++;
                var exponent = unary();
                return function (x) { return Math.pow(base(x), exponent(x)); };
            }
            return base;
        }
        function unary() {
            if (isOp("-")) { pos++; var a = unary(); return function (x) { return -a(x); }; }
            if (isOp("+")) { pos++; return unary(); }
            return power();
        }
        function startsAtom() {
            var t = peek();
            return t && (t.t === "num" || t.t === "id" || (t.t === "op" && t.v === "("));
        }
        function product() {
            var left = unary();
            for (;;) {
                var op;
                if (isOp("*") || isOp("/")) op = tokens[pos++].v;
                else if (startsAtom()) op = "*";
                else return left;
                var l = left, r = unary();
                left = op === "*" ? function (x) { return l(x) * r(x); }
                                  : function (x) { return l(x) / r(x); };
            }
        }
        function sum() {
            var left = product();
            while (isOp("+") || isOp("-")) {
                var op = tokens[pos++].v, l = left, r = product();
                left = op === "+" ? function (x) { return l(x) + r(x); }
                                  : function (x) { return l(x) - r(x); };
            }
            return left;
        }
        var fn = sum();
        if (pos !== tokens.length) throw new Error("unexpected " + tokens[pos].v);
        return fn;
    }

    var PALETTE = ["#c0392b", "#2f6fb3", "#1e8449", "#8e44ad", "#d35400", "#16a085"];

    function niceStep(span) {
        var raw = span / 10, mag = Math.pow(10, Math.floor(Math.log(raw) / Math.LN10));
        var n = raw / mag;
        return (n < 1.5 ? 1 : n < 3.5 ? 2 : n < 7.5 ? 5 : 10) * mag;
    }

    function Draw(canvas) {
        var ctx = canvas.getContext && canvas.getContext("2d");
        if (!ctx) return false;
        var w = canvas.width, h = canvas.height;
        var range = (canvas.getAttribute("data-lx-range") || "").split(",").map(parseFloat);
        var xmin = isFinite(range[0]) ? range[0] : -10, xmax = isFinite(range[1]) ? range[1] : 10;
        var yspan = (xmax - xmin) * h / w;
        var ymin = isFinite(range[2]) ? range[2] : -yspan / 2;
        var ymax = isFinite(range[3]) ? range[3] : yspan / 2;
        if (!(xmax > xmin) || !(ymax > ymin)) return false;
        function px(x) { return (x - xmin) / (xmax - xmin) * w; }
        function py(y) { return h - (y - ymin) / (ymax - ymin) * h; }

        ctx.save();
        ctx.fillStyle = "#fff";
        ctx.fillRect(0, 0, w, h);
        ctx.lineWidth = 1;
        ctx.strokeStyle = "#e3e3e3";
        var sx = niceStep(xmax - xmin), sy = niceStep(ymax - ymin), v;
        ctx.beginPath();
        for (v = Math.ceil(xmin / sx) * sx; v <= xmax; v += sx) {
            ctx.moveTo(Math.round(px(v)) + 0.5, 0); ctx.lineTo(Math.round(px(v)) + 0.5, h);
        }
        for (v = Math.ceil(ymin / sy) * sy; v <= ymax; v += sy) {
            ctx.moveTo(0, Math.round(py(v)) + 0.5); ctx.lineTo(w, Math.round(py(v)) + 0.5);
        }
        ctx.stroke();
        ctx.strokeStyle = "#555";
        ctx.fillStyle = "#555";
        ctx.font = "10px sans-serif";
        ctx.beginPath();
        if (ymin <= 0 && ymax >= 0) { ctx.moveTo(0, py(0)); ctx.lineTo(w, py(0)); }
        if (xmin <= 0 && xmax >= 0) { ctx.moveTo(px(0), 0); ctx.lineTo(px(0), h); }
        ctx.stroke();
        var axisY = Math.min(Math.max(py(0), 10), h - 2), axisX = Math.min(Math.max(px(0), 2), w - 20);
        for (v = Math.ceil(xmin / sx) * sx; v <= xmax; v += sx)
            if (Math.abs(v) > sx / 2) ctx.fillText(+v.toFixed(6) + "", px(v) + 2, axisY - 2);
        for (v = Math.ceil(ymin / sy) * sy; v <= ymax; v += sy)
            if (Math.abs(v) > sy / 2) ctx.fillText(+v.toFixed(6) + "", axisX + 3, py(v) - 2);

        var texts = (canvas.getAttribute("data-lx-functions") || "").split(";");
        var colors = (canvas.getAttribute("data-lx-colors") || "").split(",");
        var drawn = 0;
        texts.forEach(function (text, index) {
            if (!/\S/.test(text)) return;
            var fn;
            try { fn = Compile(text); } catch (e) { return; }
            ctx.strokeStyle = colors[index] && /^#[0-9a-f]{3,6}$/i.test(colors[index].trim())
                ? colors[index].trim() : PALETTE[index % PALETTE.length];
            ctx.lineWidth = 2;
            ctx.beginPath();
            var pen = false;
            for (var i = 0; i <= w; i++) {
                var y = fn(xmin + (xmax - xmin) * i / w), yp = py(y);
                if (!isFinite(y) || Math.abs(yp) > 4 * h) { pen = false; continue; }
                if (pen) ctx.lineTo(i, yp); else ctx.moveTo(i, yp);
                pen = true;
            }
            ctx.stroke();
            drawn++;
        });
        ctx.restore();
        canvas.setAttribute("data-lx-drawn", String(drawn));
        return true;
    }

    function DrawAll(doc) {
        doc = doc || document;
        var list = doc.querySelectorAll("canvas[data-lx-functions]"), n = 0;
        for (var i = 0; i < list.length; i++) if (Draw(list[i])) n++;
        return n;
    }

    window.LXCanvas = { Compile: Compile, Draw: Draw, DrawAll: DrawAll };
    if (document.body) DrawAll(document);
})();
