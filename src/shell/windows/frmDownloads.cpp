/*
 * Shows the download manager's items as rows, where row i stands for item i. Rebuild makes all
 * rows anew from the manager, and Fill writes one item's state into its row. ItemUpdated chooses
 * between the two: Fill while the row count still matches, Rebuild when it does not. The buttons
 * act through the manager by download ID, and a language change renews the texts and the rows.
 */
#include "shell/windows/frmDownloads.h"

#include "look/ui/LanguageFollower.h"
#include "pageengine/downloads/DownloadManager.h"
#include "shell/core/ShellTexts.h"
#include "shell/windows/DesktopOpen.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace ovx {
namespace {

QString Text(const char* key, const char* fallback) {
    const std::string t = ShellMessage(key);
    // The fallback steps in when the language has no text, or an empty one, for the key.
    return QString::fromStdString(t.empty() ? std::string(fallback) : t);
}

} // namespace

// Negative means unknown, which Fill uses for a missing total. The unit is chosen before rounding:
// 327680 gives "320 KB", 1572864 gives "1.5 MB", and 1048575, one byte short of a megabyte, gives
// "1024 KB".
QString ByteSizeText(qint64 bytes) {
    if (bytes < 0) return QStringLiteral("?");
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg(bytes / 1024.0, 0, 'f', 0);
    if (bytes < 1024ll * 1024 * 1024)
        return QStringLiteral("%1 MB").arg(bytes / (1024.0 * 1024), 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(bytes / (1024.0 * 1024 * 1024), 0, 'f', 2);
}

// Qt::Window makes this a window of its own even with a parent. The manager is held by reference
// and must outlive it.
TfrmDownloads::TfrmDownloads(TDcefBrowserDownloadManager& manager, QWidget* parent)
    : QWidget(parent, Qt::Window), FManager(manager) {
    setObjectName(QStringLiteral("frmDownloads"));
    resize(520, 360);
    auto* root = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    FList = new QVBoxLayout(content);
    FList->setSpacing(6);
    FEmpty = new QLabel(content);
    FEmpty->setObjectName(QStringLiteral("lbNoDownloads"));
    FEmpty->setAlignment(Qt::AlignCenter);
    FList->addWidget(FEmpty);
    // The stretch stays the last entry and pushes the rows to the top; Rebuild counts on that when
    // it inserts.
    FList->addStretch(1);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btnClear = new QPushButton(this);
    bottom->addWidget(btnClear);
    root->addLayout(bottom);
    connect(btnClear, &QPushButton::clicked, this, [this] {
        FManager.Clear();
        // Clearing can remove items, so the rows have to be matched to the manager again.
        Rebuild();
    });
    ApplyTexts();
    Rebuild();
    // The window stays for the whole session; its texts and rows follow a language change.
    FollowLanguage(this, [this](bool changed) {
        if (!changed) return;
        ApplyTexts();
        Rebuild();
    });
}

void TfrmDownloads::OpenOnDesktop(const QString& target) {
    // The window may be gone by the time the callback runs; the guarded pointer is then null and
    // no box appears.
    QPointer<TfrmDownloads> self(this);
    // The ovx:: is needed: the plain name would find this member function instead.
    ovx::OpenOnDesktop(target, [self, target] {
        if (self)
            QMessageBox::information(self, Text("sHint", "提示"), DesktopOpenFailedText(target));
    });
}

void TfrmDownloads::ApplyTexts() {
    setWindowTitle(Text("sDownloads", "下载"));
    btnClear->setText(Text("sDownloadClear", "清除已完成"));
    FEmpty->setText(Text("sDownloadNone", "没有下载"));
}

// Deletes the old rows and builds one for each item in the manager's order. Pointers into Rows()
// taken before the call are invalid after it.
void TfrmDownloads::Rebuild() {
    for (TRow& row : FRows)
        delete row.Box;
    FRows.clear();
    for (int i = 0; i < FManager.ItemsCount(); ++i) {
        TRow row{};
        row.Box = new QWidget(FList->parentWidget());
        row.Box->setObjectName(QStringLiteral("downloadRow"));
        auto* grid = new QVBoxLayout(row.Box);
        grid->setContentsMargins(6, 4, 6, 4);
        auto* top = new QHBoxLayout;
        row.Name = new QLabel(row.Box);
        QFont bold = row.Name->font();
        bold.setBold(true);
        row.Name->setFont(bold);
        top->addWidget(row.Name, 1);
        row.Cancel = new QPushButton(Text("sCancel", "取消"), row.Box);
        row.Open = new QPushButton(Text("sDownloadOpen", "打开文件"), row.Box);
        row.Folder = new QPushButton(Text("sDownloadFolder", "打开所在文件夹"), row.Box);
        for (QPushButton* b : {row.Cancel, row.Open, row.Folder})
            top->addWidget(b);
        grid->addLayout(top);
        row.Progress = new QProgressBar(row.Box);
        row.Progress->setRange(0, 100);
        row.Progress->setTextVisible(false);
        row.Progress->setFixedHeight(8);
        grid->addWidget(row.Progress);
        row.Status = new QLabel(row.Box);
        grid->addWidget(row.Status);
        // Before the stretch: with the empty label and the stretch the count is 2, so the first
        // row goes in at 1 and the next at 2.
        FList->insertWidget(FList->count() - 1, row.Box);
        // The handlers keep the ID, not the index, because indexes shift when the list changes.
        // The item is looked up at the click and may be gone by then, hence the null checks.
        const int id = FManager.GetDownloadItem(i)->ID();
        connect(row.Cancel, &QPushButton::clicked, this,
                [this, id] { FManager.CancelDownload(id); });
        connect(row.Open, &QPushButton::clicked, this, [this, id] {
            if (TDcefDownloadItem* item = FManager.GetItemByID(id))
                OpenOnDesktop(QString::fromStdString(item->FullPath()));
        });
        connect(row.Folder, &QPushButton::clicked, this, [this, id] {
            if (TDcefDownloadItem* item = FManager.GetItemByID(id))
                OpenOnDesktop(QFileInfo(QString::fromStdString(item->FullPath())).absolutePath());
        });
        FRows.push_back(row);
        Fill(FRows.back(), *FManager.GetDownloadItem(i));
    }
    FEmpty->setVisible(FRows.empty());
}

void TfrmDownloads::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) { // as a dialog closes
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Puts one item's state into its row. The order of the tests matters: a failure arrives as a
// cancelled item with a reason, so the reasons are tested before plain cancelling.
void TfrmDownloads::Fill(TRow& row, const TDcefDownloadItem& item) {
    // An item without a file name is shown by its address.
    const QString name =
        QString::fromStdString(item.FileName().empty() ? item.Url() : item.FileName());
    row.Name->setText(name);
    row.Progress->setAccessibleName(name); // a reader says which file the bar is for
    row.Name->setToolTip(QString::fromStdString(item.FullPath()));
    const qint64 total = item.TotalBytes();
    const qint64 received = item.ReceivedBytes();
    QString status;
    // A row may have shown the busy bar (range 0..0) while the size was unknown; every
    // known state sets the range again, or the bar keeps running (drawn full).
    if (item.Complete()) {
        status = Text("sDownloadDone", "已完成") + QStringLiteral(" — ") + ByteSizeText(received);
        row.Progress->setRange(0, 100);
        row.Progress->setValue(100);
    } else if (item.Canceled() && item.Failure() == kDownloadDiskFull) {
        status = Text("sDownloadDiskFull", "磁盘已满");
    } else if (item.Canceled() && !item.Failure().empty()) {
        status = Text("sDownloadFailed", "下载失败：%s")
                     .replace(QStringLiteral("%s"), QString::fromStdString(item.Failure()));
    } else if (item.Canceled()) {
        status = Text("sDownloadCanceled", "已取消");
    } else {
        // A total of 0 or less is passed on as -1 and reads "?". With 1048576 of 4194304 bytes
        // received the sizes read "1.0 MB / 4.0 MB".
        status = ByteSizeText(item.CurrentSpeed()) + QStringLiteral("/s — ") +
                 ByteSizeText(received) + QStringLiteral(" / ") +
                 ByteSizeText(total > 0 ? total : -1);
        if (total > 0) {
            row.Progress->setRange(0, 100);
            // Multiplied before dividing, since whole-number division would otherwise give 0 until
            // the end: 1048576 of 4194304 gives 25.
            row.Progress->setValue(int(received * 100 / total));
        } else
            row.Progress->setRange(0, 0); // busy: the size is unknown
    }
    row.Status->setText(status);
    // Cancelled rows hide the bar, which is why their branches leave its range alone.
    row.Progress->setVisible(!item.Canceled());
    row.Cancel->setVisible(item.Running());
    row.Open->setVisible(item.Complete());
    // Depends on the path alone, so a cancelled item that has one still offers its folder.
    row.Folder->setVisible(!item.FullPath().empty());
}

void TfrmDownloads::ItemUpdated(int itemIndex, TBrowserDownloadUpdatedKind) {
    // A differing count means items came or went, and an index outside the rows has no row to
    // fill; both lead to a full rebuild. The kind of update plays no part.
    if (int(FRows.size()) != FManager.ItemsCount() || itemIndex < 0 ||
        itemIndex >= int(FRows.size())) {
        Rebuild();
        return;
    }
    if (TDcefDownloadItem* item = FManager.GetDownloadItem(itemIndex))
        Fill(FRows[itemIndex], *item);
}

} // namespace ovx
