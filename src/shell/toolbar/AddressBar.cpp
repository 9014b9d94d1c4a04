#include "shell/toolbar/AddressBar.h"

#include "platform/Registry.h"
#include "shell/core/ShellTexts.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <cmath>

namespace ovx {
namespace {
constexpr char kTypedKey[] = "Software\\Microsoft\\Internet Explorer\\TypedURLs";
// The text a suggestion puts into the box.
constexpr int kLineTextRole = Qt::UserRole + 1;

// The mark in front of a line: a magnifier for the search line, a star for a favorite, a
// clock for a visited page, nothing for a typed address (all the same size, so texts align).
QIcon KindIcon(TSuggestion::TKind kind) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1.6));
    switch (kind) {
    case TSuggestion::Search:
        p.drawEllipse(QRectF(2.5, 2.5, 8, 8));
        p.drawLine(QPointF(9.5, 9.5), QPointF(13.5, 13.5));
        break;
    case TSuggestion::Favorite: {
        QPainterPath star;
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? 3.0 : 6.5, a = (i * 36 - 90) * 3.14159265 / 180;
            const QPointF pt(8 + r * std::cos(a), 8.5 + r * std::sin(a));
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.setPen(QPen(QColor(200, 140, 0), 1));
        p.setBrush(QColor(250, 190, 40));
        p.drawPath(star);
        break;
    }
    case TSuggestion::Visited:
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        p.drawLine(QPointF(8, 8), QPointF(8, 4.5));
        p.drawLine(QPointF(8, 8), QPointF(10.5, 9.5));
        break;
    case TSuggestion::Typed:
        break;
    }
    return QIcon(pm);
}
} // namespace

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
    // The box has no frame: the focus shows as a ring of the selection colour.
    setStyleSheet(QStringLiteral("QComboBox { border: none; background: white; padding: 1px 2px; }"
                                 "QComboBox:focus { border: 2px solid palette(highlight);"
                                 " padding: 0px; }"
                                 "QComboBox::drop-down { width: 0px; border: none; }"
                                 "QComboBox::down-arrow { image: none; }"));
    // Our own suggestion list replaces the box's completer, which knows only its own items.
    setCompleter(nullptr);
    FSuggest = new QCompleter(this);
    FLinesModel = new QStandardItemModel(FSuggest);
    FSuggest->setModel(FLinesModel);
    FSuggest->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    FSuggest->setCompletionRole(kLineTextRole);
    FSuggest->setMaxVisibleItems(int(kMaxSuggestions));
    FSuggest->setWidget(lineEdit());
    // Lines of a readable height, not packed as tight as the text.
    FSuggest->popup()->setStyleSheet(QStringLiteral("QListView::item { padding: 3px 2px; }"));
    // Enter and Shift+Delete while the suggestions are open reach the list, not the box.
    FSuggest->popup()->installEventFilter(this);
    connect(FSuggest, qOverload<const QString&>(&QCompleter::highlighted), this,
            [this](const QString& text) {
                if (!FFilling) lineEdit()->setText(text);
            });
    connect(FSuggest, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& text) {
                lineEdit()->setText(text);
                Enter();
            });
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        FUserEdited = true;
        Typed(text);
    });
    // A drop replaces the text; Esc sent to the line edit itself brings the address back too.
    lineEdit()->installEventFilter(this);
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

bool TAddressBar::WantsEscape() const {
    return (lineEdit()->hasFocus() || FSuggest->popup()->isVisible()) &&
           currentText().toStdString() != FPageAddress;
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
    StoreTyped();
}

void TAddressBar::ForgetTyped(const std::string& address) {
    const QString shown = currentText();
    const int old = findText(QString::fromStdString(address), Qt::MatchFixedString);
    if (old < 0) return;
    removeItem(old);
    setEditText(shown);
    StoreTyped();
}

