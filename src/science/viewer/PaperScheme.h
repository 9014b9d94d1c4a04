#pragma once
// The scheme the paper viewer is served under: "ovx-paper://<key>/view.htm" shows the paper
// registered under <key>, with its attachments under "att/". The handler answers only for
// papers the program opened and only with the viewer's own files, so a page can reach no other
// file through it; the viewer page allows no network access.
#include <QPointer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QUrl;
class QWebEngineProfile;

namespace ovx {

struct TPaperDocument;

class TPaperSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT

public:
    // packEntry gives a decoded script of the resource pack (the formula engine);
    // programDir (with a trailing '/') holds Template/purify.min.js.
    TPaperSchemeHandler(std::string programDir,
                        std::function<std::string(const std::string&)> packEntry,
                        QObject* parent = nullptr);
    ~TPaperSchemeHandler() override;

    // The address of the view of a paper file. The file is read on a thread of its own, so
    // a hostile file cannot hold the window; the view's requests wait for it. A damaged or
    // oversized one gives a view that shows the error.
    QUrl Register(const std::string& fileName);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    struct TOpened {
        std::string FileName;
        std::unique_ptr<TPaperDocument> Doc; // null when the file could not be read
        std::string Error;
        bool Unlocked = false;
        bool Loading = true;
        bool TooLarge = false; // refused for its size, not for damage
        std::vector<QPointer<QWebEngineUrlRequestJob>> Waiting; // requests made meanwhile
    };
    void Loaded(const std::string& key, std::unique_ptr<TPaperDocument> doc, std::string error,
                bool tooLarge);
    void Reply(QWebEngineUrlRequestJob* job, const QByteArray& type, const QByteArray& bytes);
    QByteArray PaperScript(TOpened& paper, const QString& password);

    std::string FProgramDir;
    std::function<std::string(const std::string&)> FPackEntry;
    std::string FEngine; // the formula engine, decoded once
    std::map<std::string, TOpened> FPapers;
    std::vector<std::thread> FLoaders; // joined on destruction; each ends on its own
};

// The profile's paper scheme handler, installed on first use.
TPaperSchemeHandler* PaperSchemeFor(QWebEngineProfile* profile, const std::string& programDir,
                                    std::function<std::string(const std::string&)> packEntry);

} // namespace ovx
