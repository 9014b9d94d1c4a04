/*
 * Shows the latest download event as one line of text with an optional link. Updated takes the
 * reports of the download manager and ShowSaved takes files stored by other means; both write the
 * same label, link, path and hide timer, so a new notice replaces the one before. The link opens
 * whatever FPath holds and hides the row. A started download stays on view until another event,
 * the other notices go after kShownMs.
 */
#include "shell/wiring/DownloadNotice.h"

#include "pageengine/downloads/DownloadManager.h"
#include "shell/core/ShellTexts.h"
#include "shell/windows/DesktopOpen.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace ovx {
namespace {

QString Text(const char* key) {
    return QString::fromStdString(ShellMessage(key));
}

} // namespace

TDownloadNotice::TDownloadNotice(TDcefBrowserDownloadManager& manager, QWidget* parent)
    : QWidget(parent), FManager(manager) {
    setObjectName(QStringLiteral("DownloadNotice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(6);
    lbText = new QLabel(this);
    row->addWidget(lbText);
    btnOpen = new QToolButton(this);
    btnOpen->setAutoRaise(true);
    btnOpen->setCursor(Qt::PointingHandCursor);
    btnOpen->setStyleSheet(QStringLiteral("QToolButton{color:#0645ad;text-decoration:underline;"
                                          "border:none;padding:0}"));
    row->addWidget(btnOpen);
    FHide = new QTimer(this);
    FHide->setSingleShot(true);
    FHide->setInterval(kShownMs);
    connect(FHide, &QTimer::timeout, this, &QWidget::hide);
    connect(btnOpen, &QToolButton::clicked, this, [this] {
        // The failure callback carries its own path and a guarded pointer, so it depends neither
        // on the notice still existing nor on FPath being unchanged when it runs.
        QPointer<TDownloadNotice> self(this);
        const QString path = FPath;
        OpenOnDesktop(path, [self, path] {
            if (self)
                QMessageBox::information(self->window(), Text("sHint"),
                                         DesktopOpenFailedText(path));
        });
        hide();
    });
    // Without an explicit hide the row would appear, empty, together with its parent.
    hide();
}

void TDownloadNotice::ShowSaved(const QString& path) {
    const QFileInfo file(path);
    // The link leads to the folder here, not to the file: for "/data/x.pdf" FPath becomes "/data".
    FPath = file.absolutePath();
    lbText->setText(Text("sPaperSaved")
                        .replace(QStringLiteral("%s"), lbText->fontMetrics().elidedText(
                                                           file.fileName(), Qt::ElideMiddle, 260)));
    lbText->setToolTip(path);
    btnOpen->setText(Text("sDownloadFolder"));
    btnOpen->show();
    FHide->start();
    show();
}

void TDownloadNotice::Updated(int index, TBrowserDownloadUpdatedKind kind) {
    // Progress reports leave the text and the timer alone, so they neither bring back a hidden
    // notice nor prolong one.
    if (kind == BrowserDownloadUpdated_Progress) return;
    const TDcefDownloadItem* item = FManager.GetDownloadItem(index);
    if (!item) return;
    const QString name = QString::fromStdString(item->FileName());
    // The name, shortened in the middle so its extension stays: the row has other texts.
    const QString shown = lbText->fontMetrics().elidedText(name, Qt::ElideMiddle, 260);
    // A timer left from an earlier notice would hide this one too soon: if one file ends and
    // another starts 10 seconds later, the new text would vanish after 5 seconds.
    FHide->stop();
    switch (kind) {
    case BrowserDownloadUpdated_Start:
        lbText->setText(Text("sDownloadStarted").replace(QStringLiteral("%s"), shown));
        // FPath may still name an earlier file, so the link must not be offered until this one has
        // ended.
        btnOpen->hide();
        break;
    case BrowserDownloadUpdated_End:
        FPath = QString::fromStdString(item->FullPath());
        lbText->setText(Text("sDownloadFinished").replace(QStringLiteral("%s"), shown));
        btnOpen->setText(Text("sDownloadOpen"));
        btnOpen->show();
        FHide->start();
        break;
    default: // cancelled: nothing to open
        lbText->setText(name + QStringLiteral(" — ") + Text("sDownloadCanceled"));
        btnOpen->hide();
        FHide->start();
        break;
    }
    lbText->setToolTip(name);
    show();
}

} // namespace ovx
