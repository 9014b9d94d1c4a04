// Interfaces of the old IE engine for pages written for it, injected into every document of a
// compatibility page before the page's own script runs. Each one is built on a standard
// interface of the engine, so it grants nothing the page could not already do; the few that
// need the browser (dialog windows, favorites, reading the clipboard) ask it through the
// report channel, and the browser applies its own rules.
(function () {
  'use strict';
  if (window.__ovxShim) return;
  Object.defineProperty(window, '__ovxShim', { value: true });

  var log = console.debug.bind(console);
  var nativeOpen = window.open;
  function report(kind, value) {
    log('\u0001ovx\u0001' + JSON.stringify({ k: kind, v: String(value), top: window === window.top }));
  }
  function define(target, name, value) {
    Object.defineProperty(target, name, { value: value, writable: true, configurable: true });
  }
  function accessor(target, name, get, set) {
    Object.defineProperty(target, name, { get: get, set: set, configurable: true });
  }

  // ---- Events ------------------------------------------------------------------------------
  // attachEvent handlers run with this = window and find the event in window.event, which the
  // engine already keeps during a dispatch; they also receive it as the argument.
  var wrappers = new WeakMap();
  function eventType(name) { return String(name).replace(/^on/i, '').toLowerCase(); }
  function wrapperFor(target, type, fn, make) {
    var byTarget = wrappers.get(target);
    if (!byTarget) { byTarget = new Map(); wrappers.set(target, byTarget); }
    var byType = byTarget.get(type);
    if (!byType) { byType = new Map(); byTarget.set(type, byType); }
    var w = byType.get(fn);
    if (!w && make) {
      w = function (e) { return fn.call(window, e); };
      byType.set(fn, w);
    }
    if (w && !make) byType.delete(fn);
    return w;
  }
  function attachEvent(name, fn) {
    if (typeof fn !== 'function') return false;
    var type = eventType(name);
    this.addEventListener(type, wrapperFor(this, type, fn, true), false);
    return true;
  }
  function detachEvent(name, fn) {
    var type = eventType(name);
    var w = wrapperFor(this, type, fn, false);
    if (w) this.removeEventListener(type, w, false);
  }
  var mouseTypes = /^(click|dblclick|mouse\w+|contextmenu)$/;
  var keyTypes = /^key(down|up|press)$/;
  var bubbling = /^(click|dblclick|mouse(down|up|over|out|move)|contextmenu|key\w+|change|select|submit|reset|input|focusin|focusout)$/;
  function fireEvent(name, template) {
    var type = eventType(name);
    var init = { bubbles: bubbling.test(type), cancelable: true };
    var e;
    if (mouseTypes.test(type)) {
      e = new MouseEvent(type, Object.assign(init, {
        clientX: (template && template.clientX) || 0, clientY: (template && template.clientY) || 0,
        button: (template && template.button) || 0,
        ctrlKey: !!(template && template.ctrlKey), shiftKey: !!(template && template.shiftKey),
        altKey: !!(template && template.altKey)
      }));
    } else if (keyTypes.test(type)) {
      e = new KeyboardEvent(type, Object.assign(init, {
        ctrlKey: !!(template && template.ctrlKey), shiftKey: !!(template && template.shiftKey),
        altKey: !!(template && template.altKey)
      }));
      var code = template && template.keyCode;
      if (code) {
        Object.defineProperty(e, 'keyCode', { value: code });
        Object.defineProperty(e, 'which', { value: code });
      }
    } else {
      e = new Event(type, init);
    }
    // False when a handler cancelled the event (event.returnValue = false).
    return this.dispatchEvent(e);
  }
  [Element.prototype, Document.prototype, Window.prototype].forEach(function (p) {
    define(p, 'attachEvent', attachEvent);
    define(p, 'detachEvent', detachEvent);
  });
  define(Element.prototype, 'fireEvent', fireEvent);
  define(Document.prototype, 'fireEvent', fireEvent);
  define(Document.prototype, 'createEventObject', function (from) {
    var o = {};
    if (from) for (var k in from) o[k] = from[k];
    return o;
  });
  var EP = Event.prototype;
  if (!('srcElement' in EP)) accessor(EP, 'srcElement', function () { return this.target; });
  if (!('cancelBubble' in EP))
    accessor(EP, 'cancelBubble', function () { return false; },
             function (v) { if (v) this.stopPropagation(); });
  if (!('returnValue' in EP))
    accessor(EP, 'returnValue', function () { return !this.defaultPrevented; },
             function (v) { if (v === false) this.preventDefault(); });
  if (window.KeyboardEvent && !('keyCode' in KeyboardEvent.prototype))
    accessor(KeyboardEvent.prototype, 'keyCode', function () { return this.which || 0; });

  // ---- Script objects ----------------------------------------------------------------------
  var httpNames = /^(microsoft\.xmlhttp|msxml2\.xmlhttp(\.[36]\.0)?)$/;
  var domNames = /^(microsoft\.(xmldom|freethreadedxmldom)|msxml2\.(freethreaded)?domdocument(\.[36]\.0)?)$/;
  function missingControl(name) {
    // The old engine's error for a control it cannot create; pages test for it to fall back.
    var e = new Error("Automation server can't create object");
    e.number = -2146827859;
    e.description = e.message;
    e.control = name;
    return e;
  }
  function ActiveXObject(name) {
    var n = String(name).toLowerCase();
    if (httpNames.test(n)) return new XMLHttpRequest();
    if (domNames.test(n)) return newXmlDocument();
    throw missingControl(String(name));
  }
  define(window, 'ActiveXObject', ActiveXObject);

  function isXmlNode(node) {
    var doc = node.nodeType === 9 ? node : node.ownerDocument;
    return !!doc && !(doc instanceof HTMLDocument);
  }
  function newXmlDocument() {
    var doc = document.implementation.createDocument(null, null, null);
    doc.async = true;
    doc.validateOnParse = true;
    doc.preserveWhiteSpace = false;
    doc.resolveExternals = false;
    setReadyState(doc, 4);
    doc.parseError = { errorCode: 0, reason: '', line: 0, linepos: 0, srcText: '' };
    doc.__ovxNamespaces = {};
    return doc;
  }
  // The document's own readyState is read-only; the control's counts 1 (loading) to 4 (done).
  function setReadyState(doc, n) {
    Object.defineProperty(doc, 'readyState', { value: n, writable: true, configurable: true });
  }
  function replaceContent(doc, text) {
    var parsed = new DOMParser().parseFromString(text, 'application/xml');
    var error = parsed.getElementsByTagNameNS('http://www.w3.org/1999/xhtml', 'parsererror')[0];
    while (doc.firstChild) doc.removeChild(doc.firstChild);
    if (error) {
      doc.parseError = { errorCode: -1072896760, reason: error.textContent, line: 0, linepos: 0,
                         srcText: '' };
      return false;
    }
    doc.parseError = { errorCode: 0, reason: '', line: 0, linepos: 0, srcText: '' };
    for (var c = parsed.firstChild; c; c = c.nextSibling) doc.appendChild(doc.importNode(c, true));
    return true;
  }
  var XP = XMLDocument.prototype;
  define(XP, 'loadXML', function (text) { return replaceContent(this, String(text)); });
  define(XP, 'load', function (url) {
    // Same origin only, as the old engine allowed by default; the request itself follows the
    // engine's rules for the page.
    var target = new URL(String(url), location.href);
    if (target.origin !== location.origin) throw new Error('Access is denied.');
    var doc = this;
    var async = doc.async !== false;
    var xhr = new XMLHttpRequest();
    xhr.open('GET', target.href, async);
    function done() {
      var ok = xhr.status >= 200 && xhr.status < 300 && replaceContent(doc, xhr.responseText);
      if (!ok && !doc.parseError.errorCode)
        doc.parseError = { errorCode: -2146697210, reason: 'HTTP ' + xhr.status, line: 0,
                           linepos: 0, srcText: '' };
      setReadyState(doc, 4);
      if (typeof doc.onreadystatechange === 'function') doc.onreadystatechange();
      return ok;
    }
    setReadyState(doc, 1);
    if (!async) {
      try { xhr.send(); } catch (e) { setReadyState(doc, 4); return false; }
      return done();
    }
    xhr.onloadend = done;
    xhr.send();
    return true;
  });
  define(XP, 'setProperty', function (name, value) {
    if (String(name) !== 'SelectionNamespaces') return;
    var map = {};
    String(value).replace(/xmlns:([\w.-]+)\s*=\s*(['"])(.*?)\2/g, function (m, prefix, q, uri) {
      map[prefix] = uri;
    });
    this.__ovxNamespaces = map;
  });
  define(XP, 'getProperty', function (name) {
    return String(name) === 'SelectionLanguage' ? 'XPath' : undefined;
  });
  function nodeList(nodes) {
    var i = 0;
    define(nodes, 'item', function (k) { return nodes[k] || null; });
    define(nodes, 'nextNode', function () { return nodes[i++] || null; });
    define(nodes, 'reset', function () { i = 0; });
    return nodes;
  }
  function select(node, path, first) {
    var doc = node.nodeType === 9 ? node : node.ownerDocument;
    var ns = doc.__ovxNamespaces || {};
    var resolver = function (prefix) { return ns[prefix] || null; };
    var type = first ? XPathResult.FIRST_ORDERED_NODE_TYPE : XPathResult.ORDERED_NODE_SNAPSHOT_TYPE;
    var r = doc.evaluate(String(path), node, resolver, type, null);
    if (first) return r.singleNodeValue;
    var out = [];
    for (var k = 0; k < r.snapshotLength; ++k) out.push(r.snapshotItem(k));
    return nodeList(out);
  }
  var NP = Node.prototype;
  define(NP, 'selectNodes', function (path) { return select(this, path, false); });
  define(NP, 'selectSingleNode', function (path) { return select(this, path, true); });
  // .text and .xml belong to XML documents; HTML elements keep what the engine gives them.
  accessor(NP, 'text', function () {
    if (!isXmlNode(this)) return undefined;
    return this.nodeType === 9 ? (this.documentElement ? this.documentElement.textContent : '')
                               : this.textContent;
  }, function (v) {
    if (isXmlNode(this) && this.nodeType !== 9) this.textContent = String(v);
    else Object.defineProperty(this, 'text', { value: v, writable: true, configurable: true,
                                               enumerable: true });
  });
  accessor(NP, 'xml', function () {
    return isXmlNode(this) ? new XMLSerializer().serializeToString(this) : undefined;
  });

  // ---- Text ranges -------------------------------------------------------------------------
  function isControl(el) {
    return el && (el instanceof HTMLTextAreaElement ||
                  (el instanceof HTMLInputElement && /^(text|search|url|tel|password|)$/i.test(el.type)));
  }
  function clamp(n, lo, hi) { return Math.max(lo, Math.min(hi, n)); }
  function unitSize(unit, text, from, count) {
    // Steps of "character" move one character; "textedit" runs to the end in that direction;
    // "word" and "sentence" move to the next blank or full stop.
    unit = String(unit || 'character').toLowerCase();
    if (unit === 'textedit') return count < 0 ? -from : text.length - from;
    if (unit === 'character') return count;
    var pattern = unit === 'word' ? /\s+/g : /[.!?。！？]\s*/g;
    var pos = from;
    for (var n = Math.abs(count); n > 0; --n) {
      if (count > 0) {
        pattern.lastIndex = pos;
        var m = pattern.exec(text);
        pos = m ? m.index + m[0].length : text.length;
      } else {
        var before = text.substring(0, Math.max(0, pos - 1));
        var last = -1, mm;
        pattern.lastIndex = 0;
        while ((mm = pattern.exec(before))) last = mm.index + mm[0].length;
        pos = Math.max(0, last);
      }
    }
    return pos - from;
  }

  // A range over the value of a text box or text area, in character offsets.
  function ControlRange(el, start, end) { this.el = el; this.start = start; this.end = end; }
  var CR = ControlRange.prototype;
  accessor(CR, 'text', function () { return this.el.value.substring(this.start, this.end); },
           function (v) {
             v = String(v);
             var value = this.el.value;
             this.el.value = value.substring(0, this.start) + v + value.substring(this.end);
             this.start = this.end = this.start + v.length;
             // Typing goes on after the new text, as when the text replaced the selection.
             if (document.activeElement === this.el) this.el.setSelectionRange(this.end, this.end);
           });
  accessor(CR, 'htmlText', function () {
    var d = document.createElement('div');
    d.textContent = this.text;
    return d.innerHTML;
  });
  CR.moveStart = function (unit, count) {
    count = count === undefined ? 1 : Number(count);
    var len = this.el.value.length;
    var to = clamp(this.start + unitSize(unit, this.el.value, this.start, count), 0, len);
    var moved = to - this.start;
    this.start = to;
    if (this.end < to) this.end = to;
    return moved;
  };
  CR.moveEnd = function (unit, count) {
    count = count === undefined ? 1 : Number(count);
    var len = this.el.value.length;
    var to = clamp(this.end + unitSize(unit, this.el.value, this.end, count), 0, len);
    var moved = to - this.end;
    this.end = to;
    if (this.start > to) this.start = to;
    return moved;
  };
  CR.move = function (unit, count) {
    this.collapse(true);
    var moved = this.moveStart(unit, count);
    this.end = this.start;
    return moved;
  };
  CR.collapse = function (toStart) {
    if (toStart === undefined || toStart) this.end = this.start;
    else this.start = this.end;
  };
  CR.select = function () {
    if (document.activeElement !== this.el) this.el.focus();
    this.el.setSelectionRange(this.start, this.end);
  };
  CR.pasteHTML = function (html) {
    var d = document.createElement('div');
    d.innerHTML = String(html);
    this.text = d.textContent;
  };
  CR.duplicate = function () { return new ControlRange(this.el, this.start, this.end); };
  CR.parentElement = function () { return this.el; };
  CR.expand = function (unit) {
    if (String(unit).toLowerCase() === 'textedit') { this.start = 0; this.end = this.el.value.length; }
    return true;
  };
  function point(r, which) { return /^start/i.test(which) ? r.start : r.end; }
  CR.compareEndPoints = function (how, other) {
    var parts = String(how).split('To');
    var a = point(this, parts[0]), b = point(other, parts[1]);
    return a < b ? -1 : a > b ? 1 : 0;
  };
  CR.setEndPoint = function (how, other) {
    var parts = String(how).split('To');
    var value = point(other, parts[1]);
    if (/^start/i.test(parts[0])) { this.start = value; if (this.end < value) this.end = value; }
    else { this.end = value; if (this.start > value) this.start = value; }
  };
  CR.isEqual = function (other) {
    return other && other.el === this.el && other.start === this.start && other.end === this.end;
  };
  CR.inRange = function (other) {
    return other && other.el === this.el && other.start >= this.start && other.end <= this.end;
  };

  // A range over the document's text (or an editable part of it), on a DOM range.
  function textNodes(root) {
    var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    var out = [];
    for (var n = walker.nextNode(); n; n = walker.nextNode()) out.push(n);
    return out;
  }
  function offsetOf(root, container, offset) {
    var r = document.createRange();
    r.selectNodeContents(root);
    r.setEnd(container, offset);
    return r.toString().length;
  }
  function placeAt(root, offset) {
    var nodes = textNodes(root);
    for (var i = 0; i < nodes.length; ++i) {
      var len = nodes[i].data.length;
      if (offset <= len) return { node: nodes[i], offset: offset };
      offset -= len;
    }
    return nodes.length ? { node: nodes[nodes.length - 1], offset: nodes[nodes.length - 1].data.length }
                        : { node: root, offset: root.childNodes.length };
  }
  function DocumentRange(range) { this.range = range; }
  var DR = DocumentRange.prototype;
  function rootOf(r) {
    var n = r.range.commonAncestorContainer;
    var el = n.nodeType === 1 ? n : n.parentNode;
    var editable = el && el.closest ? el.closest('[contenteditable=""],[contenteditable=true]') : null;
    return editable || document.body || document.documentElement;
  }
  accessor(DR, 'text', function () { return this.range.toString(); }, function (v) {
    this.range.deleteContents();
    var t = document.createTextNode(String(v));
    this.range.insertNode(t);
    this.range.setStartAfter(t);
    this.range.collapse(true);
  });
  accessor(DR, 'htmlText', function () {
    var d = document.createElement('div');
    d.appendChild(this.range.cloneContents());
    return d.innerHTML;
  });
  DR.pasteHTML = function (html) {
    this.range.deleteContents();
    var fragment = this.range.createContextualFragment(String(html));
    var last = fragment.lastChild;
    this.range.insertNode(fragment);
    if (last) { this.range.setStartAfter(last); this.range.collapse(true); }
  };
  function moveEdge(r, edge, unit, count) {
    count = count === undefined ? 1 : Number(count);
    var root = rootOf(r);
    var text = root.textContent;
    var from = edge === 'start' ? offsetOf(root, r.range.startContainer, r.range.startOffset)
                                : offsetOf(root, r.range.endContainer, r.range.endOffset);
    var to = clamp(from + unitSize(unit, text, from, count), 0, text.length);
    var p = placeAt(root, to);
    if (edge === 'start') r.range.setStart(p.node, p.offset);
    else r.range.setEnd(p.node, p.offset);
    return to - from;
  }
  DR.moveStart = function (unit, count) { return moveEdge(this, 'start', unit, count); };
  DR.moveEnd = function (unit, count) { return moveEdge(this, 'end', unit, count); };
  DR.move = function (unit, count) {
    this.range.collapse(true);
    var moved = moveEdge(this, 'start', unit, count);
    this.range.collapse(true);
    return moved;
  };
  DR.collapse = function (toStart) { this.range.collapse(toStart === undefined || !!toStart); };
  DR.select = function () {
    var s = window.getSelection();
    s.removeAllRanges();
    s.addRange(this.range);
  };
  DR.duplicate = function () { return new DocumentRange(this.range.cloneRange()); };
  DR.parentElement = function () {
    var n = this.range.commonAncestorContainer;
    return n.nodeType === 1 ? n : n.parentNode;
  };
  DR.moveToElementText = function (el) { this.range.selectNodeContents(el); };
  DR.compareEndPoints = function (how, other) {
    var parts = String(how).split('To');
    var types = { StartToStart: Range.START_TO_START, StartToEnd: Range.END_TO_START,
                  EndToStart: Range.START_TO_END, EndToEnd: Range.END_TO_END };
    return this.range.compareBoundaryPoints(types[parts[0] + 'To' + parts[1]], other.range);
  };
  DR.setEndPoint = function (how, other) {
    var parts = String(how).split('To');
    var src = other.range;
    var c = /^start/i.test(parts[1]) ? src.startContainer : src.endContainer;
    var o = /^start/i.test(parts[1]) ? src.startOffset : src.endOffset;
    if (/^start/i.test(parts[0])) this.range.setStart(c, o);
    else this.range.setEnd(c, o);
  };
  DR.isEqual = function (other) {
    return !!other && other.range && this.compareEndPoints('StartToStart', other) === 0 &&
           this.compareEndPoints('EndToEnd', other) === 0;
  };
  DR.inRange = function (other) {
    return !!other && other.range && this.compareEndPoints('StartToStart', other) <= 0 &&
           this.compareEndPoints('EndToEnd', other) >= 0;
  };

  function controlRangeOf(el) {
    return new ControlRange(el, el.selectionStart || 0, el.selectionEnd || 0);
  }
  var selection = {
    get type() {
      var el = document.activeElement;
      if (isControl(el)) return el.selectionStart !== el.selectionEnd ? 'Text' : 'None';
      var s = window.getSelection();
      return s && !s.isCollapsed ? 'Text' : 'None';
    },
    createRange: function () {
      var el = document.activeElement;
      if (isControl(el)) return controlRangeOf(el);
      var s = window.getSelection();
      var r = s && s.rangeCount ? s.getRangeAt(0).cloneRange() : document.createRange();
      if (!s || !s.rangeCount) r.setStart(document.body || document.documentElement, 0);
      return new DocumentRange(r);
    },
    empty: function () {
      var el = document.activeElement;
      if (isControl(el)) el.setSelectionRange(el.selectionEnd, el.selectionEnd);
      else if (window.getSelection()) window.getSelection().removeAllRanges();
    },
    clear: function () { this.createRange().text = ''; }
  };
  define(Document.prototype, 'selection', selection);
  function createTextRange() {
    if (isControl(this)) return new ControlRange(this, 0, this.value.length);
    var r = document.createRange();
    r.selectNodeContents(this);
    return new DocumentRange(r);
  }
  define(HTMLInputElement.prototype, 'createTextRange', createTextRange);
  define(HTMLTextAreaElement.prototype, 'createTextRange', createTextRange);
  define(HTMLBodyElement.prototype, 'createTextRange', createTextRange);

  // ---- Styles and layout -------------------------------------------------------------------
  accessor(Element.prototype, 'currentStyle', function () { return getComputedStyle(this); });
  accessor(Element.prototype, 'runtimeStyle', function () { return this.style; });
  accessor(Document.prototype, 'frames', function () { return this.defaultView && this.defaultView.frames; });
  accessor(Document.prototype, 'parentWindow', function () { return this.defaultView; });
  // filter: alpha(opacity=n) set from script becomes opacity. The engine keeps its style
  // properties on each declaration, not on a prototype, so the element's style is seen
  // through a proxy that takes this one property and hands everything else on.
  var styleOf = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'style');
  if (styleOf && styleOf.get) {
    var alpha = /(?:progid:DXImageTransform\.Microsoft\.)?alpha\s*\(\s*opacity\s*=\s*([\d.]+)\s*\)/i;
    var proxies = new WeakMap(), oldFilters = new WeakMap();
    var styleHandler = {
      get: function (t, k) {
        if (k === 'filter' && oldFilters.has(t)) return oldFilters.get(t);
        var v = Reflect.get(t, k, t);
        return typeof v === 'function' ? v.bind(t) : v;
      },
      set: function (t, k, v) {
        if (k === 'filter') {
          var m = alpha.exec(String(v));
          if (m) {
            oldFilters.set(t, String(v));
            t.opacity = String(clamp(Number(m[1]), 0, 100) / 100);
            return true;
          }
          oldFilters.delete(t);
        }
        return Reflect.set(t, k, v, t);
      }
    };
    accessor(HTMLElement.prototype, 'style', function () {
      var real = styleOf.get.call(this);
      var p = proxies.get(real);
      if (!p) { p = new Proxy(real, styleHandler); proxies.set(real, p); }
      return p;
    }, function (v) { styleOf.set.call(this, v); });
  }

  // ---- Windows -----------------------------------------------------------------------------
  // A dialog is a window of the browser showing the page: the engine opens it (so the pop-up
  // and scheme rules of the page hold) and the browser gives it its dialog frame. The script
  // cannot wait for it, so showModalDialog returns at once; the dialog's returnValue reaches
  // the callback given as fourth argument when the dialog ends.
  var dialogs = {};
  function dialogSize(features, name, fallback) {
    var m = new RegExp(name + '\\s*[:=]\\s*([\\d.]+)\\s*(px|em|pt)?', 'i').exec(String(features || ''));
    if (!m) return fallback;
    var n = Number(m[1]);
    return Math.round(m[2] && m[2].toLowerCase() === 'em' ? n * 16 : m[2] && m[2].toLowerCase() === 'pt' ? n * 4 / 3 : n);
  }
  function openDialog(modal, url, args, features, onReturn) {
    var id = '';
    var bytes = crypto.getRandomValues(new Uint8Array(12));
    for (var i = 0; i < bytes.length; ++i) id += (bytes[i] + 256).toString(16).substring(1);
    var w = dialogSize(features, 'dialogWidth', 480), h = dialogSize(features, 'dialogHeight', 360);
    dialogs[id] = { args: args, onReturn: onReturn };
    report('dlg', id + ';' + (modal ? 1 : 0) + ';' + w + ';' + h);
    var win = nativeOpen.call(window, url === undefined ? '' : String(url), '__ovxdlg_' + id,
                              'popup,width=' + w + ',height=' + h);
    if (!win) {
      delete dialogs[id];
      report('dlgx', id);
      return undefined;
    }
    return modal ? undefined : win;
  }
  define(window, 'showModalDialog', function (url, args, features, onReturn) {
    return openDialog(true, url, args, features, onReturn);
  });
  define(window, 'showModelessDialog', function (url, args, features, onReturn) {
    return openDialog(false, url, args, features, onReturn);
  });
  define(window, '__ovxShimDialogArgs', function (id) { return dialogs[id] && dialogs[id].args; });
  // Called by the browser when a dialog of this page has ended (value: JSON text or "").
  define(window, '__ovxShimDialogEnded', function (id, value) {
    var d = dialogs[id];
    if (!d) {
      for (var i = 0; i < window.frames.length; ++i) {
        try { if (window.frames[i].__ovxShimDialogEnded(id, value)) return true; } catch (e) {}
      }
      return false;
    }
    delete dialogs[id];
    var result;
    try { result = value ? JSON.parse(value) : undefined; } catch (e) { result = undefined; }
    if (typeof d.onReturn === 'function') setTimeout(function () { d.onReturn(result); }, 0);
    return true;
  });
  // Inside a dialog: the arguments come from the page that opened it when it may read them
  // (same origin, as the old engine allowed), and every returnValue goes to the browser.
  var asDialog = /^__ovxdlg_([0-9a-f]{24})$/.exec(window.name);
  if (asDialog && window === window.top) {
    var args;
    try { args = window.opener.__ovxShimDialogArgs(asDialog[1]); } catch (e) { args = undefined; }
    define(window, 'dialogArguments', args);
    var returned;
    accessor(window, 'returnValue', function () { return returned; }, function (v) {
      returned = v;
      var text;
      try { text = JSON.stringify(v); } catch (e) { text = undefined; }
      report('ret', text === undefined ? '' : text);
    });
    try { window.opener = null; } catch (e) {}
  }

  var external = window.external || {};
  function addFavorite(url, title) {
    report('fav', JSON.stringify([String(url), title === undefined ? '' : String(title)]));
  }
  try {
    define(external, 'AddFavorite', addFavorite);
    define(external, 'addFavorite', addFavorite);
  } catch (e) {}

  // Text to and from the clipboard. Writing goes through the engine's copy command, so it
  // needs what a copy needs (the user acting on the page); reading needs the user's yes for
  // the document's origin. Each read takes the copy the browser last handed over and asks for
  // the next one, which the browser gives only while the page is the one the user sees.
  // Frames of another origin than the top document's cannot ask: the token the browser
  // checks is left out of their requests.
  var clipboardText = null;
  var askToken = '@ASK_TOKEN@';
  var topWindow = window.top;
  function mayAsk() {
    if (window === topWindow) return true;
    try { return topWindow.location.origin === location.origin; } catch (e) { return false; }
  }
  function isText(format) { return /^(text|url)$/i.test(String(format)); }
  var clipboardData = {
    setData: function (format, data) {
      if (!isText(format)) return false;
      var text = String(data);
      function onCopy(e) { e.clipboardData.setData('text/plain', text); e.preventDefault(); }
      document.addEventListener('copy', onCopy, true);
      var ok = false;
      try { ok = document.execCommand('copy'); } finally {
        document.removeEventListener('copy', onCopy, true);
      }
      return ok;
    },
    getData: function (format) {
      if (!isText(format)) return null;
      var text = clipboardText;
      clipboardText = null;
      if (mayAsk()) report('clip', askToken);
      return text;
    },
    clearData: function (format) { return this.setData(format || 'Text', ''); }
  };
  define(window, 'clipboardData', clipboardData);
  define(window, '__ovxShimClipboard', function (text) { clipboardText = text === null ? null : String(text); });
})();
