/*
 * Gives assistive technology an interface for the program's picture controls and windows. The
 * factory is registered with Qt once, is asked about an object by class name, and either wraps the
 * widget or returns null so that Qt goes on looking. The wrapper keeps no copy of words or state:
 * name, hint, pressed and enabled state are read from the widget at each query, and a press
 * becomes the widget's own click or signal.
 */
#include "look/ui/PictureAccessibility.h"

#include "look/ui/LinkedLabel.h"
#include "look/ui/NoShape.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QDialog>
#include <QMenu>
#include <QRegularExpression>
#include <QTextDocumentFragment>

namespace ovx {
namespace {

// Reduces a caption or hint to one line of plain words. Only an ampersand not followed by another
// is removed, so "&Save" becomes "Save" and the escaped "R&&D" becomes "R&D".
QString PlainText(const QString& text) {
    QString plain =
        Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    // A mnemonic marker is no part of what is read.
    plain.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return plain.simplified();
}

// A clickable picture: a button, or a link; both answer the press action.
class TPictureAccessible : public QAccessibleWidget {
public:
    TPictureAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {
        if (role == QAccessible::Link)
            addControllingSignal(QStringLiteral("LinkClicked(QString)"));
        else
            addControllingSignal(QStringLiteral("clicked()"));
    }

    QString text(QAccessible::Text t) const override {
        QWidget* w = widget();
        switch (t) {
        case QAccessible::Name: {
            QString name = w->accessibleName();
            if (name.isEmpty()) name = Caption();
            // A picture without words is named by its hint.
            if (name.isEmpty()) name = PlainText(w->toolTip());
            return name;
        }
        case QAccessible::Description: {
            if (!w->accessibleDescription().isEmpty()) return w->accessibleDescription();
            const QString hint = PlainText(w->toolTip());
            // For a picture without a caption the hint "Close" is already the name, so the
            // description stays empty and the word is not read twice.
            return hint == text(QAccessible::Name) ? QString() : hint;
        }
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // The cast gives null for widgets that are no button, and those keep the base state.
        if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
            s.pressed = button->isDown();
            s.checkable = button->isCheckable();
            s.checked = button->isChecked();
        }
        return s;
    }

    QStringList actionNames() const override {
        // A disabled widget offers no press here, which matches the test in doAction.
        if (!widget()->isEnabled()) return QAccessibleWidget::actionNames();
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action != pressAction() || !widget()->isEnabled())
            return QAccessibleWidget::doAction(action);
        QWidget* w = widget();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->click();
        else if (auto* link = qobject_cast<TLinkedLabel*>(w))
            emit link->LinkClicked(link->Link());
        else if (auto* shape = qobject_cast<TNoShape*>(w))
            emit shape->clicked();
    }

private:
    // The first matching type supplies the words; an empty result makes text() fall back to the
    // hint.
    QString Caption() const {
        QWidget* w = widget();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) return PlainText(button->text());
        if (auto* label = qobject_cast<QLabel*>(w)) return PlainText(label->text());
        if (auto* shape = qobject_cast<TNoShape*>(w)) return PlainText(shape->Caption());
        return {};
    }
};

// Qt repeats the question with the base class names until a factory answers, so null is a normal
// result. The two exact names are tested before the window rule, so such a control keeps its link
// or button role even as a window of its own.
QAccessibleInterface* PictureFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("ovx::TLinkedLabel"))
        return new TPictureAccessible(widget, QAccessible::Link);
    if (className == QLatin1String("ovx::TNoShape"))
        return new TPictureAccessible(widget, QAccessible::Button);
    // The program's own windows are plain widgets, which Qt presents as panes; a reader
    // announces a window only as one. Dialogs keep Qt's dialog interface.
    if (className.startsWith(QLatin1String("ovx::")) && widget->isWindow() &&
        !qobject_cast<QDialog*>(object) && !qobject_cast<QMenu*>(object))
        return new QAccessibleWidget(widget, QAccessible::Window);
    // The program's own button classes draw pictures; Qt's buttons keep Qt's interface.
    if (className.startsWith(QLatin1String("ovx::")) && qobject_cast<QAbstractButton*>(object))
        return new TPictureAccessible(widget, QAccessible::Button);
    return nullptr;
}

} // namespace

void InstallPictureAccessibility() {
    // The function-local static runs the lambda on the first call only, so each constructor may
    // call this freely.
    static const bool installed = [] {
        QAccessible::installFactory(PictureFactory);
        return true;
    }();
    (void)installed;
}

} // namespace ovx
