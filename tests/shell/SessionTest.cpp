// The previous run's pages at start: offered after a crash, always opened with the option,
// left alone after a clean close.
#include "MenuFixture.h"
#include "shell/toolbar/ChromeTabs.h"
#include "shell/wiring/SessionWiring.h"

namespace ovx {
namespace {

using test::WaitFor;

class SessionTest : public test::MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        Server.Add("/one.html", "<html><head><title>One</title></head><body>1</body></html>");
        Server.Add("/two.html", "<html><head><title>Two</title></head><body>2</body></html>");
    }
    std::string File() const { return Dir + "Session"; }
    // The engine has to match as well as the address, so a page reopened in the wrong engine does
    // not count. Compatibility pages are asked through IEBrowser(), the others through URL().
    bool HasPage(const std::string& url, TKernelType kernel) {
        for (int i = 0; i < Win->MyBrowser1->PageCount(); ++i) {
            TBrowserPage* p = Win->MyBrowser1->GetPageByIndex(i);
            const std::string at =
                p->KernelType() == ktIE ? p->IEBrowser()->LocationURL() : p->URL();
            if (p->KernelType() == kernel && at == url) return true;
        }
        return false;
    }
    // Writes the file that a session reads at its start: the state on the first line, then one
    // line per page with the engine's name, a tab and the address.
    void Previous(const char* state) {
        WriteFile("Session", std::string(state) + "\nIE\t" + Server.Url("/one.html") +
                                 "\nWebkit\t" + Server.Url("/two.html") + "\n");
    }
};

TEST_F(SessionTest, AfterACrashTheStartOffersThePreviousPages) {
    Previous("running");
    Make();
    auto* session = new TSessionWiring(*Win, File(), Answering());
    // The answer is queued before Start(), which asks its question while it runs; the checks on
    // Asked follow directly.
    Answers.push_back(true);
    session->Start(false);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0], QStringLiteral("浏览器上次没有正常关闭。要重新打开上次的网页吗？"));
    EXPECT_TRUE(WaitFor([&] {
        return HasPage(Server.Url("/one.html"), ktIE) && HasPage(Server.Url("/two.html"), ktWebKit);
    }));
    // The blank start page made way for them.
    EXPECT_TRUE(WaitFor([&] { return Pages() == 2 && Win->ChromeTabs1->Count() == 2; }))
        << Pages() << " pages";
    EXPECT_FALSE(HasPage("about:blank", ktIE));
    // This run is recorded at once, marked as running until it closes.
    session->Record();
    // A separate store reads the file back, so the check covers what was written to disk and not
    // what the session object holds in memory.
    TPreviousSession now = TSessionStore(File()).Previous();
    EXPECT_TRUE(now.EndedWithoutClosing);
    EXPECT_EQ(now.Pages.size(), 2u);
    session->Closed();
    EXPECT_FALSE(TSessionStore(File()).Previous().EndedWithoutClosing);
}

TEST_F(SessionTest, NoMeansNoAndACleanCloseAsksNothing) {
    Previous("running");
    Make();
    const int pages = Pages();
    auto* session = new TSessionWiring(*Win, File(), Answering());
    Answers.push_back(false);
    session->Start(false);
    EXPECT_EQ(Asked.size(), 1u);
    // Nothing can be waited for when no page should open, so events run for a while to let a
    // wrongly opened page show up in the count.
    test::Pump(300);
    EXPECT_EQ(Pages(), pages);

    // The second half reuses the same window with a rewritten file. Asked is cleared so that the
    // earlier question does not count, and no answer is queued because none should be needed.
    Previous("closed");
    Asked.clear();
    auto* next = new TSessionWiring(*Win, File(), Answering());
    next->Start(false);
    EXPECT_TRUE(Asked.empty());
    EXPECT_EQ(Pages(), pages);
}

TEST_F(SessionTest, TheOptionReopensWithoutAsking) {
    // After a clean close Start(false) opens nothing, as the test above shows, so the pages that
    // appear here come from the option alone.
    Previous("closed");
    Make();
    auto* session = new TSessionWiring(*Win, File(), Answering());
    session->Start(true);
    EXPECT_TRUE(Asked.empty());
    EXPECT_TRUE(WaitFor([&] {
        return HasPage(Server.Url("/one.html"), ktIE) && HasPage(Server.Url("/two.html"), ktWebKit);
    }));
}

} // namespace
} // namespace ovx
