/*
 * Answers requests for disk paths and fails those of the command scheme. A disk request first
 * passes a check of its method and initiator, then its path is cleaned and looked up. A folder
 * becomes an HTML listing whose links come back through the same handler; a file is sent from an
 * open QFile. Any other path ends as not found.
 */
#include "pageengine/engine/LocalSchemeHandler.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>

namespace ovx {
namespace {

QByteArray FolderListing(const QString& path) {
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") +
                   path.toHtmlEscaped() + QStringLiteral("</title></head><body><h1>") +
                   path.toHtmlEscaped() + QStringLiteral("</h1><ul>");
    const QDir dir(path);
    // NoDot drops "." but keeps "..", which serves as the way up: in /home/a it links to
    // /home/a/../, and cleanPath in requestStarted turns that into /home.
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDot, QDir::DirsFirst | QDir::Name)) {
        QString name = entry.fileName() + (entry.isDir() ? QStringLiteral("/") : QString());
        QUrl link;
        link.setScheme(QStringLiteral("local"));
        link.setPath(entry.absoluteFilePath() + (entry.isDir() ? QStringLiteral("/") : QString()));
        // Two escapes for two layers: percent-encoding for the address, HTML escaping for the
        // attribute around it.
        html += QStringLiteral("<li><a href=\"") +
                link.toString(QUrl::FullyEncoded).toHtmlEscaped() + QStringLiteral("\">") +
                name.toHtmlEscaped() + QStringLiteral("</a></li>");
    }
    html += QStringLiteral("</ul></body></html>");
    return html.toUtf8();
}

} // namespace

void TLocalSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    // Only what the user opens, and the links of its listings: a page opened from the disk is
    // local content too, and would otherwise read any file through this scheme.
    const QUrl initiator = job->initiator();
    const bool byUser = initiator.isEmpty() || initiator.scheme() == QLatin1String("local");
    if (job->requestMethod() != "GET" || !byUser) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString path = QDir::cleanPath(job->requestUrl().path());
    const QFileInfo info(path);
    if (info.isDir()) {
        // The job is the parent, so the buffer outlives this function while the reply is read and
        // goes away with the job.
        auto* buffer = new QBuffer(job);
        buffer->setData(FolderListing(path));
        job->reply("text/html", buffer);
        return;
    }
    auto* file = new QFile(path, job);
    if (!info.isFile() || !file->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply(QMimeDatabase().mimeTypeForFile(info).name().toUtf8(), file);
}

void TCommandSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    job->fail(QWebEngineUrlRequestJob::RequestAborted);
}

} // namespace ovx
