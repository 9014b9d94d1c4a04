/* Safe maths expressions of the graph editor (grammar in FORMATS.md): parsed into a tree and
   evaluated by walking it, never by eval, so a construction from a page cannot run code. */
var GlyphonExpr = (function () {
  'use strict';
  var FUNCS = {
    sin: Math.sin, cos: Math.cos, tan: Math.tan, asin: Math.asin, acos: Math.acos,
    atan: Math.atan, sqrt: Math.sqrt, abs: Math.abs, ln: Math.log, log: Math.log10,
    exp: Math.exp, floor: Math.floor, ceil: Math.ceil, sign: Math.sign
  };
  var CONSTS = { pi: Math.PI, e: Math.E };

  function tokenize(text) {
    var tokens = [], i = 0, s = String(text).toLowerCase();
    while (i < s.length) {
      var c = s[i];
      if (/\s/.test(c)) { i++; continue; }
      var num = /^(\d+(\.\d*)?|\.\d+)(e[+-]?\d+)?/.exec(s.slice(i));
      if (num) { tokens.push({ t: 'num', v: parseFloat(num[0]) }); i += num[0].length; continue; }
      var name = /^[a-z]+/.exec(s.slice(i));
      if (name) { tokens.push({ t: 'name', v: name[0] }); i += name[0].length; continue; }
      if ('+-*/^()'.indexOf(c) >= 0) { tokens.push({ t: c }); i++; continue; }
      throw new Error('unexpected "' + c + '"');
    }
    return tokens;
  }

  // Splits runs of letters into known names, so "2pix" or "xsin(x)" read as a maths teacher
  // writes them.
  function splitNames(tokens, variable) {
    var out = [];
    tokens.forEach(function (tk) {
      if (tk.t !== 'name' || FUNCS[tk.v] || CONSTS[tk.v] || tk.v === variable) { out.push(tk); return; }
      var rest = tk.v;
      while (rest.length) {
        var found = null;
        [variable].concat(Object.keys(FUNCS), Object.keys(CONSTS)).forEach(function (n) {
          if (rest.indexOf(n) === 0 && (!found || n.length > found.length)) found = n;
        });
        if (!found) throw new Error('unknown name "' + tk.v + '"');
        out.push({ t: 'name', v: found });
        rest = rest.slice(found.length);
      }
    });
    return out;
  }

  function parse(text, variable) {
    var tokens = splitNames(tokenize(text), variable), pos = 0;
    function peek() { return tokens[pos]; }
    function take(t) {
      var tk = tokens[pos];
      if (!tk || tk.t !== t) throw new Error('expected "' + t + '"');
      pos++;
      return tk;
    }
    function startsAtom(tk) { return tk && (tk.t === 'num' || tk.t === 'name' || tk.t === '('); }
    function expr() {
      var node = term();
      while (peek() && (peek().t === '+' || peek().t === '-')) {
        var op = tokens[pos++].t;
        node = { op: op, a: node, b: term() };
      }
      return node;
    }
    function term() {
      var node = unary();
      for (;;) {
        var tk = peek();
        if (tk && (tk.t === '*' || tk.t === '/')) { pos++; node = { op: tk.t, a: node, b: unary() }; }
        else if (startsAtom(tk)) node = { op: '*', a: node, b: power() };
        else return node;
      }
    }
    function unary() {
      var tk = peek();
      if (tk && (tk.t === '-' || tk.t === '+')) { pos++; var a = unary(); return tk.t === '-' ? { op: 'neg', a: a } : a; }
      return power();
    }
    function power() {
      var base = atom();
      if (peek() && peek().t === '^') { pos++; return { op: '^', a: base, b: unary() }; }
      return base;
    }
    function atom() {
      var tk = tokens[pos++];
      if (!tk) throw new Error('unexpected end');
      if (tk.t === 'num') return { num: tk.v };
      if (tk.t === '(') { var inner = expr(); take(')'); return inner; }
      if (tk.t === 'name') {
        if (tk.v === variable) return { variable: true };
        if (CONSTS[tk.v] !== undefined) return { num: CONSTS[tk.v] };
        if (FUNCS[tk.v]) { take('('); var arg = expr(); take(')'); return { fn: tk.v, a: arg }; }
      }
      throw new Error('unexpected "' + (tk.v || tk.t) + '"');
    }
    var tree = expr();
    if (pos !== tokens.length) throw new Error('unexpected "' + (tokens[pos].v || tokens[pos].t) + '"');
    return tree;
  }

  function evaluate(node, value) {
    if (node.num !== undefined) return node.num;
    if (node.variable) return value;
    if (node.fn) return FUNCS[node.fn](evaluate(node.a, value));
    var a = evaluate(node.a, value);
    switch (node.op) {
      case 'neg': return -a;
      case '+': return a + evaluate(node.b, value);
      case '-': return a - evaluate(node.b, value);
      case '*': return a * evaluate(node.b, value);
      case '/': return a / evaluate(node.b, value);
      case '^': return Math.pow(a, evaluate(node.b, value));
    }
    return NaN;
  }

  // A function of one variable; throws Error with a short reason for bad text.
  function compile(text, variable) {
    var tree = parse(text, variable || 'x');
    return function (v) {
      var r = evaluate(tree, v);
      return isFinite(r) ? r : NaN;
    };
  }

  return { compile: compile };
})();
