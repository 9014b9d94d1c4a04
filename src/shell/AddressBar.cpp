/*
 * An editable combo box for addresses whose list is the history of typed ones, newest first. The
 * list is filled from the registry store once, in the constructor, and RememberTyped writes it
 * back as the values url1, url2 and so on. Without a store the list lives in memory only. Enter
 * goes to OnEnter and not to the combo box.
 */
#include "shell/AddressBar.h"

#include "platform/Registry.h"

#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>

namespace ovx {
namespace {
constexpr char kTypedKey[] = "Software\\Microsoft\\Internet Explorer\\TypedURLs";
}

TAddressBar::TAddressBar(TRegistry* history, QWidget* parent)
    : QComboBox(parent), FHistory(history) {
    setEditable(true);
    // Keeps the combo box from adding entries by itself; RememberTyped decides what goes in.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(kMaxTyped);
    setFrame(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(26);
    lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The toolbar's own button opens the list; the box draws no arrow.
    setStyleSheet(QStringLiteral("QComboBox::drop-down { width: 0px; border: none; }"));
    completer()->setCompletionMode(QCompleter::PopupCompletion);
    completer()->setCaseSensitivity(Qt::CaseInsensitive);
    completer()->setFilterMode(Qt::MatchContains);
    LoadTyped();
}

std::string TAddressBar::Text() const {
    return currentText().toStdString();
}

void TAddressBar::SetText(const std::string& text) {
    setEditText(QString::fromStdString(text));
    // Shows a long address from its beginning, not its end.
    lineEdit()->setCursorPosition(0);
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
        // Missing, empty or non-text values are skipped, and the gap closes: with only url1 and
        // url3 set, they become items 0 and 1.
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
    // Item 0 goes to url1. Slots past the end of the list are written too, without a value: with 3
    // items, url4 and up carry nullopt, so the write covers the whole range.
    for (int i = 0; i < kMaxTyped; ++i) {
        TRegChange c{"url" + std::to_string(i + 1), std::nullopt};
        if (i < count()) c.Value = TRegValue(itemText(i).toStdString());
        changes.push_back(std::move(c));
    }
    FHistory->WriteValues(kTypedKey, changes);
}

void TAddressBar::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept(); // the key is consumed: no item is inserted, no default button fires
        if (OnEnter) OnEnter();
        return;
    }
    QComboBox::keyPressEvent(e);
}

} // namespace ovx
