#pragma once
// Collects every text a user can see on a window: its caption, the texts and hints of its
// shown controls, tab captions, the headers and items of tree lists, and the titles and items
// of its menus (also those not open).
// Tests use it to prove that a language change reached every corner of a window.
#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTreeWidget>
#include <QWidget>

#include <string>
#include <vector>

namespace ovx::test {

struct TVisibleText {
    std::string Where; // object name (or class) of the control and what the text is
    QString Text;
};

// Han characters, CJK punctuation and full-width forms.
inline bool HasChinese(const QString& text) {
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x9FFF) ||
            (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

namespace detail {

inline std::string NameOf(const QObject* o) {
    const QString name = o->objectName();
    return (name.isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : name)
        .toStdString();
}

inline void AddText(std::vector<TVisibleText>& out, const QObject* o, const char* what,
                    const QString& text) {
    if (!text.trimmed().isEmpty()) out.push_back({NameOf(o) + "." + what, text});
}

inline void CollectMenu(std::vector<TVisibleText>& out, const QMenu* menu) {
    AddText(out, menu, "Title", menu->title());
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible()) continue;
        AddText(out, action, "Caption", action->text());
        if (const QMenu* sub = action->menu()) CollectMenu(out, sub);
    }
}

} // namespace detail

inline std::vector<TVisibleText> VisibleTexts(const QWidget* window) {
    using namespace detail;
    std::vector<TVisibleText> out;
    AddText(out, window, "Caption", window->windowTitle());
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (const auto* menu = qobject_cast<const QMenu*>(w)) {
            // Popup menus are hidden until opened, yet the user opens them.
            if (!menu->parentWidget() || !qobject_cast<const QMenu*>(menu->parentWidget()))
                CollectMenu(out, menu);
            continue;
        }
        if (!w->isVisibleTo(window)) continue;
        AddText(out, w, "Hint", w->toolTip());
        if (const auto* label = qobject_cast<const QLabel*>(w))
            AddText(out, w, "Text", label->text());
        if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            AddText(out, w, "Text", button->text());
        if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
            AddText(out, w, "Text", edit->text());
            AddText(out, w, "Placeholder", edit->placeholderText());
        }
        if (const auto* group = qobject_cast<const QGroupBox*>(w))
            AddText(out, w, "Title", group->title());
        if (const auto* tree = qobject_cast<const QTreeWidget*>(w)) {
            for (int c = 0; c < tree->columnCount(); ++c)
                AddText(out, w, "Header", tree->headerItem()->text(c));
            for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
                for (int c = 0; c < tree->columnCount(); ++c)
                    AddText(out, w, "Item", (*it)->text(c));
        }
        if (const auto* tabs = qobject_cast<const QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i) {
                AddText(out, w, "Tab", tabs->tabText(i));
                AddText(out, w, "TabHint", tabs->tabToolTip(i));
            }
    }
    return out;
}

// The texts of window that are still Chinese, as "where: text" lines; skip holds beginnings
// of control names to leave out (such as the language menu items, which show each language
// by its own name).
inline std::vector<std::string> ChineseTexts(const QWidget* window,
                                             const std::vector<std::string>& skip = {}) {
    std::vector<std::string> found;
    for (const TVisibleText& t : VisibleTexts(window)) {
        bool skipped = false;
        for (const std::string& s : skip)
            skipped = skipped || t.Where.rfind(s, 0) == 0;
        if (!skipped && HasChinese(t.Text)) found.push_back(t.Where + ": " + t.Text.toStdString());
    }
    return found;
}

} // namespace ovx::test
