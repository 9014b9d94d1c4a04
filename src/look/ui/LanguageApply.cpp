/*
 * Puts the texts of a language file into a window and the controls below it. ApplyLanguage picks
 * the window's section, sets title and font, then Walk goes down the object tree and hands named
 * objects to ApplyToControl, which chooses the keys by type. A TTextSource carries file, section
 * and font along and builds the keys from object names. A key the file lacks leaves the present
 * text as it is. The message list is applied last.
 */
#include "look/ui/LanguageApply.h"

#include "look/ui/BmpPanel.h"
#include "look/ui/LabeledEdit.h"
#include "look/ui/PngButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

namespace ovx {

namespace {

// Keeps only a reference to the file, so the file must outlive it; ApplyLanguage creates one on
// its stack for a single pass.
class TTextSource {
public:
    TTextSource(const TLanguageFile& file, QString section, QString fontName)
        : FFile(file), FSection(section.toStdString()), FFont(std::move(fontName)) {}

    // The key is object name plus suffix: "btnOk" with ".Name" looks up "btnOk.Name". An empty
    // result lets the caller tell a missing key from an empty text.
    std::optional<QString> Find(const QObject* control, const char* suffix) const {
        const auto value = FFile.Find(FSection, control->objectName().toStdString() + suffix);
        if (!value) return std::nullopt;
        return QString::fromStdString(*value);
    }
    // Returns current for a missing key, so callers can set the result without checking.
    QString Text(const QObject* control, const char* suffix, const QString& current) const {
        const std::string key = control->objectName().toStdString() + suffix;
        const auto value = FFile.Find(FSection, key);
        return value ? QString::fromStdString(*value) : current;
    }
    void SetFont(QWidget* widget) const {
        QFont font = widget->font();
        // Only the family changes; size and weight come from the widget's own font, copied above.
        font.setFamilies({FFont});
        widget->setFont(font);
    }

private:
    const TLanguageFile& FFile;
    std::string FSection;
    QString FFont;
};

// QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
// grandparent. Null for any other widget, including a page of a stack that stands alone.
QTabWidget* TabWidgetOfPage(QWidget* page) {
    auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
    return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

// What a screen reader says for a control: ".Name" and ".Description"; an editable box's
// field is named with the box.
void ApplyAccessibleTexts(QWidget* widget, const TTextSource& texts) {
    if (const auto name = texts.Find(widget, ".Name")) {
        widget->setAccessibleName(*name);
        // lineEdit() is null for a box that is not editable.
        if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
            combo->lineEdit()->setAccessibleName(*name);
    }
    if (const auto description = texts.Find(widget, ".Description"))
        widget->setAccessibleDescription(*description);
}

// The first kind that matches decides what a control takes.
void ApplyToControl(QObject* object, const TTextSource& texts) {
    if (auto* widget = qobject_cast<QWidget*>(object)) ApplyAccessibleTexts(widget, texts);
    // Order matters: check boxes, push buttons, tool buttons and radio buttons are all
    // QAbstractButtons too, so they must be tested before that general branch. The plain QWidget
    // test has to stay last, since it would catch every widget.
    if (auto* label = qobject_cast<QLabel*>(object)) {
        label->setText(texts.Text(label, ".Caption", label->text()));
        texts.SetFont(label);
    } else if (auto* edit = qobject_cast<TLabeledEdit*>(object)) {
        QLabel* caption = edit->EditLabel();
        // The key is built from the box's name, not the inner label's: "edUser" reads
        // "edUser.EditLabel.Caption".
        caption->setText(texts.Text(edit, ".EditLabel.Caption", caption->text()));
        texts.SetFont(edit);
    } else if (auto* check = qobject_cast<QCheckBox*>(object)) {
        check->setText(texts.Text(check, ".Caption", check->text()));
        texts.SetFont(check);
    } else if (auto* push = qobject_cast<QPushButton*>(object)) {
        push->setText(texts.Text(push, ".Caption", push->text()));
        push->setToolTip(texts.Text(push, ".Hint", push->toolTip()));
        texts.SetFont(push);
    } else if (auto* panel = qobject_cast<TBmpPanel*>(object)) {
        panel->SetCaption(texts.Text(panel, ".Caption", panel->Caption()));
        panel->setToolTip(texts.Text(panel, ".Hint", panel->toolTip()));
        texts.SetFont(panel);
    } else if (auto* menu = qobject_cast<QMenu*>(object)) {
        menu->setTitle(texts.Text(menu, ".Caption", menu->title()));
        // A reader names a menu that opens on its own by its window title.
        menu->setWindowTitle(menu->title());
    } else if (auto* action = qobject_cast<QAction*>(object)) {
        action->setText(texts.Text(action, ".Caption", action->text()));
    } else if (auto* tool = qobject_cast<QToolButton*>(object)) {
        tool->setText(texts.Text(tool, ".Caption", tool->text()));
        tool->setToolTip(texts.Text(tool, ".Hint", tool->toolTip()));
    } else if (auto* picture = qobject_cast<TPngButton*>(object)) {
        picture->setText(texts.Text(picture, ".Caption", picture->text()));
        picture->setToolTip(texts.Text(picture, ".Hint", picture->toolTip()));
    } else if (auto* radio = qobject_cast<QRadioButton*>(object)) {
        radio->setText(texts.Text(radio, ".Caption", radio->text()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        // Any other button (the toolbar's picture buttons): caption and hint.
        button->setText(texts.Text(button, ".Caption", button->text()));
        button->setToolTip(texts.Text(button, ".Hint", button->toolTip()));
    } else if (auto* group = qobject_cast<QGroupBox*>(object)) {
        group->setTitle(texts.Text(group, ".Caption", group->title()));
    } else if (auto* page = qobject_cast<QWidget*>(object)) {
        // A tab's title belongs to the tab widget, not to the page, so it is set by the page's
        // index. Widgets that are not tab pages take nothing here.
        if (QTabWidget* tabs = TabWidgetOfPage(page)) {
            const int index = tabs->indexOf(page);
            tabs->setTabText(index, texts.Text(page, ".Caption", tabs->tabText(index)));
            texts.SetFont(page);
        }
    }
}

// Objects without a name take no texts, but their children are still visited. A menu counts as a
// window of its own in Qt, so it is exempted from the stop below; otherwise its actions and
// submenus would be missed.
void Walk(QObject* parent, const TTextSource& texts) {
    for (QObject* child : parent->children()) {
        if (!child->objectName().isEmpty()) ApplyToControl(child, texts);
        // Other top-level windows parented here apply their own language.
        if (auto* w = qobject_cast<QWidget*>(child); w && w->isWindow() && !qobject_cast<QMenu*>(w))
            continue;
        Walk(child, texts);
    }
}

} // namespace

void ApplyLanguage(QWidget* window, const TLanguageFile& file) {
    const QString name = window->objectName();
    const QString section = QString::fromStdString(WindowSectionName(name.toStdString()));
    const TTextSource texts(file, section, QString::fromStdString(file.FontName()));
    // The title's key repeats the section name: section "X" holds "X.Caption".
    if (auto caption = file.Find(section.toStdString(), section.toStdString() + ".Caption"))
        window->setWindowTitle(QString::fromStdString(*caption));
    // Kinds that set no font in ApplyToControl, such as radio buttons and group boxes, get the
    // family by Qt's inheritance from their parents, unless they have set one themselves.
    texts.SetFont(window);
    Walk(window, texts);
    ApplyLanguageMessages(file);
}

void ApplyLanguage(QWidget* window, const std::string& programDir, const std::string& language) {
    // The temporary file object lives until this call returns, which covers the reference held by
    // the text source.
    ApplyLanguage(window, TLanguageFile::ForLanguage(programDir, language));
}

} // namespace ovx
