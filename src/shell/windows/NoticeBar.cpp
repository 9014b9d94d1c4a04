/*
 * Collects notices as lines of one closable bar in the main window. SayIfNotSaved turns a failed
 * write into a text through NoticeText, fetches the window's bar through Of and hands the text to
 * Say, which logs it and adds the line. FSaid holds what was said for the bar's lifetime, so
 * closing the bar does not let a text come back.
 */
#include "shell/windows/NoticeBar.h"

#include "pageengine/pages/DcefBrowser.h"
#include "platform/Trace.h"
#include "shell/core/DamagedFiles.h"
#include "shell/core/ShellTexts.h"
#include "shell/windows/frmMain.h"

#include <QBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <cerrno>

namespace ovx {

TNoticeBar& TNoticeBar::Of(TfrmMain& window) {
    if (auto* bar =
            window.findChild<TNoticeBar*>(QStringLiteral("NoticeBar"), Qt::FindDirectChildrenOnly))
        return *bar;
    return *new TNoticeBar(window);
}

TNoticeBar::TNoticeBar(TfrmMain& window) : QFrame(&window) {
    setObjectName(QStringLiteral("NoticeBar"));
    setFrameShape(QFrame::StyledPanel);
    setStyleSheet(QStringLiteral("#NoticeBar { background: #fff4ce; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 4, 4);
    FLabel = new QLabel(this);
    FLabel->setObjectName(QStringLiteral("NoticeText"));
    FLabel->setWordWrap(true);
    FLabel->setTextFormat(Qt::PlainText);
    row->addWidget(FLabel, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("NoticeClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QString::fromStdString(ShellMessage("sClose")));
    close->setAutoRaise(true);
    row->addWidget(close, 0, Qt::AlignTop);
    // Closing hides what was said; it is not said again.
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    auto* layout = qobject_cast<QBoxLayout*>(window.layout());
    // When the browser area is not in this layout, indexOf gives -1 and the bar goes to the top.
    if (layout) layout->insertWidget(std::max(0, layout->indexOf(window.MyBrowser1)), this);
    hide();
}

void TNoticeBar::Say(const std::string& text) {
    const QString line = QString::fromStdString(text);
    if (line.isEmpty() || FSaid.contains(line)) return;
    WriteLog("Notice", text);
    FSaid.push_back(line);
    // A closed bar starts afresh, an open one grows. isHidden, unlike isVisible, stays false while
    // only the main window is hidden, so lines said by then are kept.
    QStringList shown =
        FLabel->text().isEmpty() || isHidden() ? QStringList() : FLabel->text().split('\n');
    shown.push_back(line);
    FLabel->setText(shown.join('\n'));
    show();
}

QString TNoticeBar::Text() const {
    return FLabel->text();
}

bool SayIfNotSaved(TfrmMain& window, bool saved, const std::string& what) {
    if (saved) return true;
    // Copied first, because building the bar and the texts may change errno.
    const int error = errno;
    TNoticeBar::Of(window).Say(NoticeText("sNotSaved", {what, WriteFailureReason(error)}));
    return false;
}

std::string NoticeText(const char* key, std::initializer_list<std::string> arguments) {
    std::string text = ShellMessage(key);
    size_t from = 0;
    for (const std::string& argument : arguments) {
        const size_t at = text.find("%s", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, argument);
        // Searching goes on behind the inserted argument: "%s: %s" with "a%s" and "full" gives
        // "a%s: full". Spare arguments are dropped.
        from = at + argument.size();
    }
    return text;
}

} // namespace ovx
