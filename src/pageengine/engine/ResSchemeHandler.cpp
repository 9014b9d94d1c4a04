/*
 * Serves single entries out of the editor library's container file. A request passes in turn the
 * method check, the initiator check and the path check, which yields an entry name; only then is
 * the library looked up and the entry's bytes sent from memory. The loaded library is kept between
 * requests and dropped once the file's size or modification time differs. Refusals end as denied,
 * while a missing library or entry ends as not found.
 */
#include "pageengine/engine/ResSchemeHandler.h"

#include "containers/Un_CopyFiles.h"
#include "platform/Trace.h"

#include <QBuffer>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <strings.h>
#include <sys/stat.h>

namespace ovx {
namespace {

// Sizes are compared first because string_views need not end in a null, and strncasecmp is told to
// read a.size() characters of both.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Content types of the kinds of files the editor pages are made of; anything else is
// looked up by its extension.
QByteArray MimeTypeOf(const std::string& entry) {
    const QString name = QString::fromStdString(entry).toLower();
    if (name.endsWith(QLatin1String(".htm")) || name.endsWith(QLatin1String(".html")))
        return "text/html";
    if (name.endsWith(QLatin1String(".js")) || name.endsWith(QLatin1String(".mjs")))
        return "text/javascript";
    if (name.endsWith(QLatin1String(".css"))) return "text/css";
    if (name.endsWith(QLatin1String(".woff2"))) return "font/woff2";
    if (name.endsWith(QLatin1String(".json"))) return "application/json";
    if (name.endsWith(QLatin1String(".svg"))) return "image/svg+xml";
    // MatchExtension decides by the name alone, since an entry is not a file on disk.
    return QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name().toUtf8();
}

} // namespace

// With programDir "/opt/app/", the path "/opt/app/glyphon.DLL/ui/a.htm" gives "ui/a.htm". The
// folder part must match in case; only the library name may differ.
std::optional<std::string> EditorLibraryEntry(std::string_view programDir,
                                              std::string_view urlPath) {
    if (programDir.empty() || urlPath.substr(0, programDir.size()) != programDir)
        return std::nullopt;
    std::string_view rest = urlPath.substr(programDir.size());
    const std::string_view library = kEditorLibraryName;
    // The size test comes first: it rejects an empty entry ("Glyphon.dll/" is 12 characters, 11 +
    // 1) and keeps the index that follows inside the view.
    if (rest.size() <= library.size() + 1 || rest[library.size()] != '/' ||
        !EqualsNoCase(rest.substr(0, library.size()), library))
        return std::nullopt;
    const std::string_view entry = rest.substr(library.size() + 1);
    size_t start = 0;
    // The <= lets a trailing slash be seen: for "a/" start reaches 2, equal to the size, and the
    // empty last segment is rejected.
    while (start <= entry.size()) {
        size_t end = entry.find('/', start);
        if (end == std::string_view::npos) end = entry.size();
        const std::string_view segment = entry.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == ".." ||
            segment.find('\\') != std::string_view::npos)
            return std::nullopt;
        start = end + 1;
    }
    return std::string(entry);
}

bool MayLoadEditorLibrary(const QUrl& initiator, const TMakerOriginCheck& isMakerOrigin) {
    if (initiator.isEmpty()) return true; // the program navigates its editor windows itself
    const QString scheme = initiator.scheme();
    if (scheme == QLatin1String("res")) return true;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    // An unset check is false as a bool, so web pages are refused until one is supplied.
    return isMakerOrigin && isMakerOrigin(initiator);
}

TResSchemeHandler::TResSchemeHandler(std::string programDir,
                                     std::shared_ptr<TMakerOriginCheck> isMakerOrigin,
                                     QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), FProgramDir(std::move(programDir)),
      FIsMakerOrigin(std::move(isMakerOrigin)) {}

TResSchemeHandler::~TResSchemeHandler() = default;

// The pointer belongs to FLibrary and holds only until a later call reloads or drops the library.
const TCopy2Files* TResSchemeHandler::Library() {
    const std::string file = FProgramDir + kEditorLibraryName;
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) {
        FLibrary.reset();
        return nullptr;
    }
    if (FLibrary && st.st_size == FLibrarySize && st.st_mtim.tv_sec == FLibraryTime.tv_sec &&
        st.st_mtim.tv_nsec == FLibraryTime.tv_nsec)
        return FLibrary.get();
    FLibrary.reset();
    try {
        auto library = std::make_unique<TCopy2Files>();
        library->LoadFromFile(file);
        FLibrary = std::move(library);
        // Size and time are recorded only after a successful load, so a failed one is tried again
        // at the next request. They come from the stat made before reading.
        FLibraryTime = st.st_mtim;
        FLibrarySize = st.st_size;
    } catch (const std::exception&) {
        // A damaged library serves nothing, like a missing one.
    }
    return FLibrary.get();
}

void TResSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    static const TMakerOriginCheck kNone;
    if (!MayLoadEditorLibrary(job->initiator(), FIsMakerOrigin ? *FIsMakerOrigin : kNone)) {
        WriteLog("res", "refused for " + job->initiator().toString().toStdString());
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // Decoding comes before the segment checks, so a "%2e%2e" is judged as "..".
    const auto entry =
        EditorLibraryEntry(FProgramDir, job->requestUrl().path(QUrl::FullyDecoded).toStdString());
    if (!entry) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const TCopy2Files* library = Library();
    const int index = library ? library->GetFileNo(*entry) : -1;
    std::string bytes;
    // A null library gives index -1, so the first test also keeps the call behind it from a null
    // pointer.
    if (index < 0 || !library->SaveToStream(index, bytes)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray::fromStdString(bytes));
    job->reply(MimeTypeOf(*entry), buffer);
}

} // namespace ovx
