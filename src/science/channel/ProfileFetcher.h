#pragma once
// Fetches files through a web-engine profile, so the user's cookies and sign-in of that
// profile apply, one at a time and without blocking the window.
#include <QObject>
#include <QUrl>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineDownloadRequest;

namespace ovx {

class TProfileFetcher : public QObject {
public:
    explicit TProfileFetcher(QWebEngineProfile* profile, QObject* parent = nullptr);
    // Cancels the running download; no callback runs any more.
    ~TProfileFetcher() override;

    enum class TResult { Fetched, Failed, Cancelled, DiskFull };
    using TDone = std::function<void(TResult)>;
    // Downloads url into fileName (replacing it) after the fetches asked before. Only http and
    // https addresses are fetched; anything else fails at once.
    void Fetch(const QUrl& url, const std::string& fileName, TDone done);
    // Ends the running fetch and the waiting ones; their callbacks get Cancelled.
    void CancelAll();
    bool Busy() const { return FRunning || !FQueue.empty(); }

    // Progress of the running fetch (total is -1 when unknown); busy changes.
    std::function<void(qint64 received, qint64 total, const QString& url)> OnProgress;
    std::function<void(bool busy)> OnBusyChange;

private:
    struct TJob {
        QUrl Url;
        std::string FileName;
        TDone Done;
    };
    void StartNext();
    void Take(QWebEngineDownloadRequest* request);
    void Finish(TResult result);

    QWebEngineProfile* FProfile;
    QWebEnginePage* FPage;
    std::deque<TJob> FQueue;
    bool FRunning = false;
    TJob FCurrent;
    QWebEngineDownloadRequest* FRequest = nullptr;
    // Addresses of fetches cancelled before the engine reported their download.
    std::vector<QUrl> FAbandoned;
    unsigned FSerial = 0; // of the running fetch
};

} // namespace ovx
