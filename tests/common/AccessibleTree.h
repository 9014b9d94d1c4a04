#pragma once
// Walks a window's accessibility tree as a screen reader sees it (the interfaces Qt hands to
// AT-SPI) and lists what a reader could not announce: a control without a name, a name
// without a single letter ("+", "□"), or a clickable picture that does not say it is a
// button or a link. The page's own content (under a web view) belongs to the page author and
// is not judged here.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QWidget>

#include <string>
#include <vector>

namespace ovx::test {

struct TAccessibleNode {
    QAccessible::Role Role;
    QString Name; // its own name, or else the name of the label that labels it
    QString Description;
    QObject* Object;
    bool NamedByLabel;
    std::string Path; // object names (or classes) from the window down
};

namespace detail {

inline std::string AccessibleLabel(const QAccessibleInterface* iface) {
    QObject* o = iface->object();
    QString name = o ? o->objectName() : QString();
    if (name.isEmpty() && o) name = QString::fromLatin1(o->metaObject()->className());
    if (name.isEmpty()) name = QStringLiteral("role %1").arg(int(iface->role()), 0, 16);
    return name.toStdString();
}

inline void CollectAccessible(QAccessibleInterface* iface, const std::string& path, bool root,
                              std::vector<TAccessibleNode>& out, int depth,
                              bool intoPages = false) {
    if (!iface || !iface->isValid() || depth > 40) return;
    if (!root && iface->state().invisible) return;
    const std::string here =
        path.empty() ? AccessibleLabel(iface) : path + "/" + AccessibleLabel(iface);
    QString name = iface->text(QAccessible::Name);
    bool byLabel = false;
    // A reader takes the label's words for a field that names none itself.
    if (name.isEmpty())
        for (const auto& [label, relation] : iface->relations(QAccessible::Label))
            if (label && !label->text(QAccessible::Name).isEmpty()) {
                name = label->text(QAccessible::Name);
                byLabel = true;
                break;
            }
    out.push_back({iface->role(), name, iface->text(QAccessible::Description), iface->object(),
                   byLabel, here});
    if (!intoPages && iface->object() && iface->object()->inherits("QWebEngineView")) return;
    for (int i = 0; i < iface->childCount(); ++i)
        CollectAccessible(iface->child(i), here, false, out, depth + 1, intoPages);
}

inline bool NeedsName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::PageTabList:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::MenuItem:
    case QAccessible::PopupMenu:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::ProgressBar:
        return true;
    default:
        return false;
    }
}

// Words or a number ("125%"); a sign alone ("+", "□") says nothing.
inline bool Readable(const QString& text) {
    for (const QChar c : text)
        if (c.isLetterOrNumber()) return true;
    return false;
}

} // namespace detail

// Every shown node of the window's tree (or a menu's, shown or not).
inline std::vector<TAccessibleNode> AccessibleNodes(QObject* window) {
    std::vector<TAccessibleNode> nodes;
    detail::CollectAccessible(QAccessible::queryAccessibleInterface(window), {}, true, nodes, 0);
    return nodes;
}

// The nodes of a page of our own (an editor), under its web view.
inline std::vector<TAccessibleNode> PageAccessibleNodes(QObject* view) {
    std::vector<TAccessibleNode> nodes;
    detail::CollectAccessible(QAccessible::queryAccessibleInterface(view), {}, true, nodes, 0,
                              true);
    return nodes;
}

// What a reader could not announce, one line per control. A submenu's own name is left out
// (rootNamedElsewhere): the reader says the item that opens it.
inline std::vector<std::string> AccessibleProblems(QObject* window,
                                                   bool rootNamedElsewhere = false) {
    std::vector<std::string> problems;
    for (const TAccessibleNode& n : AccessibleNodes(window)) {
        if (rootNamedElsewhere && n.Object == window) continue;
        // A window is announced as a window (or a dialog, or a menu).
        if (n.Object == window && window->isWidgetType() &&
            static_cast<const QWidget*>(window)->isWindow() && n.Role != QAccessible::Window &&
            n.Role != QAccessible::Dialog && n.Role != QAccessible::PopupMenu &&
            n.Role != QAccessible::AlertMessage)
            problems.push_back(n.Path + ": a window with role " + std::to_string(int(n.Role)));
        const QObject* o = n.Object;
        const QString cls = o ? QString::fromLatin1(o->metaObject()->className()) : QString();
        QAccessible::Role wanted = n.Role;
        if (o && o->inherits("ovx::TLinkedLabel"))
            wanted = QAccessible::Link;
        else if (o && (o->inherits("ovx::TNoShape") || o->inherits("ovx::TPngButton") ||
                       o->inherits("ovx::TPictureButton")))
            wanted = QAccessible::PushButton;
        // Text that changes the pointer to a hand is clicked: it is a link.
        if (o && o->isWidgetType() && n.Role == QAccessible::StaticText &&
            static_cast<const QWidget*>(o)->cursor().shape() == Qt::PointingHandCursor)
            wanted = QAccessible::Link;
        const bool generic = n.Role == QAccessible::Client || n.Role == QAccessible::NoRole ||
                             n.Role == QAccessible::Pane;
        const QAccessibleInterface* iface =
            o ? QAccessible::queryAccessibleInterface(const_cast<QObject*>(o)) : nullptr;
        // A control that hands its focus on is judged by the one that takes it.
        const bool focusable = iface && iface->object() == o && iface->state().focusable &&
                               !(o->isWidgetType() && static_cast<const QWidget*>(o)->focusProxy());
        if (n.Role != wanted)
            problems.push_back(n.Path + ": role " + std::to_string(int(n.Role)) + ", not " +
                               std::to_string(int(wanted)));
        else if (generic && focusable && !o->inherits("QWebEngineView") &&
                 !cls.startsWith(QLatin1String("QtWebEngineCore::")))
            problems.push_back(n.Path + ": takes the focus but says only 'client'");
        if (detail::NeedsName(wanted) && !detail::Readable(n.Name))
            problems.push_back(n.Path + ": " +
                               (n.Name.isEmpty() ? std::string("no name")
                                                 : "name '" + n.Name.toStdString() + "'"));
    }
    return problems;
}

} // namespace ovx::test
