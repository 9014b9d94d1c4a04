/* The construction of the graph editor and its JSXGraph board (format in FORMATS.md). The
   model is the truth; the board is rebuilt from it whenever objects are added or removed. */
var GlyphonBoard = (function () {
  'use strict';
  var COLORS = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#8c564b', '#e377c2', '#17becf'];
  var model = { view: { xmin: -8, xmax: 8, ymin: -6, ymax: 6 }, axes: true, grid: true, objects: [] };
  var extra = {}; // members of a loaded construction this editor does not know
  var board = null, elements = {};
  var tool = 'move', pending = [], snap = true;
  var listeners = [];

  function byId(id) {
    for (var i = 0; i < model.objects.length; i++) if (model.objects[i].id === id) return model.objects[i];
    return null;
  }
  function nextColor() {
    var used = model.objects.filter(function (o) { return o.type === 'function' || o.type === 'parametric'; }).length;
    return COLORS[used % COLORS.length];
  }
  function newId(prefix) {
    for (var n = 1; ; n++) if (!byId(prefix + n)) return prefix + n;
  }
  function newPointName() {
    for (var n = 0; ; n++) {
      var name = String.fromCharCode(65 + (n % 26)) + (n >= 26 ? Math.floor(n / 26) : '');
      if (!byId(name)) return name;
    }
  }
  function escapeText(s) {
    return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  }
  function notify() {
    document.getElementById('Canvas_Data').textContent =
      model.objects.length ? JSON.stringify(model.objects) : '';
    listeners.forEach(function (f) { try { f(); } catch (e) {} });
  }
  function stroke(o, fallback) {
    return { strokeColor: o.color || fallback || '#333333', strokeWidth: o.width || 2, highlight: false };
  }

  function make(o) {
    var p = function (id) { return elements[id]; };
    switch (o.type) {
      case 'function': {
        var f = GlyphonExpr.compile(o.expr, 'x');
        var args = [f];
        if (typeof o.min === 'number' && typeof o.max === 'number') args.push(o.min, o.max);
        return board.create('functiongraph', args, stroke(o));
      }
      case 'parametric':
        return board.create('curve', [GlyphonExpr.compile(o.x, 't'), GlyphonExpr.compile(o.y, 't'),
          Number(o.tmin), Number(o.tmax)], stroke(o));
      case 'point': {
        var pt = board.create('point', [Number(o.x), Number(o.y)], {
          name: escapeText(o.label || ''), size: 3, fillColor: o.color || '#d62728',
          strokeColor: o.color || '#d62728', highlight: false, showInfobox: false,
          snapToGrid: snap, snapSizeX: 0.5, snapSizeY: 0.5, fixed: tool !== 'move' });
        pt.on('up', function () { o.x = +pt.X().toFixed(4); o.y = +pt.Y().toFixed(4); notify(); });
        return pt;
      }
      case 'segment': return board.create('segment', [p(o.points[0]), p(o.points[1])], stroke(o));
      case 'line': return board.create('line', [p(o.points[0]), p(o.points[1])], stroke(o));
      case 'circle':
        return board.create('circle', [p(o.center), o.through ? p(o.through) : Number(o.radius)], stroke(o));
      case 'polygon':
        return board.create('polygon', o.points.map(p), {
          fillColor: o.fill || o.color || '#ff7f0e', fillOpacity: o.fillOpacity === undefined ? 0.25 : o.fillOpacity,
          highlight: false, vertices: { visible: false },
          borders: { strokeColor: o.color || '#ff7f0e', strokeWidth: o.width || 2, highlight: false } });
      case 'text':
        return board.create('text', [Number(o.x), Number(o.y), escapeText(o.text)], {
          fontSize: o.size || 16, strokeColor: o.color || '#000000', display: 'internal', highlight: false });
    }
    return null;
  }

  function rebuild() {
    if (board) JXG.JSXGraph.freeBoard(board);
    elements = {};
    var v = model.view;
    // Texts (labels, axis numbers) are drawn in the SVG itself, so the drawing can leave the
    // editor as one SVG picture.
    JXG.Options.text.display = 'internal';
    board = JXG.JSXGraph.initBoard('board', {
      boundingbox: [v.xmin, v.ymax, v.xmax, v.ymin], axis: !!model.axes, grid: !!model.grid,
      keepaspectratio: false, showCopyright: false, showNavigation: false,
      pan: { enabled: true, needShift: false, needTwoFingers: true },
      zoom: { wheel: true, needShift: false, min: 0.01, max: 100 }
    });
    var broken = [];
    model.objects.forEach(function (o) {
      try { elements[o.id] = make(o); } catch (e) { broken.push(o.id); }
    });
    board.on('boundingbox', function () {
      var b = board.getBoundingBox();
      model.view = { xmin: +b[0].toFixed(4), ymax: +b[1].toFixed(4), xmax: +b[2].toFixed(4), ymin: +b[3].toFixed(4) };
    });
    board.on('down', onDown);
    notify();
    return broken;
  }

  function pointUnder(e) {
    var under = board.getAllObjectsUnderMouse(e);
    for (var i = 0; i < under.length; i++) {
      for (var id in elements) if (elements[id] === under[i] && byId(id).type === 'point') return id;
    }
    return null;
  }
  function objectUnder(e) {
    var under = board.getAllObjectsUnderMouse(e);
    for (var i = 0; i < under.length; i++) {
      for (var id in elements) {
        if (elements[id] === under[i]) return id;
        // Polygon borders belong to their polygon.
        if (elements[id] && elements[id].borders && elements[id].borders.indexOf(under[i]) >= 0) return id;
      }
    }
    return null;
  }
  function pointAt(e) {
    var id = pointUnder(e);
    if (id) return id;
    var c = board.getUsrCoordsOfMouse(e);
    var x = snap ? Math.round(c[0] * 2) / 2 : +c[0].toFixed(2);
    var y = snap ? Math.round(c[1] * 2) / 2 : +c[1].toFixed(2);
    var name = newPointName();
    model.objects.push({ type: 'point', id: name, x: x, y: y, color: '#d62728', label: name });
    return name;
  }

  function onDown(e) {
    if (tool === 'move') return;
    if (tool === 'delete') {
      var hit = objectUnder(e);
      if (hit) api.remove(hit);
      return;
    }
    if (tool === 'text') {
      var c = board.getUsrCoordsOfMouse(e);
      var text = window.prompt(api.texts.askText, '');
      if (text) add({ type: 'text', id: newId('t'), x: +c[0].toFixed(2), y: +c[1].toFixed(2), text: text, color: '#000000', size: 16 });
      return;
    }
    var id = pointAt(e);
    if (tool === 'point') { rebuild(); return; }
    if (tool === 'polygon' && pending.length >= 3 && id === pending[0]) {
      add({ type: 'polygon', id: newId('p'), points: pending.slice(), color: '#ff7f0e', fill: '#ff7f0e', fillOpacity: 0.25, width: 2 });
      pending = [];
      return;
    }
    if (pending[pending.length - 1] !== id) pending.push(id);
    var need = { segment: 2, line: 2, circle: 2 }[tool];
    if (need && pending.length === need) {
      var o = tool === 'circle'
        ? { type: 'circle', id: newId('k'), center: pending[0], through: pending[1], color: '#9467bd', width: 2 }
        : { type: tool, id: newId(tool === 'line' ? 'l' : 's'), points: pending.slice(), color: '#333333', width: 2 };
      pending = [];
      add(o);
      return;
    }
    rebuild();
  }

  function add(o) {
    model.objects.push(o);
    var broken = rebuild();
    if (broken.indexOf(o.id) >= 0) {
      model.objects.pop();
      rebuild();
      throw new Error('bad object');
    }
  }

  var api = {
    texts: { askText: '文字：' },
    onChange: function (f) { listeners.push(f); },
    nextColor: nextColor,
    setTool: function (name) { tool = name; pending = []; rebuild(); },
    tool: function () { return tool; },
    setSnap: function (on) { snap = !!on; rebuild(); },
    objects: function () { return model.objects.slice(); },
    setView: function (axes, grid) { model.axes = axes; model.grid = grid; rebuild(); },
    view: function () { return { axes: model.axes, grid: model.grid }; },
    // Throws Error when the expression cannot be read.
    addFunction: function (expr, color) {
      GlyphonExpr.compile(expr, 'x');
      add({ type: 'function', id: newId('f'), expr: String(expr), color: color || nextColor(), width: 2 });
    },
    addParametric: function (x, y, tmin, tmax, color) {
      GlyphonExpr.compile(x, 't');
      GlyphonExpr.compile(y, 't');
      if (!isFinite(tmin) || !isFinite(tmax) || tmin >= tmax) throw new Error('bad range');
      add({ type: 'parametric', id: newId('c'), x: String(x), y: String(y), tmin: tmin, tmax: tmax, color: color || nextColor(), width: 2 });
    },
    // Removes an object and everything built on it.
    remove: function (id) {
      var gone = [id], changed = true;
      while (changed) {
        changed = false;
        model.objects.forEach(function (o) {
          if (gone.indexOf(o.id) >= 0) return;
          var refs = (o.points || []).concat([o.center, o.through]);
          if (refs.some(function (r) { return r && gone.indexOf(r) >= 0; })) { gone.push(o.id); changed = true; }
        });
      }
      model.objects = model.objects.filter(function (o) { return gone.indexOf(o.id) < 0; });
      rebuild();
    },
    clear: function () { model.objects = []; pending = []; rebuild(); },
    zoom: function (factor) {
      var v = model.view, cx = (v.xmin + v.xmax) / 2, cy = (v.ymin + v.ymax) / 2;
      var hw = (v.xmax - v.xmin) / 2 * factor, hh = (v.ymax - v.ymin) / 2 * factor;
      model.view = { xmin: cx - hw, xmax: cx + hw, ymin: cy - hh, ymax: cy + hh };
      rebuild();
    },
    resetView: function () { model.view = { xmin: -8, xmax: 8, ymin: -6, ymax: 6 }; rebuild(); },
    // Size of the drawing area with its border, as the picture is cut from the window.
    size: function () {
      var box = document.getElementById('box');
      return { width: box.offsetWidth, height: box.offsetHeight };
    },
    // The drawing as a standalone SVG document ('' without the SVG renderer).
    svg: function () {
      var root = board && board.renderer && board.renderer.svgRoot;
      if (!root) return '';
      var copy = root.cloneNode(true);
      copy.setAttribute('xmlns', 'http://www.w3.org/2000/svg');
      return new XMLSerializer().serializeToString(copy);
    },
    construction: function () {
      var s = api.size(), out = {};
      Object.keys(extra).forEach(function (k) { out[k] = extra[k]; });
      out.format = 'glyphon-draw';
      out.version = 1;
      out.width = s.width;
      out.height = s.height;
      out.view = model.view;
      out.axes = !!model.axes;
      out.grid = !!model.grid;
      out.objects = model.objects;
      delete out.png;
      return out;
    },
    // Returns false (changing nothing) when data is not a construction of this format.
    load: function (data) {
      if (!data || data.format !== 'glyphon-draw' || !Array.isArray(data.objects)) return false;
      var known = { format: 1, version: 1, width: 1, height: 1, view: 1, axes: 1, grid: 1, objects: 1, png: 1 };
      extra = {};
      Object.keys(data).forEach(function (k) { if (!known[k]) extra[k] = data[k]; });
      var v = data.view || {};
      if ([v.xmin, v.xmax, v.ymin, v.ymax].every(isFinite) && v.xmin < v.xmax && v.ymin < v.ymax)
        model.view = { xmin: +v.xmin, xmax: +v.xmax, ymin: +v.ymin, ymax: +v.ymax };
      model.axes = data.axes !== false;
      model.grid = data.grid !== false;
      model.objects = data.objects.filter(function (o) { return o && typeof o.id === 'string' && typeof o.type === 'string'; });
      rebuild();
      return true;
    }
  };

  window.addEventListener('resize', function () {
    if (board) board.resizeContainer(document.getElementById('board').clientWidth,
      document.getElementById('board').clientHeight, false, true);
  });
  rebuild();
  return api;
})();
