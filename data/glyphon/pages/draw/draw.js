/* Graph editor page: tools, function input, object list and the window's functions
   (protocol in the header of index.htm). */
(function () {
  'use strict';
  var TEXTS = {
    Chinese: { move: '移动', point: '点', segment: '线段', line: '直线', circle: '圆', polygon: '多边形',
      text: '文字', delete: '删除', clear: '清空', full: '全屏', justify: '还原', askText: '文字：',
      badExpr: '无法识别的表达式：', badData: '无法读取图形数据', samples: '示例…',
      function: '函数', parametric: '曲线', title: '图形编辑器' },
    English: { move: 'Move', point: 'Point', segment: 'Segment', line: 'Line', circle: 'Circle', polygon: 'Polygon',
      text: 'Text', delete: 'Delete', clear: 'Clear', full: 'Full screen', justify: 'Restore', askText: 'Text:',
      badExpr: 'Cannot read the expression: ', badData: 'Cannot read the drawing data', samples: 'Samples…',
      function: 'Function', parametric: 'Curve', title: 'Graph editor' }
  };
  var TOOLS = ['move', 'point', 'segment', 'line', 'circle', 'polygon', 'text', 'delete'];
  var language = 'Chinese', full = false, samples = [];
  var frame = document.getElementById('Draw');
  function $(id) { return document.getElementById(id); }
  function T(key) { return TEXTS[language][key]; }
  function board() { return frame.contentWindow.GlyphonBoard; }
  function hint(text) { $('hint').textContent = text || ''; }

  function describe(o) {
    switch (o.type) {
      case 'function': return 'y = ' + o.expr;
      case 'parametric': return '(' + o.x + ', ' + o.y + ')';
      case 'point': return o.id + ' (' + o.x + ', ' + o.y + ')';
      case 'segment': return T('segment') + ' ' + o.points.join('');
      case 'line': return T('line') + ' ' + o.points.join('');
      case 'circle': return T('circle') + ' ' + o.center + (o.through ? ', ' + o.through : ', r = ' + o.radius);
      case 'polygon': return T('polygon') + ' ' + o.points.join('');
      case 'text': return T('text') + ' ' + o.text;
    }
    return o.type;
  }

  function showObjects() {
    var list = $('objectList');
    list.textContent = '';
    board().objects().forEach(function (o) {
      var li = document.createElement('li');
      var swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.style.background = o.color || (o.type === 'point' ? '#d62728' : '#333333');
      var what = document.createElement('span');
      what.className = 'what';
      what.textContent = describe(o);
      what.title = what.textContent;
      var remove = document.createElement('button');
      remove.textContent = '×';
      remove.setAttribute('aria-label', (language === 'Chinese' ? '删除 ' : 'Remove ') + describe(o));
      remove.addEventListener('click', function () { board().remove(o.id); });
      li.appendChild(swatch);
      li.appendChild(what);
      li.appendChild(remove);
      list.appendChild(li);
    });
  }

  function buildTools() {
    var row = $('toolRow');
    row.textContent = '';
    TOOLS.forEach(function (name) {
      var b = document.createElement('button');
      b.className = 'tool' + (board().tool() === name ? ' active' : '');
      b.textContent = T(name);
      b.addEventListener('click', function () { board().setTool(name); buildTools(); });
      row.appendChild(b);
    });
    var clear = document.createElement('button');
    clear.textContent = T('clear');
    clear.addEventListener('click', function () { board().clear(); });
    row.appendChild(clear);
  }

  function applyTexts() {
    document.querySelectorAll('[data-zh]').forEach(function (el) {
      el.textContent = language === 'Chinese' ? el.getAttribute('data-zh') : el.getAttribute('data-en');
    });
    // Fields whose visible label is a formula sign get a name a reader can say.
    document.querySelectorAll('[data-label-zh]').forEach(function (el) {
      el.setAttribute('aria-label', language === 'Chinese' ? el.getAttribute('data-label-zh')
                                                          : el.getAttribute('data-label-en'));
    });
    $('btnFull').textContent = full ? T('justify') : T('full');
    document.title = T('title');
    board().texts.askText = T('askText');
    buildTools();
    showObjects();
    showSamples();
  }

  function number(text) { return GlyphonExpr.compile(text, 'x')(0); }

  function showSamples() {
    var list = $('sampleList');
    list.textContent = '';
    list.hidden = samples.length === 0;
    var first = document.createElement('option');
    first.textContent = T('samples');
    list.appendChild(first);
    samples.forEach(function (s, i) {
      var option = document.createElement('option');
      option.value = String(i);
      option.textContent = s.title || String(i + 1);
      list.appendChild(option);
    });
  }

  function readSamples() {
    try {
      var parsed = JSON.parse($('samples').text || '[]');
      samples = Array.isArray(parsed) ? parsed.filter(function (s) { return s && s.format === 'glyphon-draw'; }) : [];
    } catch (e) {
      samples = [];
    }
  }

  // Window functions.
  window.setGUILanguage = function (name) {
    language = name === 'Chinese' ? 'Chinese' : 'English';
    document.documentElement.lang = language === 'Chinese' ? 'zh-CN' : 'en';
    readSamples();
    applyTexts();
  };
  window.AddData = function (version, data) {
    var parsed = null;
    try { parsed = typeof data === 'string' ? JSON.parse(data) : data; } catch (e) {}
    if (!board().load(parsed)) hint(T('badData'));
    $('chkAxes').checked = board().view().axes;
    $('chkGrid').checked = board().view().grid;
  };
  window.getCanvgInfor = function () {
    $('tempData').value = JSON.stringify(board().construction());
  };
  // Mode 0: the result for the page, with the picture from "ImgData" (and, asked for by the
  // browser's own tools, the drawing as SVG); otherwise the construction alone.
  window.Save = function (mode, withSvg) {
    var result = board().construction();
    if (Number(mode) === 0 && $('ImgData').value) result.png = $('ImgData').value;
    if (Number(mode) === 0 && withSvg) result.svg = board().svg();
    $('tempData').value = JSON.stringify(result);
  };

  function start() {
    board().onChange(showObjects);
    applyTexts();
    $('btnFunc').addEventListener('click', function () {
      try {
        board().addFunction($('funcExpr').value, $('funcColor').value);
        // The next function gets the next colour unless the user picks one.
        $('funcColor').value = board().nextColor();
        $('funcExpr').value = '';
        hint('');
      } catch (e) { hint(T('badExpr') + $('funcExpr').value); }
    });
    $('funcExpr').addEventListener('keydown', function (e) { if (e.key === 'Enter') $('btnFunc').click(); });
    $('btnPar').addEventListener('click', function () {
      try {
        board().addParametric($('parX').value, $('parY').value, number($('parMin').value), number($('parMax').value));
        hint('');
      } catch (e) { hint(T('badExpr') + $('parX').value + ', ' + $('parY').value); }
    });
    $('chkAxes').addEventListener('change', function () { board().setView($('chkAxes').checked, $('chkGrid').checked); });
    $('chkGrid').addEventListener('change', function () { board().setView($('chkAxes').checked, $('chkGrid').checked); });
    $('chkSnap').addEventListener('change', function () { board().setSnap($('chkSnap').checked); });
    $('btnZoomIn').addEventListener('click', function () { board().zoom(0.8); });
    $('btnZoomOut').addEventListener('click', function () { board().zoom(1.25); });
    $('btnZoomReset').addEventListener('click', function () { board().resetView(); });
    $('sampleList').addEventListener('change', function () {
      var s = samples[Number($('sampleList').value)];
      if (s) board().load(s);
      $('sampleList').selectedIndex = 0;
    });
    $('btnFull').addEventListener('click', function () {
      full = !full;
      $('btnFull').textContent = full ? T('justify') : T('full');
      window.status = full ? 'FULLSCREEN' : 'JUSTIFY';
    });
    $('btnDone').addEventListener('click', function () { window.close(); });
    $('btnCancel').addEventListener('click', function () { window.status = 'CLOSE'; });
    window.status = 'DRAWGETCODE';
    window.status = 'INDEXGETCODE';
    window.status = 'GETCODE';
    window.status = 'COMPLETE';
  }

  if (frame.contentWindow && frame.contentWindow.GlyphonBoard) start();
  else frame.addEventListener('load', start);
})();
