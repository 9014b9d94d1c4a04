/*
 * Shows a small read-only box with the facts of one page. ShowPageProperties asks the page for its
 * size and date with one script and opens the dialog only when the answer arrives, through the
 * exec function the caller gave. The dialog turns the facts into display strings once, in its
 * constructor, and keeps them for Values.
 */
#include "shell/menus/PageProperties.h"

#include "look/ui/LanguageFollower.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "shell/core/ShellTexts.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

namespace ovx {
namespace {

QString Message(std::string_view key) {
    return QString::fromStdString(ShellMessage(key));
}

} // namespace

// Only the date follows the locale, the time stays in 24-hour form: under en_US the sample below
// becomes "12/15/26 04:18:37".
QString PropertyDate(const QString& lastModified, const QLocale& locale) {
    // Pages give the date in the one form the web knows ("12/15/2026 04:18:37").
    const QDateTime when =
        QDateTime::fromString(lastModified.trimmed(), QStringLiteral("MM/dd/yyyy HH:mm:ss"));
    // Text in any other form, the empty string included, is shown exactly as it came.
    if (!when.isValid()) return lastModified;
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           when.time().toString(QStringLiteral("HH:mm:ss"));
}

TfrmPageProperties::TfrmPageProperties(const QString& title, const QString& address, qint64 bytes,
                                       const QString& lastModified, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmPageProperties"));
    setWindowTitle(QStringLiteral("属性"));
    auto* form = new QFormLayout(this);
    // Numbers and dates in the interface language's forms.
    const QLocale locale(Message("sLocale"));
    // The order here must match the three arrays below, which the loop reads with the same index;
    // a new value needs an entry in each of them. The size is grouped by locale, so 12345 reads
    // "12,345" in English.
    FValues = {title.isEmpty() ? Message("sNoTitle") : title, address, Message("sEngineIE"),
               Message("sBytes").replace(QStringLiteral("%s"), locale.toString(bytes)),
               PropertyDate(lastModified, locale)};
    const char* labels[] = {"标题：", "地址：", "内核：", "大小：", "修改日期："};
    const char* names[] = {"lbTitle", "lbAddress", "lbEngine", "lbSize", "lbModified"};
    const char* fields[] = {"edTitle", "edAddress", "edEngine", "edSize", "edModified"};
    for (int i = 0; i < FValues.size(); ++i) {
        // One line each, whole and selectable: a long title or address scrolls in its line
        // instead of wrapping the box into a column.
        auto* value = new QLineEdit(FValues[i], this);
        value->setObjectName(QString::fromLatin1(fields[i])); // named from the language file
        value->setReadOnly(true);
        value->setFrame(false);
        value->setMinimumWidth(440);
        // A new line edit has its cursor at the end, which would show the tail of a long address
        // instead of its start.
        value->setCursorPosition(0);
        value->setToolTip(FValues[i]);
        value->setStyleSheet(QStringLiteral("QLineEdit{background:transparent}"));
        auto* label = new QLabel(QString::fromUtf8(labels[i]), this);
        label->setObjectName(QString::fromLatin1(names[i]));
        form->addRow(label, value);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    form->addRow(buttons);
    // Comes last, when all labels, fields and the button exist and have their object names.
    FollowLanguage(this);
}

QStringList TfrmPageProperties::Values() const {
    return FValues;
}

// Returns without waiting for the dialog's result. Title and address are read when the script
// answers, not when the command was given.
void ShowPageProperties(TIECompatBrowser* browser, QWidget* parent,
                        const std::function<int(QDialog*)>& exec) {
    QPointer<TIECompatBrowser> guard(browser);
    QPointer<QWidget> owner(parent);
    // One script answers both facts: the size of the document's text in UTF-8 bytes and the
    // date the server gave for it.
    browser->ExecHostScript(
        "(function(){var h=document.documentElement?document.documentElement.outerHTML:'';"
        "return new Blob([h]).size+'\\n'+document.lastModified;})()",
        [guard, owner, exec](const std::string& answer) {
            // The tab or the window may have gone while the script ran; then no box appears.
            if (!guard || !owner) return;
            const QString text = QString::fromStdString(answer);
            // An answer "5120\n12/15/2026 04:18:37" is cut at index 4 into size and date. Without
            // a line break cut is -1 and both halves are the whole text, so an empty answer gives
            // 0 bytes and an empty date.
            const qsizetype cut = text.indexOf(QLatin1Char('\n'));
            TfrmPageProperties dialog(QString::fromStdString(guard->LocationName()),
                                      QString::fromStdString(guard->LocationURL()),
                                      text.left(cut).toLongLong(), text.mid(cut + 1), owner);
            // The dialog lives on the stack, so exec must not return before the box is finished
            // with.
            exec(&dialog);
        });
}

} // namespace ovx
