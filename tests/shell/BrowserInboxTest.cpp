// The running browser's socket for later starts: only a proper request opens anything, a
// request waits while the window is being made, and the socket's folder is private.
#include "shell/wiring/BrowserInbox.h"
#include "common/QtWait.h"
#include "common/TempDir.h"
#include "shell/wiring/SingleBrowser.h"

#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ovx {
namespace {

// What the browser answered to the bytes sent (empty when it closed without a word).
std::string Send(const std::string& path, const std::string& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return "no connection";
    }
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string reply;
    pollfd p{fd, POLLIN, 0};
    char buffer[64];
    while (::poll(&p, 1, 8000) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, size_t(n));
    }
    ::close(fd);
    return reply;
}

TEST(BrowserInbox, OnlyAProperRequestOpensAndItWaitsForTheWindow) {
    test::TTempDir dir;
    const std::string path = dir / "inbox";
    TBrowserInbox inbox(path);
    ASSERT_TRUE(inbox.Listening());
    struct stat st = {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the socket is this user's alone";

    std::vector<std::vector<std::string>> opened;
    bool closing = false;
    auto handler = [&](const std::vector<std::string>& arguments) {
        if (closing) return false;
        opened.push_back(arguments);
        return true;
    };
    // Made before the window: the request waits for it.
    auto early = std::async(std::launch::async,
                            [&] { return Send(path, "ORBIVEX-OPEN 1\nhttps://a.org/\n\n"); });
    test::Pump(500);
    EXPECT_TRUE(opened.empty());
    inbox.SetHandler(handler);
    ASSERT_TRUE(test::ProcessUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(early.get(), "OK\n");

    const struct {
        const char* Name;
        std::string Bytes, Reply;
        size_t Opened;
    } rows[] = {
        {"two arguments", "ORBIVEX-OPEN 1\nhttps://b.org/\n/home/u/exam.sep\n\n", "OK\n", 2},
        {"another greeting", "GET / HTTP/1.0\n\n", "", 2},
        {"no end", "ORBIVEX-OPEN 1\nhttps://c.org/", "", 2},
        {"too long", "ORBIVEX-OPEN 1\n" + std::string(2 << 20, 'x'), "", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        auto reply = std::async(std::launch::async, [&] { return Send(path, row.Bytes); });
        while (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            test::Pump(20);
        EXPECT_EQ(reply.get(), row.Reply);
        EXPECT_EQ(opened.size(), row.Opened);
    }
    EXPECT_EQ(opened[1], (std::vector<std::string>{"https://b.org/", "/home/u/exam.sep"}));

    // A closing window takes nothing: the other start tries again and finds it gone.
    closing = true;
    auto late = std::async(std::launch::async,
                           [&] { return Send(path, "ORBIVEX-OPEN 1\nhttps://d.org/\n\n"); });
    while (late.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        test::Pump(20);
    EXPECT_EQ(late.get(), "");
}

TEST(SingleBrowser, SocketFolderAndArguments) {
    test::TTempDir dir;
    const std::string open = dir / "open";
    ::mkdir(open.c_str(), 0755);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // A runtime folder others may enter is not used; the socket goes to a private one.
    qputenv("XDG_RUNTIME_DIR", open.c_str());
    const std::string path = BrowserSocketPath(dir / "config");
    EXPECT_EQ(path.rfind(open, 0), std::string::npos) << path;
    qputenv("XDG_RUNTIME_DIR", dir.Path().c_str());
    ::chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(BrowserSocketPath(dir / "config").rfind(dir.Path() + "/Orbivex-", 0), 0u);
    // One configuration folder, one socket; another folder, another browser.
    EXPECT_EQ(BrowserSocketPath(dir / "config"), BrowserSocketPath(dir / "config/"));
    EXPECT_NE(BrowserSocketPath(dir / "config"), BrowserSocketPath(dir / "other"));
    qputenv("XDG_RUNTIME_DIR", saved);

    dir.Write("papers/exam.sep", "x");
    EXPECT_EQ(HandOverArguments({"exam.sep", "https://x.org/a\nb", "missing.sep", "./exam.sep"},
                                dir / "papers"),
              (std::vector<std::string>{dir / "papers/exam.sep", "https://x.org/ab", "missing.sep",
                                        dir / "papers/exam.sep"}));
}

} // namespace
} // namespace ovx
