// Graph drawing for pages of the maker's service, injected by the browser (element id
// "LXCanvas"). Draws function graphs on canvas elements, with grid and axes:
//   <canvas width="400" height="300" data-lx-functions="sin(x); x^2/4"
//           data-lx-range="-6,6,-4,4" data-lx-colors="#c00,#06c"></canvas>
// data-lx-functions: expressions in x separated by ";" (numbers, x, + - * / ^, parentheses,
//   implicit products such as 2x or 3sin(x), pi, e, and sin cos tan asin acos atan sqrt abs
//   ln log exp floor ceil). Expressions are parsed here, never run as script.
// data-lx-range: xmin,xmax,ymin,ymax (default -10,10 and y scaled like x around 0).
// Constructions of the graph editor ("glyphon-draw" JSON, see the editor library's
// FORMATS.md) are drawn from a canvas attribute too:
//   <canvas width="600" height="450" data-lx-draw='{"format":"glyphon-draw",...}'></canvas>
// functions, parametric curves, points, segments, lines, circles, polygons and texts, over the
// construction's view, with its grid and axes.
// LXCanvas.DrawAll(doc) draws every such canvas of the document (also run once on injection);
// LXCanvas.Draw(canvas) draws one; LXCanvas.DrawConstruction(canvas, json) draws a
// construction given as text or object; LXCanvas.Compile(text[, variable]) returns a function
// of x (or of the variable named) or throws.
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
    function Compile(text, variable) {
        var tokens = tokenize(text), pos = 0, name = (variable || "x").toLowerCase();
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
                if (t.v === name) return function (x) { return x; };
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

    // Clears the canvas and draws grid and axes for the view; returns the coordinate mapping.
    function Frame(ctx, w, h, view, grid, axes) {
        var xmin = view.xmin, xmax = view.xmax, ymin = view.ymin, ymax = view.ymax;
        var map = {
            px: function (x) { return (x - xmin) / (xmax - xmin) * w; },
            py: function (y) { return h - (y - ymin) / (ymax - ymin) * h; },
            scale: w / (xmax - xmin), view: view, w: w, h: h
        };
        var px = map.px, py = map.py, v;
        ctx.fillStyle = "#fff";
        ctx.fillRect(0, 0, w, h);
        ctx.lineWidth = 1;
        var sx = niceStep(xmax - xmin), sy = niceStep(ymax - ymin);
        if (grid) {
            ctx.strokeStyle = "#e3e3e3";
            ctx.beginPath();
            for (v = Math.ceil(xmin / sx) * sx; v <= xmax; v += sx) {
                ctx.moveTo(Math.round(px(v)) + 0.5, 0); ctx.lineTo(Math.round(px(v)) + 0.5, h);
            }
            for (v = Math.ceil(ymin / sy) * sy; v <= ymax; v += sy) {
                ctx.moveTo(0, Math.round(py(v)) + 0.5); ctx.lineTo(w, Math.round(py(v)) + 0.5);
            }
            ctx.stroke();
        }
        if (!axes) return map;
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
        return map;
    }

    // Strokes the curve (fx(t), fy(t)) for t from t0 to t1, lifting the pen over gaps.
    function Curve(ctx, map, fx, fy, t0, t1, steps) {
        ctx.beginPath();
        var pen = false;
        for (var i = 0; i <= steps; i++) {
            var t = t0 + (t1 - t0) * i / steps, X = map.px(fx(t)), Y = map.py(fy(t));
            if (!isFinite(X) || !isFinite(Y) || Math.abs(Y) > 4 * map.h || Math.abs(X) > 4 * map.w) {
                pen = false;
                continue;
            }
            if (pen) ctx.lineTo(X, Y); else ctx.moveTo(X, Y);
            pen = true;
        }
        ctx.stroke();
    }

    function colorOf(text, fallback) {
        return typeof text === "string" && /^#[0-9a-f]{3,6}$/i.test(text.trim()) ? text.trim() : fallback;
    }

    function Draw(canvas) {
        var construction = canvas.getAttribute("data-lx-draw");
        if (construction) return DrawConstruction(canvas, construction);
        var ctx = canvas.getContext && canvas.getContext("2d");
        if (!ctx) return false;
        var w = canvas.width, h = canvas.height;
        var range = (canvas.getAttribute("data-lx-range") || "").split(",").map(parseFloat);
        var xmin = isFinite(range[0]) ? range[0] : -10, xmax = isFinite(range[1]) ? range[1] : 10;
        var yspan = (xmax - xmin) * h / w;
        var view = { xmin: xmin, xmax: xmax,
                     ymin: isFinite(range[2]) ? range[2] : -yspan / 2,
                     ymax: isFinite(range[3]) ? range[3] : yspan / 2 };
        if (!(view.xmax > view.xmin) || !(view.ymax > view.ymin)) return false;
        ctx.save();
        var map = Frame(ctx, w, h, view, true, true);
        var texts = (canvas.getAttribute("data-lx-functions") || "").split(";");
        var colors = (canvas.getAttribute("data-lx-colors") || "").split(",");
        var drawn = 0;
        texts.forEach(function (text, index) {
            if (!/\S/.test(text)) return;
            var fn;
            try { fn = Compile(text); } catch (e) { return; }
            ctx.strokeStyle = colorOf(colors[index], PALETTE[index % PALETTE.length]);
            ctx.lineWidth = 2;
            Curve(ctx, map, function (x) { return x; }, fn, view.xmin, view.xmax, w);
            drawn++;
        });
        ctx.restore();
        canvas.setAttribute("data-lx-drawn", String(drawn));
        return true;
    }

    // Draws a graph editor construction; returns false for anything that is not one.
    function DrawConstruction(canvas, construction) {
        var c = construction;
        if (typeof c === "string") {
            try { c = JSON.parse(c); } catch (e) { return false; }
        }
        if (!c || c.format !== "glyphon-draw" || !c.view || !Array.isArray(c.objects)) return false;
        var ctx = canvas.getContext && canvas.getContext("2d");
        if (!ctx) return false;
        var w = canvas.width, h = canvas.height, view = c.view;
        if (!(view.xmax > view.xmin) || !(view.ymax > view.ymin)) return false;
        ctx.save();
        var map = Frame(ctx, w, h, view, c.grid !== false, c.axes !== false);
        var points = {}, drawn = 0;
        function at(id) { return points[id]; }
        c.objects.forEach(function (o, index) {
            if (!o || typeof o !== "object") return;
            var color = colorOf(o.color, PALETTE[index % PALETTE.length]);
            ctx.strokeStyle = color;
            ctx.fillStyle = color;
            ctx.lineWidth = isFinite(o.width) && o.width > 0 ? o.width : 2;
            try {
                switch (o.type) {
                case "function": {
                    var f = Compile(String(o.expr));
                    var x0 = isFinite(o.min) ? Math.max(o.min, view.xmin) : view.xmin;
                    var x1 = isFinite(o.max) ? Math.min(o.max, view.xmax) : view.xmax;
                    Curve(ctx, map, function (x) { return x; }, f, x0, x1, w);
                    break;
                }
                case "parametric": {
                    var fx = Compile(String(o.x), "t"), fy = Compile(String(o.y), "t");
                    Curve(ctx, map, fx, fy, +o.tmin || 0, isFinite(o.tmax) ? +o.tmax : 2 * Math.PI, 2 * w);
                    break;
                }
                case "point":
                    if (!isFinite(o.x) || !isFinite(o.y)) return;
                    points[o.id] = { x: +o.x, y: +o.y };
                    ctx.beginPath();
                    ctx.arc(map.px(o.x), map.py(o.y), 3.5, 0, 2 * Math.PI);
                    ctx.fill();
                    if (o.label) {
                        ctx.font = "13px sans-serif";
                        ctx.fillText(String(o.label), map.px(o.x) + 5, map.py(o.y) - 5);
                    }
                    break;
                case "segment":
                case "line": {
                    var a = at(o.points && o.points[0]), b = at(o.points && o.points[1]);
                    if (!a || !b) return;
                    var ax = a.x, ay = a.y, bx = b.x, by = b.y;
                    if (o.type === "line") {
                        // Far beyond the view in both directions.
                        var far = 4 * (view.xmax - view.xmin + view.ymax - view.ymin);
                        var len = Math.hypot(bx - ax, by - ay) || 1;
                        var dx = (bx - ax) / len * far, dy = (by - ay) / len * far;
                        ax -= dx; ay -= dy; bx += dx; by += dy;
                    }
                    ctx.beginPath();
                    ctx.moveTo(map.px(ax), map.py(ay));
                    ctx.lineTo(map.px(bx), map.py(by));
                    ctx.stroke();
                    break;
                }
                case "circle": {
                    var m = at(o.center);
                    if (!m) return;
                    var through = at(o.through);
                    var r = through ? Math.hypot(through.x - m.x, through.y - m.y) : +o.radius;
                    if (!(r > 0)) return;
                    ctx.beginPath();
                    ctx.ellipse(map.px(m.x), map.py(m.y), r * map.scale,
                                r * h / (view.ymax - view.ymin), 0, 0, 2 * Math.PI);
                    ctx.stroke();
                    break;
                }
                case "polygon": {
                    var corners = (o.points || []).map(at);
                    if (corners.length < 3 || corners.some(function (p) { return !p; })) return;
                    ctx.beginPath();
                    corners.forEach(function (p, i) {
                        if (i) ctx.lineTo(map.px(p.x), map.py(p.y));
                        else ctx.moveTo(map.px(p.x), map.py(p.y));
                    });
                    ctx.closePath();
                    if (o.fill) {
                        ctx.globalAlpha = isFinite(o.fillOpacity) ? Math.max(0, Math.min(1, o.fillOpacity)) : 0.25;
                        ctx.fillStyle = colorOf(o.fill, color);
                        ctx.fill();
                        ctx.globalAlpha = 1;
                    }
                    ctx.stroke();
                    break;
                }
                case "text":
                    if (!isFinite(o.x) || !isFinite(o.y)) return;
                    ctx.font = (isFinite(o.size) ? o.size : 14) + "px sans-serif";
                    ctx.fillText(String(o.text || ""), map.px(o.x), map.py(o.y));
                    break;
                default:
                    return;
                }
                drawn++;
            } catch (e) {
                // An object that cannot be read is left out; the others are drawn.
            }
        });
        ctx.restore();
        canvas.setAttribute("data-lx-drawn", String(drawn));
        return true;
    }

    function DrawAll(doc) {
        doc = doc || document;
        var list = doc.querySelectorAll("canvas[data-lx-functions], canvas[data-lx-draw]"), n = 0;
        for (var i = 0; i < list.length; i++) if (Draw(list[i])) n++;
        return n;
    }

    window.LXCanvas = {
        Compile: Compile, Draw: Draw, DrawConstruction: DrawConstruction, DrawAll: DrawAll
    };
    if (document.body) DrawAll(document);
})();
