#include "science/channel/ProfileFetcher.h"

#include <QFileInfo>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <filesystem>

namespace ovx {

TProfileFetcher::TProfileFetcher(QWebEngineProfile* profile, QObject* parent)
    : QObject(parent), FProfile(profile), FPage(new QWebEnginePage(profile, this)) {
    // The page belongs to no tab, so the browser's download list leaves its downloads alone.
    connect(FProfile, &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest* request) {
                if (request->page() == FPage) Take(request);
            });
}

TProfileFetcher::~TProfileFetcher() {
    if (FRequest) FRequest->cancel();
}

void TProfileFetcher::Fetch(const QUrl& url, const std::string& fileName, TDone done) {
    FQueue.push_back({url, fileName, std::move(done)});
    if (!FRunning) StartNext();
}

void TProfileFetcher::CancelAll() {
    std::deque<TJob> dropped;
    dropped.swap(FQueue);
    if (FRequest) FRequest->cancel(); // reported through the state change
    for (TJob& job : dropped)
        if (job.Done) job.Done(false);
}

void TProfileFetcher::StartNext() {
    if (FQueue.empty()) {
        if (OnBusyChange) OnBusyChange(false);
        return;
    }
    const bool wasIdle = !FRunning;
    FRunning = true;
    FCurrent = std::move(FQueue.front());
    FQueue.pop_front();
    if (wasIdle && OnBusyChange) OnBusyChange(true);
    const QString scheme = FCurrent.Url.scheme().toLower();
    if (!FCurrent.Url.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Later, so the caller sees the same order of events either way.
        QTimer::singleShot(0, this, [this] { Finish(false); });
        return;
    }
    std::error_code ec;
    std::filesystem::remove(FCurrent.FileName, ec);
    FPage->download(FCurrent.Url, QString::fromStdString(FCurrent.FileName));
}

void TProfileFetcher::Take(QWebEngineDownloadRequest* request) {
    if (!FRunning || FRequest) {
        request->cancel();
        return;
    }
    FRequest = request;
    const QFileInfo target(QString::fromStdString(FCurrent.FileName));
    request->setDownloadDirectory(target.absolutePath());
    request->setDownloadFileName(target.fileName());
    connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this, [this, request] {
        if (OnProgress && request == FRequest)
            OnProgress(request->receivedBytes(), request->totalBytes(), request->url().toString());
    });
    connect(request, &QWebEngineDownloadRequest::stateChanged, this,
            [this, request](QWebEngineDownloadRequest::DownloadState state) {
                if (request != FRequest) return;
                if (state == QWebEngineDownloadRequest::DownloadCompleted)
                    Finish(true);
                else if (state == QWebEngineDownloadRequest::DownloadCancelled ||
                         state == QWebEngineDownloadRequest::DownloadInterrupted)
                    Finish(false);
            });
    request->accept();
}

void TProfileFetcher::Finish(bool ok) {
    if (!FRunning) return;
    if (FRequest) {
        FRequest->disconnect(this);
        FRequest = nullptr;
    }
    TJob job = std::move(FCurrent);
    FCurrent = {};
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(job.FileName, ec);
    }
    if (job.Done) job.Done(ok);
    if (FQueue.empty()) {
        FRunning = false;
        if (OnBusyChange) OnBusyChange(false);
    } else {
        StartNext();
    }
}

} // namespace ovx
