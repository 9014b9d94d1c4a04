#include "shell/toolbar/AddressBar.h"

#include "platform/Registry.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>

namespace ovx {
namespace {
constexpr char kTypedKey[] = "Software\\Microsoft\\Internet Explorer\\TypedURLs";
}

TAddressBar::TAddressBar(TRegistry* history, QWidget* parent)
    : QComboBox(parent), FHistory(history) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(kMaxTyped);
    setFrame(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(26);
    lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The toolbar's own button opens the list; the box draws no arrow, and no empty arrow
    // box either (the style draws one unless the whole box is styled).
    setStyleSheet(QStringLiteral("QComboBox { border: none; background: white; padding: 1px 2px; }"
                                 "QComboBox::drop-down { width: 0px; border: none; }"
                                 "QComboBox::down-arrow { image: none; }"));
    completer()->setCompletionMode(QCompleter::PopupCompletion);
    completer()->setCaseSensitivity(Qt::CaseInsensitive);
    completer()->setFilterMode(Qt::MatchContains);
    // Enter while the suggestions are open reaches the list, not the box.
    completer()->popup()->installEventFilter(this);
    // A drop replaces the text, and Esc brings the page's address back.
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { FUserEdited = true; });
    LoadTyped();
}

std::string TAddressBar::Text() const {
    return currentText().toStdString();
}

void TAddressBar::SetText(const std::string& text) {
    FUserEdited = false;
    setEditText(QString::fromStdString(text));
    lineEdit()->setCursorPosition(0);
}

void TAddressBar::SetPageAddress(const std::string& text) {
    FPageAddress = text;
    QLineEdit* edit = lineEdit();
    if (FUserEdited && edit->hasFocus()) return;
    // A text selected for overtyping stays selected, so the next key still replaces it.
    const bool overtype =
        edit->hasFocus() && !edit->text().isEmpty() && edit->selectedText() == edit->text();
    SetText(text);
    if (overtype) SelectAll();
}

void TAddressBar::RestorePageAddress() {
    SetText(FPageAddress);
    SelectAll();
}

void TAddressBar::SelectAll() {
    lineEdit()->selectAll();
}

void TAddressBar::LoadTyped() {
    if (!FHistory) return;
    std::vector<std::string> names;
    for (int i = 1; i <= kMaxTyped; ++i)
        names.push_back("url" + std::to_string(i));
    for (const auto& value : FHistory->ReadValues(kTypedKey, names)) {
        const auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
        if (text && !text->empty()) addItem(QString::fromStdString(*text));
    }
}

std::vector<std::string> TAddressBar::TypedAddresses() const {
    std::vector<std::string> list;
    for (int i = 0; i < count(); ++i)
        list.push_back(itemText(i).toStdString());
    return list;
}

void TAddressBar::RememberTyped(const std::string& address) {
    if (address.empty()) return;
    const QString text = QString::fromStdString(address);
    const QString shown = currentText();
    const int old = findText(text, Qt::MatchFixedString);
    if (old >= 0) removeItem(old);
    insertItem(0, text);
    while (count() > kMaxTyped)
        removeItem(count() - 1);
    setEditText(shown); // changing the list must not change what the user sees
    if (!FHistory) return;
    // The whole list in one write of the store.
    std::vector<TRegChange> changes;
    for (int i = 0; i < kMaxTyped; ++i) {
        TRegChange c{"url" + std::to_string(i + 1), std::nullopt};
        if (i < count()) c.Value = TRegValue(itemText(i).toStdString());
        changes.push_back(std::move(c));
    }
    FHistory->WriteValues(kTypedKey, changes);
}

namespace {
bool IsEnterKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
} // namespace

void TAddressBar::Enter() {
    // The suggestions and the drop-down list close: the page is what comes next.
    completer()->popup()->hide();
    hidePopup();
    if (OnEnter) OnEnter();
}

void TAddressBar::keyPressEvent(QKeyEvent* e) {
    if (IsEnterKey(e)) {
        e->accept(); // the key is consumed: no item is inserted, no default button fires
        Enter();
        return;
    }
    QComboBox::keyPressEvent(e);
}

namespace {
// What a drop puts into the box: a link's address rather than its words.
QString DroppedText(const QMimeData* data) {
    for (const QUrl& url : data->urls())
        if (!url.isEmpty()) return url.toString();
    return data->text().trimmed();
}
} // namespace

bool TAddressBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit()) {
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString text = drop->mimeData() ? DroppedText(drop->mimeData()) : QString();
            if (text.isEmpty()) return false;
            setEditText(text);
            FUserEdited = true;
            lineEdit()->setFocus();
            drop->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            !completer()->popup()->isVisible()) {
            RestorePageAddress();
            return true;
        }
        return false;
    }
    // A highlighted suggestion is already in the box when Enter comes.
    if (watched == completer()->popup() && IsEnterKey(event)) {
        Enter();
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace ovx
