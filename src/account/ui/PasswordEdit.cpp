/*
 * Keeps a password line edit from taking refused characters or giving its text away. Typed keys
 * are checked one by one in keyPressEvent, while pasted, set and composed text goes through
 * Filtered; both report what they drop through Refused. Drawing takes its mask from TMaskStyle,
 * and accessibility clients get ForeignText in place of the content. RequestUnmask parks the real
 * text in FRealText and shows the dummy until FReloadTimer fires and ReloadTimerTimer puts it
 * back.
 */
#include "account/ui/PasswordEdit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QProxyStyle>
#include <mutex>

namespace ovx {

// Draws the field's own masking character and never shows the last typed one.
class TMaskStyle : public QProxyStyle {
public:
    QChar Mask = QLatin1Char('*');
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return Mask.unicode();
        if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

namespace {

// Accessibility view of the field: an editable text whose value is what foreign readers may
// see. It offers no text interface, so nothing can read characters one by one.
class TAccessiblePasswordEdit : public QAccessibleWidget {
public:
    explicit TAccessiblePasswordEdit(TPasswordEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {}
    // Kinds other than these three come back empty instead of going to the base class, so no other
    // route opens to the widget's text.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Edit()->ForeignText();
        if (t == QAccessible::Name) return Edit()->accessibleName();
        if (t == QAccessible::Description) return Edit()->accessibleDescription();
        return {};
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.passwordEdit = true;
        s.editable = true;
        return s;
    }

private:
    TPasswordEdit* Edit() const { return static_cast<TPasswordEdit*>(widget()); }
};

// Qt offers the factory the meta-object class name, hence the namespace in the comparison.
// Returning null lets Qt go on to its other factories.
QAccessibleInterface* PasswordEditFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("ovx::TPasswordEdit") && object && object->isWidgetType())
        return new TAccessiblePasswordEdit(static_cast<TPasswordEdit*>(object));
    return nullptr;
}

std::u16string ToU16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}
QString FromU16(const std::u16string& s) {
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

} // namespace

TPasswordEdit::TPasswordEdit(QWidget* parent) : QLineEdit(parent) {
    static std::once_flag registered;
    // Factories serve the whole process, so the first field built registers this one and later
    // fields skip the step.
    std::call_once(registered, [] { QAccessible::installFactory(PasswordEditFactory); });
    FStyle = new TMaskStyle;
    // setStyle does not take ownership; the parent link is what frees the style together with the
    // field.
    FStyle->setParent(this);
    setStyle(FStyle);
    setEchoMode(QLineEdit::Password);
    // Dropped text would enter QLineEdit without passing Filtered, and a drag would carry the
    // content out, so both are off.
    setAcceptDrops(false);
    setDragEnabled(false);
    FReloadTimer.setInterval(1000);
    FReloadTimer.setSingleShot(false);
    connect(&FReloadTimer, &QTimer::timeout, this, [this] { ReloadTimerTimer(); });
}

TPasswordEdit::~TPasswordEdit() = default;

QString TPasswordEdit::ForeignText() const {
    return ShowDummy ? DummyText : QString();
}

void TPasswordEdit::Refused(const QString& keys) {
    if (BeepOnErrKey) QApplication::beep();
    if (OnErrorKeys) OnErrorKeys(keys);
}

// Removed characters are reported in one call, so a paste with three bad characters beeps once and
// hands OnErrorKeys all three. With pwNoCare the text passes unchanged and nothing is reported.
QString TPasswordEdit::Filtered(const QString& value) {
    if (FFilter.pwNoCare) return value;
    const auto r = FFilter.Filter(ToU16(value));
    if (!r.Removed.empty()) Refused(FromU16(r.Removed));
    return FromU16(r.Kept);
}

void TPasswordEdit::SetText(const QString& value) {
    setText(Filtered(value));
}

void TPasswordEdit::ReplaceSelection(const QString& value) {
    insert(Filtered(value));
}

void TPasswordEdit::Paste() {
    QClipboard* clipboard = QApplication::clipboard();
    const QString incoming = clipboard->text();
    const QString kept = Filtered(incoming);
    // Writing back only after a removal matters: setText replaces the whole clipboard with plain
    // text, which would discard other formats for no gain.
    if (kept != incoming) clipboard->setText(kept);
    insert(kept);
}

void TPasswordEdit::SetPasswordChar(QChar c) {
    if (c.isNull() || c == FPasswordChar) return;
    FPasswordChar = c;
    FStyle->Mask = c;
    update();
}

bool TPasswordEdit::RequestUnmask() {
    if (!ShowDummy) return false;
    // A second request while the dummy shows must not save again, or FRealText would take the
    // dummy and the password would be lost. It just restarts the timer for a full interval.
    if (!FDummyShowing) {
        FRealText = text();
        FDummyShowing = true;
        SetText(DummyText);
    }
    FReloadTimer.start();
    // Unmasking comes after the text swap; the other way round the real password would be in the
    // field in Normal mode.
    setEchoMode(QLineEdit::Normal);
    return true;
}

void TPasswordEdit::ReloadTimerTimer() {
    // The timer repeats, so it has to be stopped here: FRealText is empty after the first run, and
    // a second would blank the field.
    FReloadTimer.stop();
    clear();
    // Masking returns before the real text does, the mirror image of RequestUnmask. The text was
    // already in the field, so it goes back through setText without a second filtering.
    setEchoMode(QLineEdit::Password);
    setText(FRealText);
    FRealText.clear();
    FDummyShowing = false;
}

void TPasswordEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        Paste();
        // The callback hears of the paste after it has happened, so setting this key to 0 no
        // longer stops anything.
        QChar key(22);
        if (OnKeyPress) OnKeyPress(key);
        return;
    }
    const QString typed = event->text();
    if (typed.isEmpty()) {
        // Cursor movement and other keys without a character.
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Keys such as Backspace and Enter carry a control character as their text, so they too are
    // put to AcceptsKey.
    QChar key = typed.at(0);
    const bool accepted = FFilter.AcceptsKey(key.unicode());
    if (!accepted) {
        Refused(QString(key));
        key = QChar();
    }
    if (OnKeyPress) OnKeyPress(key);
    // Two cases end here: the filter refused the key, or OnKeyPress set it to 0. Accepting the
    // event keeps the dropped key from travelling on to the parent widget.
    if (!accepted || key.isNull()) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TPasswordEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (FFilter.pwNoCare || event->commitString().isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Composed text does not arrive through keyPressEvent, so it is filtered here. The event is
    // rebuilt with the same preedit text, attributes and replacement range, and just the committed
    // string differs.
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(Filtered(event->commitString()), event->replacementStart(),
                             event->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
}

void TPasswordEdit::contextMenuEvent(QContextMenuEvent* event) {
    // Only the operations that go through the filter; no copy or drag of the password.
    QMenu menu(this);
    menu.addAction(tr("Paste"), this, [this] { Paste(); })->setEnabled(!isReadOnly());
    menu.addAction(tr("Delete"), this, [this] { del(); })->setEnabled(hasSelectedText());
    menu.addSeparator();
    menu.addAction(tr("Select All"), this, [this] { selectAll(); });
    // exec returns once the menu has closed, so the menu can live on the stack.
    menu.exec(event->globalPos());
}

} // namespace ovx
