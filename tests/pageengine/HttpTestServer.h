/*
 * Answers one request per connection: bytes are gathered until the blank line that ends the
 * headers, then parsed into a request, counted, and passed to the handler registered for that
 * path. The handler runs synchronously on the event loop and its reply is written back with an
 * exact Content-Length. A fixed body is written in one go, while a generated one is pumped out by
 * timers, so the loop has to keep running until it is through. The connection is closed after the
 * reply.
 */
#pragma once
// An HTTP/1.0 server on 127.0.0.1 whose answers are made by a handler per path: status,
// headers, bodies of any size (generated, optionally dripped out slowly) — for pages that
// ask for a password and for downloads.
#include "common/QtWait.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

namespace ovx::test {

struct THttpRequest {
    // For "GET /a?x=1 HTTP/1.0" these are "GET", "/a" and "x=1"; the question mark belongs to
    // neither part.
    QByteArray Method, Path, Query;
    QHash<QByteArray, QByteArray> Headers; // names in lower case
};

struct THttpReply {
    int Status = 200;
    QByteArray Type = "text/html; charset=utf-8";
    // A list and not a hash, so the order is kept and one name can be sent several times.
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    // A generated body of this many bytes instead of Body (see PatternByte), sent in chunks
    // of ChunkBytes every ChunkDelayMs.
    qint64 PatternSize = -1;
    int ChunkBytes = 1 << 20;
    int ChunkDelayMs = 0;
};

// The byte at offset i of a generated body: cheap, and no two nearby blocks are alike.
inline char PatternByte(qint64 i) {
    // The value depends on the offset alone, so a test can check any range of a download without
    // knowing how it was chunked. For i = 3 the product is 7963307283, shifted right by 13 it is
    // 972083, and its low byte is 51, the character '3'.
    const quint64 x = quint64(i) * 2654435761u;
    return char((x >> 13) ^ (i >> 16));
}
inline QByteArray PatternBytes(qint64 offset, qint64 size) {
    QByteArray out(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        out[i] = PatternByte(offset + i);
    return out;
}

class THttpTestServer : public QObject {
public:
    using THandler = std::function<THttpReply(const THttpRequest&)>;

    THttpTestServer() {
        // Port 0 lets the system pick a free port; Url() reads the real one back.
        FServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&FServer, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is drained.
            while (QTcpSocket* s = FServer.nextPendingConnection()) {
                s->setParent(this);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    void Handle(const QByteArray& path, THandler handler) { FHandlers[path] = std::move(handler); }
    void Page(const QByteArray& path, const QByteArray& html) {
        Handle(path, [html](const THttpRequest&) {
            THttpReply r;
            r.Body = html;
            return r;
        });
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(FServer.serverPort()) + path;
    }
    int Hits(const QByteArray& path) const { return FHits.value(path); }
    const THttpRequest& LastRequest() const { return FLast; }

private:
    void Read(QTcpSocket* s) {
        // The first read creates an empty entry. A request may arrive in pieces, so the text is
        // kept per socket until the headers are complete.
        QByteArray& buffer = FBuffers[s];
        buffer += s->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        THttpRequest request;
        // Copied out before the entry is removed, because buffer refers into the hash. Splitting
        // at the line feed leaves a carriage return on each line, which the trimming below takes
        // off.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        FBuffers.remove(s);
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.Method = first.value(0);
        QByteArray target = first.value(1, "/");
        const int q = target.indexOf('?');
        request.Path = q < 0 ? target : target.left(q);
        request.Query = q < 0 ? QByteArray() : target.mid(q + 1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.Headers[lines[i].left(colon).trimmed().toLower()] =
                    lines[i].mid(colon + 1).trimmed();
        }
        // Counted and stored before the handler runs, so a handler that asks Hits() already sees
        // its own request. Paths that end in 404 count too.
        FHits[request.Path] += 1;
        FLast = request;
        THttpReply reply;
        if (auto it = FHandlers.find(request.Path); it != FHandlers.end())
            reply = it.value()(request);
        else
            reply.Status = 404;
        Send(s, reply);
    }

    void Send(QTcpSocket* s, const THttpReply& r) {
        // A PatternSize of 0 is a generated body that is empty; only a negative one selects Body.
        const qint64 size = r.PatternSize >= 0 ? r.PatternSize : r.Body.size();
        QByteArray head =
            "HTTP/1.0 " + QByteArray::number(r.Status) + (r.Status == 200 ? " OK" : " Status") +
            "\r\nContent-Type: " + r.Type +
            "\r\nCache-Control: no-store\r\nContent-Length: " + QByteArray::number(size) +
            "\r\nConnection: close\r\n";
        for (const auto& [name, value] : r.Headers)
            head += name + ": " + value + "\r\n";
        s->write(head + "\r\n");
        if (r.PatternSize < 0) {
            s->write(r.Body);
            // Qt closes the socket only after the pending bytes are written, so the body is not
            // cut off.
            s->disconnectFromHost();
            return;
        }
        // Generated bodies go out a chunk at a time, each once the socket has room.
        auto sent = std::make_shared<qint64>(0);
        auto pump = std::make_shared<std::function<void()>>();
        // The socket deletes itself after a disconnect, which can happen between two timer calls.
        QPointer<QTcpSocket> socket(s);
        *pump = [socket, sent, size, r, pump] {
            if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
            if (*sent >= size) {
                socket->disconnectFromHost();
                return;
            }
            // Bounds the memory held for a slow reader: with the default chunk of 1 MiB, nothing
            // is added while more than 4 MiB wait.
            if (socket->bytesToWrite() > 4 * r.ChunkBytes) {
                QTimer::singleShot(1, socket, *pump);
                return;
            }
            // The last chunk is cut to the rest: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
            const qint64 n = std::min<qint64>(r.ChunkBytes, size - *sent);
            socket->write(PatternBytes(*sent, n));
            *sent += n;
            // Even a delay of 0 returns to the event loop, so other work runs between chunks. With
            // the socket as context, the call is dropped once the socket is gone.
            QTimer::singleShot(r.ChunkDelayMs, socket, *pump);
        };
        (*pump)();
    }

    QTcpServer FServer;
    QHash<QByteArray, THandler> FHandlers;
    QHash<QByteArray, int> FHits;
    QHash<QTcpSocket*, QByteArray> FBuffers;
    THttpRequest FLast;
};

} // namespace ovx::test