void TAddressBar::StoreTyped() {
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

QAbstractItemView* TAddressBar::SuggestionList() const {
    return FSuggest->popup();
}

void TAddressBar::Typed(const QString& text) {
    const QString before = FLastTyped;
    FLastTyped = text;
    const std::string typed = text.toStdString();
    ShowSuggestions(typed);
    // A host is completed in place only while letters are added at the end, so that deleting
    // the completed part is not undone at once.
    QLineEdit* edit = lineEdit();
    if (text.size() <= before.size() || !text.startsWith(before) ||
        edit->cursorPosition() != text.size())
        return;
    const QString shown = QString::fromStdString(InlineCompletion(typed, FLines));
    if (shown.isEmpty()) return;
    edit->setText(shown);
    edit->setSelection(int(text.size()), int(shown.size() - text.size()));
}

void TAddressBar::ShowSuggestions(const std::string& text) {
    FLines = SuggestionSource ? SuggestionSource(text)
                              : BuildSuggestions(text, TypedAddresses(), {}, {});
    FFilling = true; // the completer picks a current line: that must not change the text
    FLinesModel->clear();
    for (const TSuggestion& line : FLines) {
        const QString url = QString::fromStdString(line.URL);
        QString shown = url;
        if (line.Kind == TSuggestion::Search)
            shown = QString::fromStdString(ShellMessage("sSearchFor")).replace("%s", url);
        else if (!line.Title.empty())
            shown = QString::fromStdString(line.Title) + QStringLiteral("  —  ") + url;
        auto* item = new QStandardItem(KindIcon(line.Kind), shown);
        item->setData(url, kLineTextRole);
        item->setToolTip(url);
        FLinesModel->appendRow(item);
    }
    if (FLines.empty()) {
        const bool listShown = FSuggest->popup()->isVisible();
        FSuggest->popup()->hide();
        // The typing goes on here: the list that closed under it must not take the focus
        // along (without a window manager the window stays inactive and the keys go astray).
        if (listShown) setFocus();
    } else {
        FSuggest->complete(rect());
        FSuggest->popup()->setCurrentIndex({});
    }
    FFilling = false;
}

void TAddressBar::RemoveCurrentSuggestion() {
    const int row = FSuggest->popup()->currentIndex().row();
    if (row < 0 || row >= int(FLines.size())) return;
    const TSuggestion line = FLines[size_t(row)];
    // The search line is the text itself, and favorites are removed in their own menu.
    if (line.Kind == TSuggestion::Search || line.Kind == TSuggestion::Favorite) return;
    FLines.erase(FLines.begin() + row);
    FFilling = true;
    FLinesModel->removeRow(row);
    FSuggest->popup()->setCurrentIndex({});
    FFilling = false;
    lineEdit()->setText(FLastTyped); // the removed line's text goes with it
    if (line.Kind == TSuggestion::Typed || line.AlsoTyped) ForgetTyped(line.URL);
    if (OnRemoveSuggestion) OnRemoveSuggestion(line);
}

namespace {
bool IsEnterKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
} // namespace

void TAddressBar::Enter() {
    // The search line searches for the text even when it looks like an address.
    const QModelIndex current = FSuggest->popup()->currentIndex();
    FSearchChosen = FSuggest->popup()->isVisible() && current.isValid() &&
                    current.row() < int(FLines.size()) &&
                    FLines[size_t(current.row())].Kind == TSuggestion::Search;
    // The suggestions and the drop-down list close: the page is what comes next.
    FSuggest->popup()->hide();
    hidePopup();
    FLastTyped.clear();
    if (OnEnter) OnEnter();
    FSearchChosen = false;
}

void TAddressBar::EscapePressed() {
    FSuggest->popup()->hide();
    FLastTyped.clear();
    RestorePageAddress();
}

void TAddressBar::keyPressEvent(QKeyEvent* e) {
    // The line edit hands its focus to the box: its keys arrive here.
    if (IsEnterKey(e)) {
        e->accept(); // the key is consumed: no item is inserted, no default button fires
        Enter();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        EscapePressed();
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
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            EscapePressed();
            return true;
        }
        return false;
    }
    if (watched == FSuggest->popup() && event->type() == QEvent::KeyPress) {
        // A highlighted suggestion is already in the box when Enter comes.
        if (IsEnterKey(event)) {
            Enter();
            return true;
        }
        const auto* key = static_cast<const QKeyEvent*>(event);
        // One Esc closes the suggestions and brings the page's address back.
        if (key->key() == Qt::Key_Escape) {
            EscapePressed();
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ShiftModifier) {
            RemoveCurrentSuggestion();
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace ovx
