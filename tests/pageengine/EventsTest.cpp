// The engine event bridge with real pages on 127.0.0.1: script dialogs, the leave-page
// question, authentication, pop-ups, keys, the find bar, and pages closed at awkward times.
#include "DialogWatcher.h"
#include "HttpTestServer.h"
#include "pageengine/PageTestEnv.h"
#include "pageengine/events/PasswordDialog.h"
#include "pageengine/events/PopupWindow.h"
#include "pageengine/events/ScriptDialogs.h"
#include "pageengine/events/SearchTextBar.h"
#include "pageengine/pages/BasicBrowser.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "pageengine/compat/IECompatBrowser.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace ovx {
namespace {

using test::Pump;
using test::WaitFor;

// Drives a TDcefBrowser against a local HTTP server and checks what the host sees. A test queues
// its answer on a dialog watcher before it triggers the dialog, since the script stays blocked
// until that dialog closes. Scripts then write their result into document.title, which the test
// polls, so the title serves as the return channel from page to test. Press clicks a button on
// either dialog kind: message boxes by standard button, anything else as a TConfirmDialog, with
// every string but "ok" meaning cancel.
void Press(QWidget* dialog, const char* okOrCancel) {
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        box->button(std::string(okOrCancel) == "ok" ? QMessageBox::Ok : QMessageBox::Cancel)
            ->click();
        return;
    }
    auto* confirm = static_cast<TConfirmDialog*>(dialog);
    (std::string(okOrCancel) == "ok" ? confirm->OKButton : confirm->CancelButton)->click();
}

class EngineEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server.Page("/a.html", "<html><head><title>A</title></head><body>A</body></html>");
        Server.Page("/b.html", "<html><head><title>B</title></head><body>B</body></html>");
        Browser = std::make_unique<TDcefBrowser>(*test::GProfiles, "/tmp/ovx-app/");
        Browser->resize(900, 600);
        Browser->show();
        // ClosingPagesWhileLoadingOrInADialog goes down to zero pages and keeps testing
        // afterwards, so this option is off for the whole fixture.
        Browser->Options().TerminateAppWhenAllPageClosed = false;
        // Records id and address in callback order. Pages opened through Open land here too, so a
        // test that counts pop-ups has to clear the list first.
        Browser->OnPageAdd = [this](int id, bool, const std::string& url) {
            Added.emplace_back(id, url);
        };
    }
    // Resetting the browser may leave objects queued with deleteLater. Sending the DeferredDelete
    // events by hand destroys them here instead of leaving them for the next test.
    void TearDown() override {
        Browser.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Waits for three things: loading has ended, the view has a focus proxy, which the key and
    // mouse tests send their input to, and the address is the requested one. A timeout is recorded
    // as a failure but the page is still returned, so the caller carries on.
    TBrowserPage* Open(const std::string& path, TKernelType kind = ktWebKit) {
        Browser->AddPage(kind, Server.Url(path), true, true, "100%");
        TBrowserPage* page = Browser->ActivePage();
        EXPECT_TRUE(WaitFor([&] {
            return !page->isLoading() && page->View()->focusProxy() &&
                   page->WebPage()->url() == QUrl(QString::fromStdString(Server.Url(path)));
        }));
        Pump(100);
        return page;
    }
    std::string Title(TBrowserPage* page) const { return page->WebPage()->title().toStdString(); }
    bool WaitTitle(TBrowserPage* page, const std::string& title) {
        return WaitFor([&] { return Title(page) == title; });
    }

    // Declared before Browser, so reverse destruction order keeps the server alive longer than the
    // browser.
    test::THttpTestServer Server;
    std::unique_ptr<TDcefBrowser> Browser;
    std::vector<std::pair<int, std::string>> Added;
};

