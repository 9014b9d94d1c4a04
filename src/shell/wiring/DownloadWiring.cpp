/*
 * Connects the download manager of MyBrowser1 with the main window: the notice in the status row,
 * the picture of the download button, the list window, and the question asked on closing. Each
 * report of the manager goes to the list if there is one, then to the notice and the button, and a
 * failure also to the notice bar. For closing, DecideClose only returns a decision and changes
 * nothing except on a Yes, when it cancels the downloads; ExitAfterDownloads hides the windows and
 * ends the program when the downloads have stopped.
 */
#include "shell/wiring/DownloadWiring.h"

#include "pageengine/pages/DcefBrowser.h"
#include "shell/core/ShellTexts.h"
#include "shell/toolbar/PictureButton.h"
#include "shell/windows/NoticeBar.h"
#include "shell/windows/frmDownloads.h"
#include "shell/windows/frmMain.h"
#include "shell/wiring/DownloadNotice.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>

#include <algorithm>

namespace ovx {

TDownloadWiring::TDownloadWiring(TfrmMain& window) : QObject(&window), FWindow(window) {
    FNotice = new TDownloadNotice(FWindow.MyBrowser1->DownloadManager(), &FWindow);
    // In the status row, right after the status text.
    for (int i = 0; FWindow.layout() && i < FWindow.layout()->count(); ++i)
        if (auto* row = qobject_cast<QBoxLayout*>(FWindow.layout()->itemAt(i)->layout()))
            if (const int at = row->indexOf(FWindow.StatusPanel); at >= 0)
                row->insertWidget(at + 1, FNotice);
    FWindow.MyBrowser1->OnDownloadUpdated = [this](int index, TBrowserDownloadUpdatedKind kind) {
        if (FList) FList->ItemUpdated(index, kind);
        FNotice->Updated(index, kind);
        UpdateButton();
        // A download that stopped by itself is named once, with the reason.
        const TDcefDownloadItem* item =
            FWindow.MyBrowser1->DownloadManager().GetDownloadItem(index);
        // A cancelled item without a failure text gets no message here; the status row alone
        // reports it.
        if (kind == BrowserDownloadUpdated_Canceled && item && !item->Failure().empty()) {
            // An item that has no path yet is named by its address.
            const std::string name =
                "“" + (item->FullPath().empty() ? item->Url() : item->FullPath()) + "”";
            TNoticeBar::Of(FWindow).Say(NoticeText(
                "sNotSaved", {name, item->Failure() == kDownloadDiskFull ? ShellMessage("sDiskFull")
                                                                         : item->Failure()}));
        }
    };
    connect(FWindow.btnDownload, &QAbstractButton::clicked, this, [this] { ShowList(); });
}

TfrmDownloads* TDownloadWiring::ShowList() {
    // The list is placed only when it is made, so later calls leave it where the user moved it.
    // Its content is rebuilt each time.
    if (!FList) {
        FList = new TfrmDownloads(FWindow.MyBrowser1->DownloadManager(), &FWindow);
        PlaceList();
    }
    FList->Rebuild();
    FList->show();
    FList->raise();
    FList->activateWindow();
    return FList;
}

void TDownloadWiring::PlaceList() {
    // Above the status row's download button, its right edge at the button's, and on the
    // screen: without this a window manager may put it anywhere, and none puts it at the
    // screen's corner over the toolbar.
    const QPoint corner = FWindow.btnDownload->mapToGlobal(QPoint(FWindow.btnDownload->width(), 0));
    // With the button's top right corner at (300, 700) and a list of 400 by 300, the bottom right
    // goes to (300, 696) and the left edge to -99, which the clamp below moves to 0 on a screen
    // that starts there.
    QRect frame(QPoint(0, 0), FList->size());
    frame.moveBottomRight(corner - QPoint(0, 4));
    if (const QScreen* screen = FWindow.screen()) {
        const QRect room = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one when the list is
        // wider than the screen; std::clamp is undefined for such bounds. The same holds for the
        // height below.
        frame.moveLeft(std::clamp(frame.left(), room.left(),
                                  std::max(room.left(), room.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), room.top(),
                                 std::max(room.top(), room.bottom() - frame.height())));
    }
    FList->move(frame.topLeft());
}

// Runs on every report, progress included, so the pictures are set only when the busy state flips.
void TDownloadWiring::UpdateButton() {
    const bool busy = FWindow.MyBrowser1->DownloadManager().Downloading();
    if (busy == FShowingBusy) return;
    FShowingBusy = busy;
    if (busy)
        FWindow.btnDownload->SetPictures("DownLoad_D", "DownLoad_H", "DownLoad_D");
    else
        FWindow.btnDownload->SetPictures("DownLoad_N", "DownLoad_H", "DownLoad_D");
}

TDownloadWiring::TCloseDecision TDownloadWiring::DecideClose() {
    TDcefBrowser& browser = *FWindow.MyBrowser1;
    TDcefBrowserDownloadManager& manager = browser.DownloadManager();
    if (!manager.Downloading()) return TCloseDecision::Close;
    if (browser.Options().TerminateAppWhenDownloading) return TCloseDecision::CloseAfterDownloads;
    // Counted once, before the question. The box runs its own event loop, so downloads can end
    // while it is open and the number shown does not follow.
    int running = 0;
    for (int i = 0; i < manager.ItemsCount(); ++i)
        running += manager.GetDownloadItem(i)->Running() ? 1 : 0;
    std::string text = ShellMessage("sDownloadingCloseMsg");
    // Used when the message table yields no text; either text has its %d replaced by the count.
    if (text.empty()) text = "还有 %d 个文件正在下载，要取消下载并关闭浏览器吗？";
    QString message = QString::fromStdString(text);
    message.replace(QStringLiteral("%d"), QString::number(running));
    const std::string caption = ShellMessage("sHint");
    QMessageBox box(QMessageBox::Question,
                    QString::fromStdString(caption.empty() ? std::string("提示") : caption),
                    message, QMessageBox::Yes | QMessageBox::No, &FWindow);
    box.setObjectName(QStringLiteral("ovxDownloadsRunning"));
    // Enter therefore keeps the browser open, and so does any result other than Yes.
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes) return TCloseDecision::Stay;
    manager.CancelAllDownloadAndSave();
    return TCloseDecision::Close;
}

void TDownloadWiring::ExitAfterDownloads() {
    FWindow.hide();
    if (FList) FList->hide();
    // The window may be gone by the time the downloads stop, so the callback holds no plain
    // pointer to it.
    QPointer<TfrmMain> window(&FWindow);
    FWindow.MyBrowser1->DownloadManager().AppExitWhenAllItemStopDownload([window] {
        // The wait runs on a thread of its own; the end of the program runs on the UI thread.
        QMetaObject::invokeMethod(
            qApp,
            [window] {
                // Tested on the UI thread, inside the queued call: a test on the waiting thread
                // could pass just before the window is destroyed.
                if (window) window->EndProcessNow();
            },
            Qt::QueuedConnection);
    });
}

} // namespace ovx
