// A page whose renderer process is killed: the notice in its tab, reloading it by key and by
// button, no reload of its own, and the other tabs going on.
#include "pageengine/DialogWatcher.h"
#include "pageengine/PageTestEnv.h"
#include "pageengine/events/PageTexts.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "pageengine/pages/PageCrashNotice.h"
#include "pageengine/pages/PageHangWatch.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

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
    // "?" while the page does not answer; the answer may come after the wait (or when the page
    // goes), so it lands in state of its own.
    static std::string Text(TBrowserPage* page) {
        auto answer = std::make_shared<std::optional<std::string>>();
        page->WebPage()->runJavaScript(
            QStringLiteral("document.body ? document.body.innerText : ''"),
            QWebEngineScript::ApplicationWorld,
            [answer](const QVariant& v) { *answer = v.toString().toStdString(); });
        WaitFor([&] { return answer->has_value(); }, 3000);
        return answer->value_or("?");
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

// A page stuck in an endless script is offered to be ended after a few seconds without an
// answer (waiting asks again later, ending shows the crash notice), a page that answers is
// never asked about, and an address typed into a stuck page loads all the same.
TEST_P(CrashTest, APageThatNoLongerAnswersIsOfferedToBeEndedAndTakesANewAddress) {
    Server.Add("/other.html", "<html><body>other</body></html>");
    TBrowserPage* page = Open(Server.Url("/page.html"));
    TPageHangWatch* watch = page->HangWatch();
    ASSERT_NE(watch, nullptr);
    watch->SetHangMs(2000);
    int asked = 0;
    bool endIt = false;
    watch->AskWaitOrStop = [&] {
        ++asked;
        return endIt;
    };
    const auto hang = [&] {
        page->WebPage()->runJavaScript(QStringLiteral("setTimeout(function(){for(;;){}},0)"));
    };

    hang();
    ASSERT_TRUE(WaitFor([&] { return asked == 1; }, 8000)) << "no offer";
    EXPECT_FALSE(page->Crashed());
    endIt = true; // waited once; the second offer ends it
    ASSERT_TRUE(WaitFor([&] { return page->Crashed(); }, 8000)) << asked << " offers";
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(page->CrashNotice()->Reason().startsWith(
        PageText("sPageKilled", "显示此网页的进程被终止了。")))
        << page->CrashNotice()->Reason().toStdString();

    page->Reload();
    ASSERT_TRUE(WaitFor([&] { return !page->Crashed() && Text(page) == "alive"; }));
    asked = 0;
    test::Pump(3500);
    EXPECT_EQ(asked, 0) << "a page that answers";
    // Nor is a page that waits for its own dialog.
    test::TDialogWatcher dialogs;
    dialogs.Then([](QWidget* dialog) {
        QTimer::singleShot(3500, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
    });
    page->WebPage()->runJavaScript(QStringLiteral("setTimeout(function(){alert('wait')},0)"));
    ASSERT_TRUE(WaitFor([&] { return dialogs.Seen.size() == 1u; }));
    ASSERT_TRUE(WaitFor([&] { return !QApplication::activeModalWidget(); }, 6000));
    test::Pump(1500);
    EXPECT_EQ(asked, 0) << "a page showing its dialog";

    endIt = false;
    const struct {
        const char* Name;
        bool AfterTheOffer;
    } typed[] = {{"typed at once", false}, {"typed after waiting", true}};
    for (const auto& t : typed) {
        SCOPED_TRACE(t.Name);
        ASSERT_TRUE(WaitFor([&] { return Text(page) == "alive"; }));
        asked = 0;
        hang();
        if (t.AfterTheOffer)
            ASSERT_TRUE(WaitFor([&] { return asked == 1; }, 8000));
        else
            test::Pump(300);
        page->Load(Server.Url("/other.html"));
        EXPECT_TRUE(WaitFor([&] { return Text(page) == "other"; }, 15000));
        EXPECT_FALSE(page->Crashed());
        page->Load(Server.Url("/page.html"));
    }
}

INSTANTIATE_TEST_SUITE_P(BothEngines, CrashTest, ::testing::Values(ktWebKit, ktIE),
                         [](const auto& info) {
                             return std::string(info.param == ktIE ? "IE" : "WebKit");
                         });

} // namespace
} // namespace ovx