TEST_F(EngineEventsTest, ScriptDialogsAreOursAndAnswered) {
    TBrowserPage* page = Open("/a.html");
    test::TDialogWatcher dialogs;
    const std::string caption = Server.Url("") + " 上的网页显示";
    struct TCase {
        const char* Script;
        std::function<void(QWidget*)> Answer;
        const char* Title;
        const char* DialogName;
    };
    // Title is what String() makes of each answer: confirm gives "true" or "false", a cancelled
    // prompt gives null and so "null". The alert case sets its title in a second statement, which
    // runs only after alert has returned.
    const TCase cases[] = {
        {"alert('hello'); document.title='after alert'", [](QWidget* d) { Press(d, "ok"); },
         "after alert", "ovxAlert"},
        {"document.title=String(confirm('sure?'))", [](QWidget* d) { Press(d, "ok"); }, "true",
         "ovxConfirm"},
        {"document.title=String(confirm('sure?'))", [](QWidget* d) { Press(d, "cancel"); }, "false",
         "ovxConfirm"},
        {"document.title=String(prompt('name?', 'def'))",
         [](QWidget* d) {
             auto* p = static_cast<TConfirmDialog*>(d);
             EXPECT_EQ(p->Edit->text(), "def");
             // The default "def" is replaced, so a title of "42" proves that the edited text went
             // back to the script and not the default.
             p->Edit->setText(QStringLiteral("42"));
             Press(d, "ok");
         },
         "42", "ovxPrompt"},
        {"document.title=String(prompt('name?', 'def'))", [](QWidget* d) { Press(d, "cancel"); },
         "null", "ovxPrompt"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Script);
        dialogs.Then(c.Answer);
        page->ExecuteJavaScript(c.Script);
        EXPECT_TRUE(WaitTitle(page, c.Title));
        // Stops the test before back() is called on an empty list. The watcher is shared by all
        // cases, so back() is the dialog of the current one.
        ASSERT_FALSE(dialogs.Seen.empty());
        EXPECT_EQ(dialogs.Seen.back().Name, c.DialogName);
        EXPECT_EQ(dialogs.Seen.back().Caption, caption);
        // A new document, so the next dialog comes without the offer to stop them.
        page->Load(Server.Url("/a.html"));
        ASSERT_TRUE(WaitTitle(page, "A"));
    }
    // Five cases must leave five entries. A second dialog for any single call would raise the
    // total.
    EXPECT_EQ(dialogs.Seen.size(), std::size(cases)) << "one dialog each, none of the engine's";
}

TEST_F(EngineEventsTest, PageOpeningDialogsInALoopCanBeStopped) {
    TBrowserPage* page = Open("/a.html");
    test::TDialogWatcher dialogs;
    // Both flags start at the opposite of the expected value, so a callback that never runs fails
    // the test too.
    bool offeredFirst = true, offeredSecond = false;
    dialogs.Then([&](QWidget* d) {
        offeredFirst = static_cast<QMessageBox*>(d)->checkBox() != nullptr;
        Press(d, "ok");
    });
    dialogs.Then([&](QWidget* d) {
        auto* box = static_cast<QMessageBox*>(d);
        offeredSecond = box->checkBox() != nullptr;
        if (box->checkBox()) box->checkBox()->setChecked(true);
        Press(d, "ok");
    });
    // Six dialog calls, two dialogs: "again 0" has no checkbox, "again 1" has one and gets ticked.
    // The other three alerts and the confirm are answered without a dialog, and the confirm yields
    // false, hence "loop done false".
    page->ExecuteJavaScript("for (var i = 0; i < 5; ++i) alert('again ' + i);"
                            "document.title = 'loop done ' + String(confirm('still?'))");
    EXPECT_TRUE(WaitTitle(page, "loop done false"));
    EXPECT_FALSE(offeredFirst);
    EXPECT_TRUE(offeredSecond);
    EXPECT_EQ(dialogs.Seen.size(), 2u) << "after the tick the page's dialogs stay away";

    // A new document may ask again.
    page->Load(Server.Url("/b.html"));
    ASSERT_TRUE(WaitTitle(page, "B"));
    dialogs.Then([](QWidget* d) { Press(d, "ok"); });
    // A confirm that was still suppressed would return false, so "true" shows that the dialog
    // really appeared and was answered.
    page->ExecuteJavaScript("document.title = String(confirm('new page'))");
    EXPECT_TRUE(WaitTitle(page, "true"));
}

