/*
 * Receives what later starts of the browser send over a local socket and answers once a handler is
 * set. Accept drops connections of other users, Read turns a complete request into a list of
 * arguments and queues it with its socket, and ServeWaiting hands the queue to the handler,
 * replies and disconnects. Read and SetHandler both end in ServeWaiting, so a request may come
 * before or after the handler. OpenHandedOver does the opening in the window.
 */
#include "shell/wiring/BrowserInbox.h"

#include "platform/Trace.h"
#include "shell/toolbar/AddressBar.h"
#include "shell/windows/frmMain.h"
#include "shell/wiring/SingleBrowser.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <algorithm>
#include <sys/socket.h>
#include <unistd.h>

namespace ovx {
namespace {

// A request is a few addresses; more than this is not one of ours.
constexpr qint64 kMaxRequest = 1 << 20;
constexpr int kRequestTimeoutMs = 5000;

// The kernel reports the peer's user id, so nothing the other side sends can change it. A failed
// query counts as a stranger.
bool FromThisUser(QLocalSocket* socket) {
    ucred peer = {};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) ==
               0 &&
           peer.uid == ::getuid();
}

} // namespace

TBrowserInbox::TBrowserInbox(const std::string& socketPath, QObject* parent)
    : QObject(parent), FServer(new QLocalServer(this)) {
    const QString path = QString::fromStdString(socketPath);
    // listen() fails while a file of that name exists, so a leftover one has to go first.
    QLocalServer::removeServer(path);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(path))
        WriteLog("Single browser", "cannot listen: " + FServer->errorString().toStdString());
    connect(FServer, &QLocalServer::newConnection, this, [this] { Accept(); });
}

bool TBrowserInbox::Listening() const {
    return FServer->isListening();
}

void TBrowserInbox::SetHandler(std::function<bool(const std::vector<std::string>&)> handler) {
    FHandler = std::move(handler);
    ServeWaiting();
}

void TBrowserInbox::Accept() {
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!FromThisUser(socket)) {
            socket->abort();
            continue;
        }
        // A start that connects and then says nothing does not keep the socket forever.
        QTimer::singleShot(kRequestTimeoutMs, socket, [this, socket] {
            // A complete request may wait for the handler longer than the timeout, so sockets in
            // the queue are spared. With the socket as its context, the timer dies with it.
            if (std::none_of(FWaiting.begin(), FWaiting.end(),
                             [socket](const auto& w) { return w.first == socket; }))
                socket->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        // Bytes that came before the connect above may raise no further readyRead, so they are
        // looked for once by hand.
        Read(socket);
    }
}

void TBrowserInbox::Read(QLocalSocket* socket) {
    if (socket->bytesAvailable() > kMaxRequest) {
        socket->abort();
        return;
    }
    // The request ends with an empty line.
    const QByteArray data = socket->peek(socket->bytesAvailable());
    // The data was only peeked at: an incomplete request stays in the buffer and is searched again
    // from its start when more arrives.
    const qsizetype end = data.indexOf("\n\n");
    if (end < 0) return;
    socket->read(end + 2);
    const QList<QByteArray> lines = data.left(end).split('\n');
    if (lines.isEmpty() || lines.front() != TSingleBrowser::kGreeting) {
        socket->abort();
        return;
    }
    std::vector<std::string> arguments;
    for (qsizetype i = 1; i < lines.size(); ++i)
        arguments.push_back(lines[i].toStdString());
    FWaiting.emplace_back(socket, std::move(arguments));
    ServeWaiting();
}

void TBrowserInbox::ServeWaiting() {
    if (!FHandler) return;
    // Taken out first, so a request queued during a handler call goes into a fresh list and not
    // into the one being walked.
    auto waiting = std::move(FWaiting);
    FWaiting.clear();
    for (auto& [socket, arguments] : waiting) {
        if (!socket || socket->state() != QLocalSocket::ConnectedState) continue;
        if (FHandler(arguments)) {
            socket->write(TSingleBrowser::kAnswer);
            socket->write("\n");
            socket->flush();
        }
        // Pending bytes are still written before the socket closes. After a refusal it closes
        // without an answer.
        socket->disconnectFromServer();
    }
}

bool OpenHandedOver(TfrmMain& window, const std::vector<std::string>& arguments) {
    if (window.Closing()) return false;
    WriteLog("Single browser",
             "opening " + std::to_string(arguments.size()) + " documents from another start");
    bool opened = false;
    for (const std::string& arg : arguments) {
        if (window.OpenPaperFile(arg)) {
            opened = true;
            continue;
        }
        // As on the command line: empty arguments and those starting with '.' are skipped.
        if (arg.empty() || arg.front() == '.') continue;
        window.cbURL->SetText(arg);
        window.OpenHost(window.EngineMemory().EngineChoice(arg), arg);
        opened = true;
    }
    // A start without arguments asks for the window only.
    if (!opened) WriteLog("Single browser", "bringing the window forward");
    // show() alone leaves a minimized window minimized.
    if (window.isMinimized()) window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
    return true;
}

} // namespace ovx
