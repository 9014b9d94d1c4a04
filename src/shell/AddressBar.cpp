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
    lineEdit()->setCursorPosition(0);
}

void TAddressBar::SelectAll() {
    lineEdit()->selectAll();
}

void TAddressBar::LoadTyped() {
    if (!FHistory) return;
    for (int i = 1; i <= kMaxTyped; ++i) {
        auto value = FHistory->ReadString(kTypedKey, "url" + std::to_string(i));
        if (value && !value->empty()) addItem(QString::fromStdString(*value));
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
    for (int i = 0; i < kMaxTyped; ++i) {
        const std::string name = "url" + std::to_string(i + 1);
        if (i < count())
            FHistory->WriteString(kTypedKey, name, itemText(i).toStdString());
        else
            FHistory->DeleteValue(kTypedKey, name);
    }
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