TEST_F(EngineEventsTest, LeavePageQuestion) {
    // The body fills the viewport so that the click at (40, 40) lands on it despite the short
    // text.
    Server.Page("/guarded.html",
                "<html><head><title>G</title><script>addEventListener('beforeunload', "
                "function(e){ e.preventDefault(); e.returnValue=''; });</script></head>"
                "<body style='height:100vh'>edit me</body></html>");
    TBrowserPage* page = Open("/guarded.html");
    // The engine asks only on pages the user has touched; on a busy machine the first click
    // can come before the page takes input, so click until the page has seen one.
    bool touched = false;
    for (int i = 0; i < 20 && !touched; ++i) {
        QTest::mouseClick(page->View()->focusProxy(), Qt::LeftButton, {}, QPoint(40, 40));
        bool answered = false;
        page->WebPage()->runJavaScript(QStringLiteral("navigator.userActivation.hasBeenActive"),
                                       [&](const QVariant& v) {
                                           touched = v.toBool();
                                           answered = true;
                                       });
        // runJavaScript answers asynchronously. Without this wait the loop would test touched
        // before the callback had set it.
        WaitFor([&] { return answered; });
        if (!touched) Pump(200);
    }
    ASSERT_TRUE(touched);
    test::TDialogWatcher dialogs;
    dialogs.Then([](QWidget* d) { Press(d, "cancel"); });
    page->Load(Server.Url("/b.html"));
    ASSERT_TRUE(WaitFor([&] { return dialogs.Seen.size() == 1; }));
    EXPECT_EQ(dialogs.Seen[0].Name, "ovxLeavePage");
    EXPECT_EQ(dialogs.Seen[0].Caption, "确认导航");
    EXPECT_NE(dialogs.Seen[0].Text.find("\n确定要离开此页吗？"), std::string::npos);
    // Gives a navigation that should have been cancelled time to show itself; checking the title
    // at once would pass even if the page were about to change.
    Pump(500);
    EXPECT_EQ(Title(page), "G") << "Cancel stays on the page";

    dialogs.Then([](QWidget* d) { Press(d, "ok"); });
    // Cancel kept the same document with its beforeunload handler, so the same load has to ask a
    // second time.
    page->Load(Server.Url("/b.html"));
    EXPECT_TRUE(WaitTitle(page, "B"));
    EXPECT_EQ(dialogs.Seen.size(), 2u);
}

TEST_F(EngineEventsTest, AuthenticationAnsweredCancelledAndEmpty) {
    // Without credentials it replies 401 with a Basic challenge. Otherwise it skips the six
    // characters of "Basic ", decodes the rest and echoes it: YW5uOnB3MQ== becomes "[ann:pw1]". It
    // accepts any credentials, so a single question per load is enough.
    auto secret = [](const test::THttpRequest& r) {
        test::THttpReply reply;
        const QByteArray auth = r.Headers.value("authorization");
        if (auth.isEmpty()) {
            reply.Status = 401;
            reply.Headers.append(
                qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"ovx\"")));
            reply.Body = "<html><head><title>denied</title></head></html>";
            return reply;
        }
        const QByteArray who = QByteArray::fromBase64(auth.mid(6));
        reply.Body = "<html><head><title>[" + who + "]</title></head></html>";
        return reply;
    };
    struct TCase {
        const char* User;
        const char* Password;
        bool Ok;
        const char* Title;
    };
    // The last case separates empty input from Cancel: OK with empty fields still sends a header,
    // which decodes to ":" and gives "[:]", while Cancel sends none and leaves the 401 body titled
    // "denied".
    const TCase cases[] = {
        {"ann", "pw1", true, "[ann:pw1]"}, {"ann", "pw1", false, "denied"}, {"", "", true, "[:]"}};
    Browser->AddPage(ktWebKit, Server.Url("/a.html"), true, true, "100%");
    TBrowserPage* page = Browser->ActivePage();
    test::TDialogWatcher dialogs;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // A server of its own for each case: the engine remembers credentials per origin.
        test::THttpTestServer server;
        server.Handle("/secret", secret);
        // Captures the case by value, so the queued answer does not depend on the loop variable.
        dialogs.Then([c](QWidget* d) {
            auto* form = static_cast<TPasswordDialogForm*>(d);
            EXPECT_EQ(form->size(), QSize(233, 128));
            form->FEditUserName->setText(QString::fromUtf8(c.User));
            form->FEditPassword->setText(QString::fromUtf8(c.Password));
            (c.Ok ? form->FOKBtn : form->FCancelBtn)->click();
        });
        const size_t before = dialogs.Seen.size();
        page->Load(server.Url("/secret"));
        EXPECT_TRUE(WaitTitle(page, c.Title));
        EXPECT_EQ(dialogs.Seen.size(), before + 1);
        EXPECT_EQ(dialogs.Seen.back().Caption, "身份验证");
    }
}

