#include "science/channel/ProfileFetcher.h"

#include <QFileInfo>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <algorithm>
#include <filesystem>

namespace ovx {
namespace {

bool IsFetchable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

TProfileFetcher::TProfileFetcher(QWebEngineProfile* profile, QObject* parent)
    : QObject(parent), FProfile(profile), FPage(new QWebEnginePage(profile, this)) {
    // The page belongs to no tab, so the browser's download list leaves its downloads alone.
    connect(FProfile, &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest* request) {
                if (request->page() == FPage) Take(request);
            });
}

TProfileFetcher::~TProfileFetcher() {
    // Nothing is reported from here on: the callbacks' owners (the channel, the progress
    // window) may be gone already when the program closes during a fetch.
    OnBusyChange = nullptr;
    OnProgress = nullptr;
    if (FRequest) {
        FRequest->disconnect(this);
        FRequest->cancel();
    }
}

void TProfileFetcher::Fetch(const QUrl& url, const std::string& fileName, TDone done) {
    FQueue.push_back({url, fileName, std::move(done)});
    if (!FRunning) StartNext();
}

void TProfileFetcher::CancelAll() {
    std::deque<TJob> dropped;
    dropped.swap(FQueue);
    if (FRequest) {
        FRequest->cancel(); // reported through the state change
    } else if (FRunning) {
        // The server has not answered yet, so there is no download to cancel: the fetch ends
        // now, and its download is turned away when the engine reports it.
        if (IsFetchable(FCurrent.Url)) FAbandoned.push_back(FCurrent.Url);
        Finish(TResult::Cancelled);
    }
    for (TJob& job : dropped)
        if (job.Done) job.Done(TResult::Cancelled);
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
    ++FSerial;
    if (wasIdle && OnBusyChange) OnBusyChange(true);
    if (!IsFetchable(FCurrent.Url)) {
        // Later, so the caller sees the same order of events either way.
        QTimer::singleShot(0, this, [this, serial = FSerial] {
            if (serial == FSerial) Finish(TResult::Failed); // unless cancelled meanwhile
        });
        return;
    }
    std::error_code ec;
    std::filesystem::remove(FCurrent.FileName, ec);
    FPage->download(FCurrent.Url, QString::fromStdString(FCurrent.FileName));
}

void TProfileFetcher::Take(QWebEngineDownloadRequest* request) {
    const auto abandoned = std::find(FAbandoned.begin(), FAbandoned.end(), request->url());
    if (abandoned != FAbandoned.end()) {
        FAbandoned.erase(abandoned);
        request->cancel();
        return;
    }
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
                    Finish(TResult::Fetched);
                else if (state == QWebEngineDownloadRequest::DownloadCancelled)
                    Finish(TResult::Cancelled);
                else if (state == QWebEngineDownloadRequest::DownloadInterrupted)
                    Finish(request->interruptReason() == QWebEngineDownloadRequest::FileNoSpace
                               ? TResult::DiskFull
                               : TResult::Failed);
            });
    request->accept();
}

void TProfileFetcher::Finish(TResult result) {
    if (!FRunning) return;
    if (FRequest) {
        FRequest->disconnect(this);
        FRequest = nullptr;
    }
    TJob job = std::move(FCurrent);
    FCurrent = {};
    if (result != TResult::Fetched) {
        std::error_code ec;
        std::filesystem::remove(job.FileName, ec);
    }
    if (job.Done) job.Done(result);
    if (FQueue.empty()) {
        FRunning = false;
        if (OnBusyChange) OnBusyChange(false);
    } else {
        StartNext();
    }
}

} // namespace ovx
