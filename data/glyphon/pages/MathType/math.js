/* Formula editor: a MathLive field with a palette, a LaTeX view and a live preview. The
   window side of the protocol is described in index.HTM. */
(function () {
  'use strict';
  var formula = document.getElementById('formula');
  var preview = document.getElementById('preview');
  var source = document.getElementById('source');
  var language = 'Chinese';
  var activeGroup = 0;
  var finished = false;

  function zh() { return language === 'Chinese'; }

  // What a screen reader says for the field: the formula spoken as words where the field
  // can say it, else its LaTeX text.
  function describeFormula() {
    var spoken = '';
    try { spoken = formula.getValue('spoken-text'); } catch (e) { spoken = ''; }
    var text = spoken || formula.value;
    formula.setAttribute('aria-label', (zh() ? '公式：' : 'Formula: ') + text);
    formula.setAttribute('aria-description', formula.value);
  }

  function showPreview() {
    preview.value = '\\displaystyle ' + formula.value;
    if (document.activeElement !== source) source.value = formula.value;
    describeFormula();
  }

  function buildTabs() {
    var tabs = document.getElementById('tabs');
    tabs.innerHTML = '';
    MathPalette.forEach(function (group, i) {
      var b = document.createElement('button');
      b.className = 'tab' + (i === activeGroup ? ' active' : '');
      b.textContent = zh() ? group.zh : group.en;
      b.addEventListener('click', function () { activeGroup = i; buildTabs(); buildPalette(); });
      tabs.appendChild(b);
    });
  }

  function buildPalette() {
    var box = document.getElementById('palette');
    box.innerHTML = '';
    MathPalette[activeGroup].items.forEach(function (item) {
      var b = document.createElement('button');
      b.textContent = item[0];
      b.title = (zh() ? item[2] : item[3]) || item[1];
      // The caption is a sign; a reader says the hint.
      b.setAttribute('aria-label', b.title);
      // Keep the focus (and the selection) in the formula while clicking.
      b.addEventListener('mousedown', function (e) { e.preventDefault(); });
      b.addEventListener('click', function () {
        formula.executeCommand(['insert', item[1], { selectionMode: 'placeholder', format: 'latex' }]);
        formula.focus();
        showPreview();
      });
      box.appendChild(b);
    });
  }

  function applyTexts() {
    document.querySelectorAll('[data-text-zh]').forEach(function (el) {
      var text = zh() ? el.getAttribute('data-text-zh') : el.getAttribute('data-text-en');
      if (el.classList.contains('tool')) {
        el.title = text;
        el.setAttribute('aria-label', text);
      } else {
        el.textContent = text;
      }
    });
    preview.setAttribute('aria-label', zh() ? '预览' : 'Preview');
    describeFormula();
    document.title = zh() ? '公式编辑器' : 'Formula editor';
    buildTabs();
    buildPalette();
  }

  function finish(status) {
    if (finished) return;
    if (status === 'save') {
      if (!formula.value.trim()) {
        document.getElementById('hint').textContent = zh() ? '公式为空' : 'The formula is empty';
        return;
      }
      document.getElementById('getData').value = formula.value;
    }
    finished = true;
    window.status = status;
  }

  // For injected scripts (entry "MathMacros.dat"): extra LaTeX macros, e.g. {R: '\\mathbb{R}'}.
  // "received" keeps the text the window passed last, as it came.
  window.GlyphonMath = {
    received: null,
    addMacros: function (macros) { formula.macros = Object.assign({}, formula.macros, macros); }
  };

  // Called by the window with the formula to edit (plain LaTeX).
  window.insertMath = function (latex) {
    window.GlyphonMath.received = String(latex);
    formula.value = String(latex);
    showPreview();
    formula.focus();
  };

  // "font,font,block|inline,language,size,#colour"; fields left empty or "Default" keep
  // their setting.
  window.setConfig = function (config) {
    var f = String(config).split(',');
    if (f[2] === 'inline' || f[2] === 'block') formula.setAttribute('data-mode', f[2]);
    if (f[3]) language = f[3] === 'English' || f[3] === 'Chinese' ? f[3] : 'English';
    var size = parseInt(f[4], 10);
    if (size >= 8 && size <= 96) formula.style.fontSize = size + 'px';
    if (/^#[0-9a-fA-F]{3,6}$/.test(f[5] || '')) formula.style.color = preview.style.color = f[5];
    applyTexts();
  };

  window.MathStart = { Language: 'Chinese' };
  window.setLanguage = function () {
    language = window.MathStart.Language === 'Chinese' ? 'Chinese' : 'English';
    applyTexts();
  };


  formula.addEventListener('input', showPreview);
  source.addEventListener('input', function () { formula.value = source.value; showPreview(); });
  document.getElementById('btnUndo').addEventListener('click', function () { formula.executeCommand('undo'); showPreview(); });
  document.getElementById('btnRedo').addEventListener('click', function () { formula.executeCommand('redo'); showPreview(); });
  // MathLive's on-screen keyboard, for touch screens: the button shows or hides it, and a
  // touch in the formula shows it by itself.
  document.getElementById('btnKeyboard').addEventListener('click', function () {
    if (window.mathVirtualKeyboard.visible) window.mathVirtualKeyboard.hide();
    else { formula.focus(); window.mathVirtualKeyboard.show(); }
  });
  formula.addEventListener('pointerdown', function (e) {
    if (e.pointerType === 'touch') window.mathVirtualKeyboard.show();
  });
  document.getElementById('btnOK').addEventListener('click', function () { finish('save'); });
  document.getElementById('btnCancel').addEventListener('click', function () { finish('close'); });
  document.addEventListener('keydown', function (e) {
    if (e.key === 'Escape') finish('close');
    else if (e.key === 'Enter' && e.ctrlKey) finish('save');
  });

  applyTexts();
  showPreview();
  formula.focus();
  window.status = 'getcode';
  window.status = 'complete';
  window.status = 'completeindex';
})();
