/*
 * Builds a panel of title, reason and button once and leaves its texts empty until ShowFor fills
 * them from the ended process's status and exit code. ShowFor also raises the panel over its
 * siblings and takes the focus, so that keyPressEvent sees the reload keys. Button and keys both
 * end in the OnReload callback; the panel neither loads a page nor hides itself.
 */
#include "pageengine/pages/PageCrashNotice.h"

#include "pageengine/events/PageTexts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ovx {

QString PageCrashReason(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
    QString reason;
    switch (status) {
    case QWebEnginePage::KilledTerminationStatus:
        reason = PageText("sPageKilled", "显示此网页的进程被终止了。");
        break;
    case QWebEnginePage::CrashedTerminationStatus:
        reason = PageText("sPageCrashedReason", "显示此网页的进程崩溃了。");
        break;
    // Normal and abnormal exit share this text.
    default:
        reason = PageText("sPageExited", "显示此网页的进程意外退出了。");
        break;
    }
    return reason + QStringLiteral(" (") + QString::number(exitCode) + QLatin1Char(')');
}

TPageCrashNotice::TPageCrashNotice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ovxCrashNotice"));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    // Stretches of 2 above and 3 below put the group a little above the middle: of 500 spare
    // pixels, 200 go above it.
    layout->addStretch(2);
    FTitle = new QLabel(this);
    QFont big = FTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    FTitle->setFont(big);
    FReason = new QLabel(this);
    // Wide enough for the reason on one line; longer texts (other languages) wrap.
    FReason->setWordWrap(true);
    FReason->setAlignment(Qt::AlignHCenter);
    FReason->setMinimumWidth(460);
    FReload = new QPushButton(this);
    FReload->setObjectName(QStringLiteral("btnCrashReload"));
    for (QWidget* w : {static_cast<QWidget*>(FTitle), static_cast<QWidget*>(FReason),
                       static_cast<QWidget*>(FReload)})
        layout->addWidget(w, 0, Qt::AlignHCenter);
    layout->addStretch(3);
    connect(FReload, &QPushButton::clicked, this, [this] {
        // Tested at each click, so the owner may set OnReload after construction.
        if (OnReload) OnReload();
    });
}

void TPageCrashNotice::ShowFor(QWebEnginePage::RenderProcessTerminationStatus status,
                               int exitCode) {
    // Texts are read when shown, so a language switch in between is followed.
    FTitle->setText(PageText("sPageCrashed", "哎呀，此网页崩溃了"));
    FReason->setText(PageCrashReason(status, exitCode));
    FReload->setText(PageText("sPageReload", "重新加载"));
    show();
    raise();
    setFocus();
}

QString TPageCrashNotice::Reason() const {
    return FReason->text();
}

void TPageCrashNotice::keyPressEvent(QKeyEvent* e) {
    // F5 counts with any modifier, but R needs Ctrl alone: Ctrl+Shift+R is passed on.
    const bool reload =
        e->key() == Qt::Key_F5 || (e->key() == Qt::Key_R && e->modifiers() == Qt::ControlModifier);
    if (reload && OnReload) {
        OnReload();
        return;
    }
    // Other keys, and the reload keys while OnReload is unset, get the default handling, which
    // leaves them to the parent widget.
    QWidget::keyPressEvent(e);
}

} // namespace ovx
