// A page whose renderer process is killed: the notice in its tab, reloading it by key and by
// button, no reload of its own, and the other tabs going on.
#include "pageengine/PageTestEnv.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "pageengine/pages/PageCrashNotice.h"

#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace ovx {
namespace {

using test::WaitFor;

class CrashTest : public ::testing::TestWithParam<TKernelType> {
protected:
    void SetUp() override {
        Server.Add("/page.html", "<html><body>alive</body></html>");
        Browser = std::make_unique<TDcefBrowser>(*test::GProfiles, "/tmp/ovx-app/");
        Browser->resize(800, 600);
        Browser->show();
        Browser->OnPageStateChange = [this](int, TBrowserDataChangeKind kind,
                                            const std::string& value, bool) {
            if (kind == BrowserDataChange_StatusMessage) LastStatus = value;
        };
    }
    void TearDown() override { Browser.reset(); }

    TBrowserPage* Open(const std::string& url) {
        const int id = Browser->AddPage(GetParam(), url, true, true, "100%");
        TBrowserPage* page = Browser->GetPageByID(id);
        EXPECT_TRUE(WaitFor([&] { return Text(page) == "alive"; })) << url;
        return page;
    }
    static std::string Text(TBrowserPage* page) {
        std::string text = "?";
        bool done = false;
        page->WebPage()->runJavaScript(QStringLiteral("document.body ? document.body.innerText "
                                                      ": ''"),
                                       QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
                                           text = v.toString().toStdString();
                                           done = true;
                                       });
        WaitFor([&] { return done; }, 3000);
        return text;
    }
    // Kills the page's renderer as a crash or an out-of-memory killer would.
    void KillRenderer(TBrowserPage* page) {
        const qint64 pid = page->WebPage()->renderProcessPid();
        ASSERT_GT(pid, 0);
        auto c = QObject::connect(page->WebPage(), &QWebEnginePage::renderProcessTerminated,
                                  [this](QWebEnginePage::RenderProcessTerminationStatus s,
                                         int code) { Ended = PageCrashReason(s, code); });
        ::kill(pid_t(pid), SIGKILL);
        EXPECT_TRUE(WaitFor([&] { return page->Crashed(); }));
        QObject::disconnect(c);
    }

    test::TLocalHttpServer Server;
    std::unique_ptr<TDcefBrowser> Browser;
    std::string LastStatus;
    QString Ended; // the reason for the last renderer that ended
};

TEST_P(CrashTest, KilledPageShowsNoticeAndComesBackWithF5AndTheButton) {
    // Another site in another tab: its own renderer process, which must live on.
    TBrowserPage* other = Open("http://localhost:" + std::to_string(Server.Port()) + "/page.html");
    TBrowserPage* page = Open(Server.Url("/page.html"));
    ASSERT_NE(page->WebPage()->renderProcessPid(), other->WebPage()->renderProcessPid());

    KillRenderer(page);
    TPageCrashNotice* notice = page->CrashNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(page->View()->isVisible());
    EXPECT_EQ(notice->Reason(), Ended);
    EXPECT_NE(LastStatus, "完成");
    EXPECT_FALSE(LastStatus.empty());

    // No reload of its own: a page that crashes while loading would crash again and again.
    const int hits = Server.Hits("/page.html");
    test::Pump(1500);
    EXPECT_EQ(Server.Hits("/page.html"), hits);
    EXPECT_TRUE(page->Crashed());

    // The other tab keeps working.
    other->Load("http://localhost:" + std::to_string(Server.Port()) + "/page.html?again");
    EXPECT_TRUE(WaitFor([&] { return Text(other) == "alive"; }));

    QTest::keyClick(notice, Qt::Key_F5);
    EXPECT_TRUE(WaitFor([&] { return !page->Crashed() && Text(page) == "alive"; }));
    EXPECT_TRUE(page->View()->isVisible());

    KillRenderer(page);
    EXPECT_TRUE(notice->isVisible());
    notice->ReloadButton()->click();
    EXPECT_TRUE(WaitFor([&] { return !page->Crashed() && Text(page) == "alive"; }));

    // The window's reload (toolbar, menu, Ctrl+R) takes the same road.
    KillRenderer(page);
    Browser->Reload();
    EXPECT_TRUE(WaitFor([&] { return !page->Crashed() && Text(page) == "alive"; }));
}

INSTANTIATE_TEST_SUITE_P(BothEngines, CrashTest, ::testing::Values(ktWebKit, ktIE),
                         [](const auto& info) {
                             return std::string(info.param == ktIE ? "IE" : "WebKit");
                         });

} // namespace
} // namespace ovx
