/*
 * Presents a QWebEngineDownloadRequest to the download list as a TEngineDownload. The getters that
 * read the request fall back to an empty or neutral value once it is gone. FSpeed and FEndTime
 * change only in Sample, so it has to run before a report is passed on. Continue sets the target
 * and accepts the request; Cancel stops it.
 */
#include "pageengine/downloads/QtEngineDownload.h"

#include "pageengine/events/PageTexts.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace ovx {
namespace {
double NowSeconds() {
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}
} // namespace

// The engine numbers downloads per profile, and both engines' profiles count from the same
// start: a number of our own keeps a compatibility page's download and a Chromium page's
// apart in the list (the second used to be taken for the first).
static int NextDownloadId() {
    // The first id is 1, so no download gets the -1 that the list reads as no id. The counter is
    // not atomic and relies on calls from one thread.
    static int last = 0;
    return ++last;
}

TQtEngineDownload::TQtEngineDownload(QWebEngineDownloadRequest* request)
    : FRequest(request), FId(NextDownloadId()), FStartTime(NowSeconds()) {
    FClock.start();
}

std::string TQtEngineDownload::SuggestedName() const {
    return FRequest ? FRequest->suggestedFileName().toStdString() : std::string();
}

void TQtEngineDownload::Sample() {
    if (!FRequest) return;
    const qint64 now = FClock.elapsed();
    const qint64 bytes = FRequest->receivedBytes();
    if (now - FSampleMs >= 250) {
        // Smoothed, so the shown speed does not jump with every chunk.
        const int64_t instant =
            (bytes - FSampleBytes) * 1000 / std::max<qint64>(1, now - FSampleMs);
        // Speed 1000 followed by an instant rate of 2000 gives (3000 + 2000) / 4 = 1250. A speed
        // of 0 takes the new rate whole, so the first figure does not creep up from nothing.
        FSpeed = FSpeed == 0 ? instant : (FSpeed * 3 + instant) / 4;
        FSampleMs = now;
        FSampleBytes = bytes;
    }
    // Stamped once, at the first sample that finds the request finished; later samples leave it.
    if (FRequest->isFinished() && FEndTime == 0) FEndTime = NowSeconds();
}

bool TQtEngineDownload::IsInProgress() const {
    if (!FRequest) return false;
    const auto state = FRequest->state();
    return state == QWebEngineDownloadRequest::DownloadRequested ||
           state == QWebEngineDownloadRequest::DownloadInProgress;
}

bool TQtEngineDownload::IsComplete() const {
    return FRequest && FRequest->state() == QWebEngineDownloadRequest::DownloadCompleted;
}

int64_t TQtEngineDownload::TotalBytes() const {
    return FRequest ? FRequest->totalBytes() : -1;
}

int64_t TQtEngineDownload::ReceivedBytes() const {
    return FRequest ? FRequest->receivedBytes() : 0;
}

int TQtEngineDownload::PercentComplete() const {
    const int64_t total = TotalBytes();
    // Without a size there is nothing to divide by: -1 until complete, then 100.
    if (total <= 0) return IsComplete() ? 100 : -1;
    return int(ReceivedBytes() * 100 / total);
}

std::string TQtEngineDownload::FullPath() const {
    if (!FRequest || FRequest->downloadFileName().isEmpty()) return {};
    return QDir(FRequest->downloadDirectory()).filePath(FRequest->downloadFileName()).toStdString();
}

std::string TQtEngineDownload::Url() const {
    return FRequest ? FRequest->url().toString().toStdString() : std::string();
}

std::string TQtEngineDownload::MimeType() const {
    return FRequest ? FRequest->mimeType().toStdString() : std::string();
}

bool TQtEngineDownload::Continue(const std::string& path, bool askUser) {
    if (!FRequest) return false;
    QString target = QString::fromStdString(path);
    // A set FAskSite brings up the dialog even when askUser is false, so automatic downloading
    // does not skip it.
    if (askUser || !FAskSite.isEmpty()) {
        QString caption = PageText("sDownloadSaveAs", "保存文件");
        if (!FAskSite.isEmpty())
            caption = PageText("sDownloadFromSite", "%s 要保存文件").replace("%s", FAskSite);
        target = QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, target);
        // The dialog runs an event loop in which the request can vanish, so it is tested again.
        // The manager answers false with Cancel.
        if (target.isEmpty() || !FRequest) return false;
    }
    const QFileInfo info(target);
    // Directory and name have to be set before accept, which starts the transfer with them.
    FRequest->setDownloadDirectory(info.absolutePath());
    FRequest->setDownloadFileName(info.fileName());
    FRequest->accept();
    return true;
}

std::string TQtEngineDownload::Failure() const {
    if (!FRequest || FRequest->state() != QWebEngineDownloadRequest::DownloadInterrupted ||
        FRequest->interruptReason() == QWebEngineDownloadRequest::UserCanceled)
        return {};
    if (FRequest->interruptReason() == QWebEngineDownloadRequest::FileNoSpace ||
        FRequest->interruptReason() == QWebEngineDownloadRequest::FileTooLarge)
        return kDownloadDiskFull;
    return FRequest->interruptReasonString().toStdString();
}

void TQtEngineDownload::Cancel() {
    if (FRequest) FRequest->cancel();
}

} // namespace ovx
