#pragma once
// The running browser's side of the single-browser socket: later starts of the browser hand
// their addresses and files over here. Only processes of this user are heard.
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

class QLocalServer;

namespace ovx {

class TfrmMain;

class TBrowserInbox : public QObject {
public:
    // Listens on socketPath (the caller holds its lock, so a file left there is stale).
    explicit TBrowserInbox(const std::string& socketPath, QObject* parent = nullptr);
    bool Listening() const;

    // Until a handler is set (the window is still being made) requests wait unanswered.
    // The handler returns false when it cannot take them (the window is closing); the other
    // start then tries again and finds this browser gone.
    void SetHandler(std::function<bool(const std::vector<std::string>&)> handler);

private:
    void Accept();
    void Read(QLocalSocket* socket);
    void ServeWaiting();

    QLocalServer* FServer = nullptr;
    std::function<bool(const std::vector<std::string>&)> FHandler;
    // A start that gave up meanwhile has closed its socket, and Qt deletes it.
    std::vector<std::pair<QPointer<QLocalSocket>, std::vector<std::string>>> FWaiting;
};

// Opens what another start handed over in new tabs, as the command line would have (papers in
// the paper viewer, addresses on the engine they belong to), and brings the window forward.
bool OpenHandedOver(TfrmMain& window, const std::vector<std::string>& arguments);

} // namespace ovx
