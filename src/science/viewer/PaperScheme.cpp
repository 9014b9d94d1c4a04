/*
 * Answers requests under a custom URL scheme with the viewer's own files and the contents of
 * registered papers. Register stores an entry under a new key and starts a thread that reads the
 * file; the result is queued back to the handler's thread, where Loaded stores it and sends the
 * waiting requests through requestStarted again. The loader threads do not touch FPapers, so it
 * has no lock and must be used on the handler's thread only. An entry ends up with either a
 * document or an error, and a document with a password stays locked until paper.js is asked for
 * with the right one.
 */
#include "science/viewer/PaperScheme.h"

#include "containers/ContainerError.h"
#include "look/MessageList.h"
#include "pageengine/engine/EngineRuntime.h"
#include "platform/Paths.h"
#include "platform/Trace.h"
#include "science/viewer/PaperDocument.h"

#include <QBuffer>
#include <QFile>
#include <QMetaObject>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>

// Resources of a static library are registered by hand, outside any namespace.
static void InitPaperViewerResources() {
    Q_INIT_RESOURCE(paperviewer);
}

namespace ovx {
namespace {

// A missing resource gives an empty array, so the request is answered with an empty body and does
// not fail.
QByteArray ReadResource(const QString& name) {
    QFile f(QStringLiteral(":/paperviewer/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TPaperSchemeHandler::TPaperSchemeHandler(std::string programDir,
                                         std::function<std::string(const std::string&)> packEntry,
                                         QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), FProgramDir(std::move(programDir)),
      FPackEntry(std::move(packEntry)) {
    InitPaperViewerResources();
}

// Each loader calls invokeMethod on this object, so all must end before the base class is
// destroyed. A std::thread destroyed while still joinable would also end the program.
TPaperSchemeHandler::~TPaperSchemeHandler() {
    // Loading is bounded in size, so waiting for a loader here is short; its answer, posted
    // to this object, goes with it.
    for (std::thread& loader : FLoaders)
        loader.join();
}

QUrl TPaperSchemeHandler::Register(const std::string& fileName) {
    // A key nobody can guess: pages cannot reach a paper they were not shown.
    const std::string key = "p" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
    // The new entry starts with Loading true, so requests that come before the file is read are
    // held back.
    TOpened& paper = FPapers[key];
    paper.FileName = fileName;
    // key and fileName are captured by value, since the thread can run on after this call has
    // returned.
    FLoaders.emplace_back([this, key, fileName] {
        std::unique_ptr<TPaperDocument> doc;
        std::string error;
        bool tooLarge = false;
        // An exception that left the thread function would end the program, so failures are turned
        // into text here. The too-large case is caught first, as the general branch would lose the
        // difference.
        try {
            doc = LoadPaperDocument(fileName);
        } catch (const EContainerTooLarge& e) {
            error = e.what();
            tooLarge = true;
        } catch (const std::exception& e) {
            error = e.what();
        }
        // A unique_ptr cannot be copied, but the queued lambda may have to be, so the document
        // travels in a heap holder. The lambda takes ownership of the holder as its first step.
        auto* loaded = new std::unique_ptr<TPaperDocument>(std::move(doc));
        QMetaObject::invokeMethod(
            this,
            [this, key, loaded, error, tooLarge] {
                std::unique_ptr<std::unique_ptr<TPaperDocument>> owner(loaded);
                Loaded(key, std::move(*owner), error, tooLarge);
            },
            Qt::QueuedConnection);
    });
    return QUrl(QStringLiteral("%1://%2/view.htm")
                    .arg(QLatin1String(kPaperScheme), QString::fromStdString(key)));
}

void TPaperSchemeHandler::Loaded(const std::string& key, std::unique_ptr<TPaperDocument> doc,
                                 std::string error, bool tooLarge) {
    const auto found = FPapers.find(key);
    if (found == FPapers.end()) return;
    TOpened& paper = found->second;
    // Must be cleared before the waiting jobs are started again, or requestStarted would put them
    // back in the queue.
    paper.Loading = false;
    paper.Doc = std::move(doc);
    if (paper.Doc) {
        // A paper without a password is open from the start.
        paper.Unlocked = paper.Doc->Container.FileHead().Password.empty();
    } else {
        WriteLog("PaperViewer", paper.FileName + ": " + error);
        paper.Error = error;
        paper.TooLarge = tooLarge;
    }
    // The list is moved out first, so the loop does not walk a vector that requestStarted could
    // add to. A job destroyed in the meantime shows up as a null pointer and is skipped.
    const auto waiting = std::move(paper.Waiting);
    for (const QPointer<QWebEngineUrlRequestJob>& job : waiting)
        if (job) requestStarted(job);
}

void TPaperSchemeHandler::Reply(QWebEngineUrlRequestJob* job, const QByteArray& type,
                                const QByteArray& bytes) {
    // The job reads the buffer after this method has returned; as a child of the job the buffer
    // lives exactly long enough.
    auto* buffer = new QBuffer(job);
    buffer->setData(bytes);
    job->reply(type, buffer);
}

QByteArray TPaperSchemeHandler::PaperScript(TOpened& paper, const QString& password) {
    // Requests for paper.js wait until loading is over, so a null document here means that the
    // file could not be read.
    if (!paper.Doc) {
        // The + binds tighter than ?:, so the error detail is added to the damaged message only;
        // the too-large message stands alone.
        const std::string message =
            paper.TooLarge ? MsgOr("sPaperTooLarge", "此试卷太大或已损坏")
                           : MsgOr("sPaperDamaged", "无法打开试卷文件，文件已损坏或不完整：") +
                                 "\n" + paper.Error;
        return QByteArray::fromStdString(PaperErrorScript(paper.FileName, message));
    }
    bool wrong = false;
    // A null password means that the query had none, so the first request shows the paper as
    // locked without calling a password wrong. Once unlocked, the entry stays so, and later
    // requests need no password.
    if (!paper.Unlocked && !password.isNull()) {
        // The password is stored as plain text in the file: asking for it is a courtesy to
        // the author, not a lock.
        paper.Unlocked = password.toStdString() == paper.Doc->Container.FileHead().Password;
        wrong = !paper.Unlocked;
    }
    return QByteArray::fromStdString(
        PaperViewScript(*paper.Doc, paper.FileName, !paper.Unlocked, wrong));
}

void TPaperSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const auto found = FPapers.find(url.host().toStdString());
    // The program opens the view, and the view loads its own files; no other page may.
    const QUrl initiator = job->initiator();
    // The host is compared as well as the scheme, so the view of one paper cannot load the files
    // of another.
    const bool own = initiator.isEmpty() || (initiator.scheme() == QLatin1String(kPaperScheme) &&
                                             initiator.host() == url.host());
    // The lookup result is tested here, before found->second is used below.
    if (job->requestMethod() != "GET" || found == FPapers.end() || !own) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    TOpened& paper = found->second;
    const QString path = url.path(QUrl::FullyDecoded);
    // The viewer's own files are there at once; what comes from the paper waits for it.
    const bool fromPaper =
        path == QLatin1String("/paper.js") || path.startsWith(QLatin1String("/att/"));
    // A held job comes back through this method from Loaded, and all the checks above run again.
    if (fromPaper && paper.Loading) {
        paper.Waiting.push_back(job);
        return;
    }
    // The fixed names are tested before attachments, so an attachment called "view.js" can be
    // reached only as "/att/view.js".
    if (path == QLatin1String("/view.htm") || path == QLatin1String("/"))
        return Reply(job, "text/html", ReadResource(QStringLiteral("view.htm")));
    if (path == QLatin1String("/view.js"))
        return Reply(job, "text/javascript", ReadResource(QStringLiteral("view.js")));
    if (path == QLatin1String("/view.css"))
        return Reply(job, "text/css", ReadResource(QStringLiteral("view.css")));
    if (path == QLatin1String("/purify.js")) {
        QFile f(QString::fromStdString(FProgramDir + "Template/purify.min.js"));
        if (!f.open(QIODevice::ReadOnly)) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return Reply(job, "text/javascript", f.readAll());
    }
    if (path == QLatin1String("/engine.js")) {
        // Decoded on the first request and kept. After a failure FEngine is still empty, so the
        // next request tries again, and this one gets an empty script.
        if (FEngine.empty() && FPackEntry) {
            try {
                FEngine = FPackEntry("LaTeXEngine.dat");
            } catch (const std::exception& e) {
                // Formulas then stay as written; the paper still shows.
                WriteLog("PaperViewer", e.what());
            }
        }
        return Reply(job, "text/javascript", QByteArray::fromStdString(FEngine));
    }
    if (path == QLatin1String("/paper.js")) {
        const QUrlQuery query(url);
        const QString password =
            query.hasQueryItem(QStringLiteral("password"))
                ? query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded)
                : QString();
        return Reply(job, "text/javascript", PaperScript(paper, password));
    }
    // While the paper is locked, attachment requests end as not found. "/att/" has 5 characters,
    // so "/att/pic1.png" looks up "pic1.png" exactly; "/Pic1.PNG" loses only the slash and still
    // finds "pic1.png".
    if (paper.Doc && paper.Unlocked) {
        // The attachment list links "att/<name>"; the paper's text names its pictures and
        // sounds by the attachment's own name, relative to the view, as its author saw them
        // beside the text (letter case aside).
        const TPaperAttachment* a =
            path.startsWith(QLatin1String("/att/"))
                ? FindAttachment(*paper.Doc, path.mid(5).toStdString())
                : FindAttachmentIgnoringCase(*paper.Doc, path.mid(1).toStdString());
        std::string bytes;
        if (a && paper.Doc->Container.SaveToStream(a->Index, bytes))
            return Reply(job, QByteArray::fromStdString(a->ContentType),
                         QByteArray::fromStdString(bytes));
    }
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
}

TPaperSchemeHandler* PaperSchemeFor(QWebEngineProfile* profile, const std::string& programDir,
                                    std::function<std::string(const std::string&)> packEntry) {
    // The cast gives null when no handler, or one of another type, is installed. When ours is
    // there, the programDir and packEntry of this call are not used.
    if (auto* installed = qobject_cast<TPaperSchemeHandler*>(
            const_cast<QWebEngineUrlSchemeHandler*>(profile->urlSchemeHandler(kPaperScheme))))
        return installed;
    // The profile is the parent, so the handler is deleted with it.
    auto* handler = new TPaperSchemeHandler(programDir, std::move(packEntry), profile);
    profile->installUrlSchemeHandler(kPaperScheme, handler);
    return handler;
}

} // namespace ovx