TEST_F(EngineEventsTest, PopupsBecomePagesButBlankTargetsDoNot) {
    TBrowserPage* opener = Open("/a.html");
    opener->SetsZoom("150%");
    // Lets window.open work without a user gesture, which a script run from the test does not
    // have.
    opener->WebPage()->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    // The count is static and not tied to this browser, so the test compares against a baseline
    // instead of zero.
    const int windowsBefore = TPopupWindow::OpenCount();
    Added.clear();
    opener->ExecuteJavaScript("window.open('about:blank')");
    ASSERT_TRUE(WaitFor([&] { return TPopupWindow::OpenCount() == windowsBefore + 1; }));
    // The blank window exists by now; the pause leaves time for it to be wrongly turned into a
    // page before the checks.
    Pump(300);
    EXPECT_TRUE(Added.empty());
    EXPECT_EQ(Browser->PageCount(), 1);

    opener->ExecuteJavaScript("window.open('" + Server.Url("/b.html") + "')");
    ASSERT_TRUE(WaitFor([&] { return Added.size() == 1; }));
    Pump(500);
    ASSERT_EQ(Added.size(), 1u) << "exactly one OnPageAdd";
    EXPECT_EQ(Added[0].second, Server.Url("/b.html"));
    TBrowserPage* popup = Browser->GetPageByID(Added[0].first);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Browser->PageCount(), 2);
    EXPECT_TRUE(popup->CreateByPopup());
    EXPECT_EQ(popup->KernelType(), ktWebKit);
    // The opener was created at "100%" and changed afterwards, so "150%" can only match if the
    // pop-up takes the opener's current zoom.
    EXPECT_EQ(popup->sZoom(), "150%");
    EXPECT_EQ(Browser->ActivePageID(), popup->PageID());
    EXPECT_TRUE(WaitFor([&] { return popup->URL() == Server.Url("/b.html"); }));

    // Closing from script closes the page and shows its neighbour.
    popup->ExecuteJavaScript("window.close()");
    EXPECT_TRUE(WaitFor([&] { return Browser->PageCount() == 1; }));
    EXPECT_EQ(Browser->ActivePageID(), opener->PageID());
    // The about:blank window never became a page, so closing pages does not remove it.
    // topLevelWidgets returns a list of its own, which makes closing windows inside the loop
    // harmless to the iteration.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<TPopupWindow*>(w)) w->close();
}

TEST_F(EngineEventsTest, F12TogglesDeveloperToolsWhenAllowed) {
    TBrowserPage* page = Open("/a.html");
    QWidget* proxy = page->View()->focusProxy();
    QTest::keyClick(proxy, Qt::Key_F12);
    EXPECT_TRUE(page->DebugToolOpen());
    QTest::keyClick(proxy, Qt::Key_F12);
    EXPECT_FALSE(page->DebugToolOpen());
    // Two presses have left the tools closed, so a third would open them if the option were
    // ignored.
    Browser->Options().DebugToolAvailable = false;
    QTest::keyClick(proxy, Qt::Key_F12);
    EXPECT_FALSE(page->DebugToolOpen());
}

