// One browser per user: a second start hands its addresses and papers to the running browser,
// which opens them in new tabs, and ends without touching the first one's session.
#include "ProgramFixture.h"
#include "containers/Un_DocFiles.h"
#include "containers/Un_PaperText.h"

#include <csignal>

namespace ovx {
namespace {

using test::ProcessUntil;

class OneBrowserTest : public test::ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        Server.Add("/first.html", "<html><head><title>First</title></head><body>1</body></html>");
        Server.Add("/second.html", "<html><head><title>Second</title></head><body>2</body></html>");
        Server.Add("/third.html", "<html><body>3</body></html>");
    }
    // A paper with one line of text, in a folder of its own.
    std::string MakePaper(const std::string& name) {
        std::filesystem::create_directories(Papers);
        TDoc2Files paper;
        paper.CopyFromStream("Body.txt", "", EncodeTextLines(PaperTextFromPage("<p>Q1</p>")), 0);
        paper.CopyFromStream("Rule.txt", "", "4321\r\n", 0);
        paper.WriteToFile(Papers + "/" + name, 1, 4321, 1, false, "", "Rule.txt");
        return Papers + "/" + name;
    }
    bool SessionHas(const std::string& line) const {
        return Session().find(line) != std::string::npos;
    }
    const std::string Papers = Temp / "papers";
};

TEST_F(OneBrowserTest, ASecondStartOpensItsAddressAndPaperInTheRunningBrowser) {
    QProcess& first = Start({QString::fromStdString(Server.Url("/first.html"))});
    ASSERT_TRUE(ProcessUntil([&] { return SessionHas(Server.Url("/first.html")); }, 60000))
        << "the first browser runs and records its page";
    MakePaper("exam.sep");

    // From the file manager: the paper's name relative to the folder it was started in.
    QProcess& second =
        Start({QString::fromStdString(Server.Url("/second.html")), "exam.sep"}, Papers);
    ASSERT_TRUE(Ended(second, 30000)) << "the second start ends; it opens no window of its own";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    ASSERT_TRUE(ProcessUntil(
        [&] { return SessionHas(Server.Url("/second.html")) && SessionHas("ovx-paper:"); }, 30000))
        << Session();
    EXPECT_GT(Server.Hits("/second.html"), 0);
    // Both new tabs came in addition to the first one's page, the paper on the fast engine.
    const std::string running = Session();
    EXPECT_TRUE(running.starts_with("running\n")) << running;
    EXPECT_NE(running.find(Server.Url("/first.html")), std::string::npos);
    EXPECT_NE(running.find("Webkit\tovx-paper:"), std::string::npos) << running;
    EXPECT_EQ(Trace(second).find("没有正常关闭"), std::string::npos);

    first.terminate();
    ASSERT_TRUE(Ended(first, 20000));
    const std::string closed = Session();
    EXPECT_TRUE(closed.starts_with("closed\n")) << closed;
    for (const std::string& page : {Server.Url("/first.html"), Server.Url("/second.html")})
        EXPECT_NE(closed.find(page), std::string::npos) << closed;
}

TEST_F(OneBrowserTest, ABrowserThatDoesNotAnswerIsNamedAndAClosedOneIsReplaced) {
    // In the language the user chose.
    std::string look = Read(App + "/Config.XML");
    look.replace(look.find("中文"), std::string("中文").size(), "English");
    std::ofstream(App + "/Config.XML", std::ios::binary) << look;
    QProcess& first = Start({QString::fromStdString(Server.Url("/first.html"))});
    ASSERT_TRUE(ProcessUntil([&] { return SessionHas(Server.Url("/first.html")); }, 60000));
    const std::string before = Session();

    // Hung: stopped, it still holds its place but takes nothing.
    ::kill(pid_t(first.processId()), SIGSTOP);
    QProcess& waiting = Start({QString::fromStdString(Server.Url("/second.html"))});
    EXPECT_TRUE(ProcessUntil(
        [&] {
            return Trace(waiting).find("The browser is already running but does not answer") !=
                   std::string::npos;
        },
        40000))
        << Trace(waiting);
    // It says so in a box and waits for the user; the test is that user.
    waiting.terminate();
    EXPECT_TRUE(Ended(waiting, 10000));
    EXPECT_EQ(Session(), before) << "the waiting start wrote nothing of the first one's";
    EXPECT_EQ(Server.Hits("/second.html"), 0);

    // Going again, then closed: the next start is the browser itself.
    ::kill(pid_t(first.processId()), SIGCONT);
    first.terminate();
    ASSERT_TRUE(Ended(first, 20000));
    QProcess& next = Start({QString::fromStdString(Server.Url("/third.html"))});
    EXPECT_TRUE(ProcessUntil([&] { return SessionHas(Server.Url("/third.html")); }, 60000));
    EXPECT_EQ(next.state(), QProcess::Running);
    next.terminate();
    EXPECT_TRUE(Ended(next, 20000));
}

} // namespace
} // namespace ovx
