/*
 * Puts the page's host or address into the question from PageText and returns the finished box
 * without showing it.
 */
#include "pageengine/events/StopPageWindows.h"

#include "pageengine/events/PageTexts.h"

#include <QUrl>

namespace ovx {

QMessageBox* MakeStopPageWindowsBox(const QUrl& pageAddress, QWidget* parent) {
    QString text =
        PageText("sStopPageWindows", "此网页正在反复打开窗口：%s\n要阻止此网页再打开窗口吗？");
    // Turns a written-out backslash and n into a real line break, before the address goes in, so
    // that the address itself is not changed.
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("%s"),
                 pageAddress.host().isEmpty() ? pageAddress.toString() : pageAddress.host());
    auto* box = new QMessageBox(QMessageBox::Question, PageText("sHint", "提示"), text,
                                QMessageBox::Yes | QMessageBox::No, parent);
    box->setObjectName(QStringLiteral("ovxStopPageWindows"));
    box->setTextFormat(Qt::PlainText);
    return box;
}

} // namespace ovx
