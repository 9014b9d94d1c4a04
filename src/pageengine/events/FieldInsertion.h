#pragma once
// Formulas and graphs the user inserts into a page's text field from its context menu. The
// field is taken when the menu opens and kept in the engine's application world under a token
// the page cannot see; the result goes only into that field, and only while its document is
// still the one shown.
#include <QString>

#include <optional>

class QVariant;

namespace ovx {

// The delimiters put around LaTeX in plain fields (a setting), and those recognised there
// around the caret when the editor opens.
enum class TFormulaDelimiters { Parentheses, Dollar, DoubleDollar };

struct TFieldTarget {
    QString Token;         // names the field in the page's application world
    bool RichText = false; // a content-editable area, not a text input or text area
    QString LatexAtCaret;  // the formula the caret stands in, if any
};

// Takes the focused field (through same-origin frames) in the application world; answers
// the target's description as JSON, or null when no writable text field has the focus.
QString CaptureFieldScript(const QString& token);
std::optional<TFieldTarget> ParseFieldTarget(const QString& token, const QVariant& answer);

// Puts text (or, in a content-editable area, HTML) into the taken field through the
// engine's editing commands, so the site sees input events and undo works. In a plain field
// a formula the caret stood in is replaced. Answers true when it was inserted.
QString InsertIntoFieldScript(const QString& token, const QString& content, bool html);

// LaTeX between the chosen delimiters, for plain fields.
QString DelimitedFormula(const QString& latex, TFormulaDelimiters delimiters);

} // namespace ovx
