/*
 * Builds the scripts that remember a page's text field and later insert into it, and reads the
 * first script's answer. The capture script stores the element and its selection in
 * window.__ovxField under a token; the insertion script acts only when given that same token.
 * There is one such slot, so a later capture replaces an earlier one.
 */
#include "pageengine/events/FieldInsertion.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

namespace ovx {
namespace {

// Turns text into a quoted script literal through the JSON writer, which escapes quotes,
// backslashes and line breaks. A JSON document needs an array or object at its top, so the text is
// wrapped in a one-element array and the outer brackets are cut off again.
QString JsString(const QString& text) {
    const QByteArray array =
        QJsonDocument::fromVariant(QVariantList{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

// A plain field with no selection is searched for a formula around the caret. In "x $a+b$ y" with
// the caret at 5, the opening mark is at 2 and the closing one at 6, so latex is "a+b" and the
// range to replace is 2 to 7. "$$" must be tried before "$", or a single dollar would match inside
// a double pair.
QString CaptureFieldScript(const QString& token) {
    return QStringLiteral(R"JS((function (token) {
  var doc = document, el = doc.activeElement;
  while (el && (el.tagName === 'IFRAME' || el.tagName === 'FRAME')) {
    try { doc = el.contentDocument; el = doc && doc.activeElement; } catch (e) { return null; }
  }
  if (!el) return null;
  var rich = !!el.isContentEditable;
  var plain = el.tagName === 'TEXTAREA' ||
    (el.tagName === 'INPUT' && /^(text|search|url|email|)$/i.test(el.getAttribute('type') || ''));
  if (!rich && !plain) return null;
  if (plain && (el.readOnly || el.disabled)) return null;
  var state = { el: el, doc: doc, rich: rich }, latex = '';
  if (plain) {
    var text = el.value, start = el.selectionStart, end = el.selectionEnd;
    state.from = start; state.to = end;
    var pairs = [['\\(', '\\)'], ['\\[', '\\]'], ['$$', '$$'], ['$', '$']];
    for (var i = 0; i < pairs.length && start === end; ++i) {
      var open = pairs[i][0], close = pairs[i][1];
      var o = text.lastIndexOf(open, start - open.length);
      if (o < 0) continue;
      var c = text.indexOf(close, Math.max(start, o + open.length));
      if (c < 0) continue;
      var inner = text.slice(o + open.length, c);
      // A closing mark between the opening and the caret means the caret is outside.
      if (text.slice(o + open.length, start).indexOf(close) >= 0) continue;
      if (open === '$' && (inner.indexOf('$') >= 0 || inner === '')) continue;
      latex = inner; state.from = o; state.to = c + close.length;
      break;
    }
  } else {
    var sel = doc.getSelection();
    state.range = sel && sel.rangeCount ? sel.getRangeAt(0).cloneRange() : null;
  }
  window.__ovxField = { token: token, state: state };
  return JSON.stringify({ rich: rich, latex: latex });
})(%1))JS")
        .arg(JsString(token));
}

// A null answer is not a string and gives no target, and neither does text that holds no JSON
// object. Absent members read as false and empty.
std::optional<TFieldTarget> ParseFieldTarget(const QString& token, const QVariant& answer) {
    if (answer.typeId() != QMetaType::QString) return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(answer.toString().toUtf8()).object();
    if (o.isEmpty()) return std::nullopt;
    TFieldTarget target;
    target.Token = token;
    target.RichText = o.value(QStringLiteral("rich")).toBool();
    target.LatexAtCaret = o.value(QStringLiteral("latex")).toString();
    return target;
}

// The selection is restored after focus(), which may move it; inserting then replaces the stored
// range, including a formula's delimiters. The slot is cleared after the attempt, so a token works
// once. The arguments are filled in one pass, so a "%3" within the content stays plain text.
QString InsertIntoFieldScript(const QString& token, const QString& content, bool html) {
    return QStringLiteral(R"JS((function (token, content, html) {
  var f = window.__ovxField;
  if (!f || f.token !== token) return false;
  var s = f.state, el = s.el;
  if (!el.isConnected || el.ownerDocument !== s.doc) return false;
  el.focus();
  if (!s.rich) {
    el.setSelectionRange(s.from, s.to);
    var done = s.doc.execCommand('insertText', false, content);
  } else {
    var sel = s.doc.getSelection();
    if (s.range && el.contains(s.range.startContainer)) { sel.removeAllRanges(); sel.addRange(s.range); }
    var done = s.doc.execCommand(html ? 'insertHTML' : 'insertText', false, content);
  }
  window.__ovxField = null;
  return !!done;
})(%1, %2, %3))JS")
        .arg(JsString(token), JsString(content),
             html ? QStringLiteral("true") : QStringLiteral("false"));
}

// These are marks the capture script also looks for, so an inserted formula can be found again.
// Unknown values fall back to parentheses.
QString DelimitedFormula(const QString& latex, TFormulaDelimiters delimiters) {
    switch (delimiters) {
    case TFormulaDelimiters::Dollar:
        return QLatin1Char('$') + latex + QLatin1Char('$');
    case TFormulaDelimiters::DoubleDollar:
        return QStringLiteral("$$") + latex + QStringLiteral("$$");
    case TFormulaDelimiters::Parentheses:
    default:
        return QStringLiteral("\\(") + latex + QStringLiteral("\\)");
    }
}

} // namespace ovx
