#include "shell/menus/PageProperties.h"

#include "pageengine/pages/IECompatBrowser.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

namespace ovx {

TfrmPageProperties::TfrmPageProperties(const QString& title, const QString& address, qint64 bytes,
                                       const QString& lastModified, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmPageProperties"));
    setWindowTitle(QStringLiteral("属性"));
    auto* form = new QFormLayout(this);
    FValues = {title.isEmpty() ? QStringLiteral("无标题") : title, address,
               QStringLiteral("兼容模式（IE内核）"),
               QStringLiteral("%1 字节").arg(QLocale().toString(bytes)), lastModified};
    const char* labels[] = {"标题：", "地址：", "内核：", "大小：", "修改日期："};
    for (int i = 0; i < FValues.size(); ++i) {
        auto* value = new QLabel(FValues[i], this);
        value->setTextFormat(Qt::PlainText); // a page's title is not markup
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        value->setMaximumWidth(420);
        form->addRow(QString::fromUtf8(labels[i]), value);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    form->addRow(buttons);
}

QStringList TfrmPageProperties::Values() const {
    return FValues;
}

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
            if (!guard || !owner) return;
            const QString text = QString::fromStdString(answer);
            const qsizetype cut = text.indexOf(QLatin1Char('\n'));
            TfrmPageProperties dialog(QString::fromStdString(guard->LocationName()),
                                      QString::fromStdString(guard->LocationURL()),
                                      text.left(cut).toLongLong(), text.mid(cut + 1), owner);
            exec(&dialog);
        });
}

} // namespace ovx