TEST_F(EngineEventsTest, FindBarCountsAndStepsOnBothEngines) {
    Server.Page("/fruit.html", "<html><body><p>apple banana apple</p><p>cherry Apple</p>"
                               "</body></html>");
    for (TKernelType kind : {ktWebKit, ktIE}) {
        SCOPED_TRACE(kind);
        TBrowserPage* page = Open("/fruit.html", kind);
        QTest::keyClick(page->View()->focusProxy(), Qt::Key_F, Qt::ControlModifier);
        TSearchTextBar* bar = page->SearchBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->size(), QSize(372, 35));
        // Right-aligned with a 20 pixel margin: in a parent 900 wide, x is 900 - 372 - 20 = 508.
        // The check after the resize uses the same sum as 392.
        EXPECT_EQ(bar->x(), bar->parentWidget()->width() - 372 - 20);
        EXPECT_TRUE(bar->FEditSearch->hasFocus());
        QTest::keyClicks(bar->FEditSearch, "apple");
        // Three matches include the capitalised "Apple", so the search ignores case. Results
        // arrive asynchronously, hence the wait for both numbers.
        ASSERT_TRUE(WaitFor([&] { return bar->MatchCount() == 3 && bar->ActiveMatch() == 1; }));
        EXPECT_EQ(bar->FMatches->text(), "1/3");
        QTest::keyClick(bar->FEditSearch, Qt::Key_Return);
        EXPECT_TRUE(WaitFor([&] { return bar->ActiveMatch() == 2; }));
        QTest::keyClick(bar->FEditSearch, Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_TRUE(WaitFor([&] { return bar->ActiveMatch() == 1; }));
        // Stepping wraps at both ends: back from match 1 goes to 3, and forward from 3 returns to
        // 1.
        bar->FButtonGoBack->click();
        EXPECT_TRUE(WaitFor([&] { return bar->ActiveMatch() == 3; }));
        bar->FButtonGoForward->click();
        EXPECT_TRUE(WaitFor([&] { return bar->ActiveMatch() == 1; }));
        // The bar follows the panel's width.
        Browser->resize(700, 600);
        EXPECT_TRUE(WaitFor([&] { return bar->x() == bar->parentWidget()->width() - 392; }));
        // Restores the width so that the second engine starts from the same layout.
        Browser->resize(900, 600);
        QTest::keyClick(bar->FEditSearch, Qt::Key_Escape);
        EXPECT_FALSE(bar->isVisible());
    }
}

TEST_F(EngineEventsTest, ClosingPagesWhileLoadingOrInADialog) {
    // 1 MiB in 1024-byte chunks with 50 ms between them takes about 51 seconds, so the page is
    // still loading when the test closes it.
    Server.Handle("/slow", [](const test::THttpRequest&) {
        test::THttpReply r;
        r.Type = "text/html";
        r.PatternSize = 1 << 20;
        r.ChunkBytes = 1024;
        r.ChunkDelayMs = 50;
        return r;
    });
    int lateEvents = 0;
    std::set<int> closed;
    // Counts state changes for ids already marked closed. The two index-based callbacks below have
    // no id to look up, so there a negative index counts as late.
    Browser->OnPageStateChange = [&](int id, TBrowserDataChangeKind, const std::string&, bool) {
        if (closed.count(id)) ++lateEvents;
    };
    Browser->OnLoadEnd = [&](int index, int) {
        if (index < 0) ++lateEvents;
    };
    Browser->OnDialogClosed = [&](int index) {
        if (index < 0) ++lateEvents;
    };

    Browser->AddPage(ktWebKit, Server.Url("/slow"), true, true, "100%");
    QPointer<TBrowserPage> loading = Browser->ActivePage();
    // Closing only after the server has seen the request ensures that a load is really under way.
    ASSERT_TRUE(WaitFor([&] { return Server.Hits("/slow") == 1; }));
    // Marked before ClosePage, so events raised during the close itself count as late too.
    closed.insert(loading->PageID());
    Browser->ClosePage(loading->PageID(), true);
    // QPointer turns null once the page is destroyed. Each poll dispatches pending deferred
    // deletes itself, so the wait does not rely on the event loop reaching them.
    auto deleted = [](const QPointer<TBrowserPage>& p) {
        return WaitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return p.isNull();
        });
    };
    EXPECT_TRUE(deleted(loading));

    TBrowserPage* page = Open("/a.html");
    QPointer<TBrowserPage> guarded = page;
    test::TDialogWatcher dialogs;
    // Closes the page from inside its own alert and presses no button, so the close also has to
    // end the dialog. The activeModalWidget check below confirms that none is left.
    dialogs.Then([&](QWidget*) {
        closed.insert(guarded->PageID());
        Browser->ClosePage(guarded->PageID(), true);
    });
    page->ExecuteJavaScript("alert('close me')");
    ASSERT_TRUE(WaitFor([&] { return dialogs.Seen.size() == 1; }));
    EXPECT_TRUE(deleted(guarded)) << "deleted once the dialog returned";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Leaves time for stray callbacks before lateEvents is compared with zero.
    Pump(500);
    EXPECT_EQ(Browser->PageCount(), 0);
    EXPECT_EQ(lateEvents, 0);
}

} // namespace
} // namespace ovx
