/*
 * Serves fixed replies from a table of pages, one request per connection. Each socket's bytes are
 * collected until the headers are complete; then the path without its query is counted and looked
 * up, and the answer is sent at once or from a timer. Everything runs on the event loop of the
 * thread that owns the server, so a test must keep that loop running, as WaitFor() does, or no
 * request is answered.
 */
#pragma once
// A small HTTP/1.0 server on 127.0.0.1 for page tests: serves registered paths, 404 otherwise.
#include "common/QtWait.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <string>

namespace ovx::test {

class TLocalHttpServer : public QObject {
public:
    TLocalHttpServer() {
        FServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = FServer.nextPendingConnection()) {
                // Ownership moves from FServer to this object; a socket normally ends earlier,
                // through deleteLater after its disconnect.
                s->setParent(this);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { Serve(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    void Add(const QByteArray& path, const QByteArray& body,
             const QByteArray& type = "text/html; charset=utf-8") {
        // Adding a path again replaces its page, and the hit count stays.
        FPages[path] = {type, body, false};
    }
    // Served with an hour of freshness, so the engine keeps it in its disk cache.
    void AddCacheable(const QByteArray& path, const QByteArray& body) {
        FPages[path] = {"text/html; charset=utf-8", body, true};
    }
    // Answered only after delayMs, as a slow server would.
    void AddSlow(const QByteArray& path, const QByteArray& body, int delayMs,
                 const QByteArray& type = "application/octet-stream") {
        FPages[path] = {type, body, false, delayMs};
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(FServer.serverPort()) + path;
    }
    int Port() const { return FServer.serverPort(); }
    // Counts requests for unknown paths too, and gives 0 for a path never asked for.
    int Hits(const QByteArray& path) const { return FHits.value(path); }

private:
    // The Add methods fill this by position, so the order of the fields matters.
    struct TPage {
        QByteArray Type, Body;
        bool Cacheable = false;
        int DelayMs = 0;
    };
    void Serve(QTcpSocket* s) {
        QByteArray& buffer = FBuffers[s];
        buffer += s->readAll();
        // Waits for the end of the headers, since one read may bring only part of them.
        if (!buffer.contains("\r\n\r\n")) return;
        const QList<QByteArray> first = buffer.left(buffer.indexOf("\r\n")).split(' ');
        QByteArray path = first.size() > 1 ? first[1] : "/";
        // "/after.html?m=1" is looked up and counted as "/after.html".
        if (path.contains('?')) path = path.left(path.indexOf('?'));
        FBuffers.remove(s);
        FHits[path] += 1;
        QByteArray reply;
        int delayMs = 0;
        if (FPages.contains(path)) {
            const TPage& p = FPages[path];
            delayMs = p.DelayMs;
            reply =
                "HTTP/1.0 200 OK\r\nContent-Type: " + p.Type +
                (p.Cacheable ? "\r\nCache-Control: max-age=3600" : "\r\nCache-Control: no-store") +
                "\r\nContent-Length: " + QByteArray::number(p.Body.size()) +
                "\r\nConnection: close\r\n\r\n" + p.Body;
        } else {
            reply = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        // The reply is captured by copy because the lambda may run long after this method has
        // returned.
        auto answer = [s, reply] {
            s->write(reply);
            s->disconnectFromHost();
        };
        // The socket is the timer's context, so a client that leaves during the delay cancels the
        // answer and the pointer is not used after deletion.
        if (delayMs > 0)
            QTimer::singleShot(delayMs, s, answer);
        else
            answer();
    }

    QTcpServer FServer;
    QHash<QByteArray, TPage> FPages;
    QHash<QByteArray, int> FHits;
    QHash<QTcpSocket*, QByteArray> FBuffers;
};

// Page loads get longer than other waits on the main loop.
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 15000) {
    return ProcessUntil(cond, timeoutMs);
}

} // namespace ovx::test
