// Keyboard shortcuts and the download list in a real main window, pages served on 127.0.0.1.
#include "shell/menus/Shortcuts.h"
#include "common/TempDir.h"
#include "pageengine/PageTestEnv.h"
#include "pageengine/events/SearchTextBar.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "platform/Registry.h"
#include "shell/toolbar/AddressBar.h"
#include "shell/toolbar/ChromeTabs.h"
#include "shell/toolbar/PictureButton.h"
#include "shell/windows/frmDownloads.h"
#include "shell/windows/frmMain.h"
#include "shell/wiring/DownloadWiring.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <memory>

namespace ovx {
namespace {

using test::Pump;
using test::WaitFor;

// Each test gets its own window, server, profile folder and registry. The window keeps a pointer
// to Hkcu, so Win is declared after it and is destroyed first.
class ShellKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server.Add("/a.html", "<html><head><title>Page A</title></head><body>A a</body></html>");
        Server.Add("/b.html", "<html><head><title>Page B</title></head><body>B</body></html>");
        Dir = Temp.Path() + "/";
        Temp.Write("Config.ini", "[Setting]\nDirCloseForm=0\nFormTop=0\nFormLeft=0\n"
                                 "FormHeight=700\nFormWidth=1000\n");
        Temp.Write("Config.XML", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>"
                                 "<SkinName Value=\"Default\"/></Config>");
        TShellContext ctx;
        ctx.Folders = TAppFolders::For(Dir, Dir);
        ctx.Profiles = test::GProfiles;
        ctx.UserRegistry = &Hkcu;
        // Ending the process is replaced by a counter, so the test program survives and the Alt+F4
        // case can check that nothing asked for the end.
        ctx.EndProcess = [this] { ++Ended; };
        Win = std::make_unique<TfrmMain>(std::move(ctx));
        Win->FormShow({});
        Win->MyBrowser1->Options().TerminateAppWhenAllPageClosed = false;
    }
    void TearDown() override {
        Win.reset();
        // Objects released with deleteLater() go only when their events are delivered, so this is
        // forced here before the server and the folder disappear.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TBrowserPage* Active() const { return Win->MyBrowser1->ActivePage(); }
    int Tabs() const { return Win->ChromeTabs1->Count(); }
    int ActiveIndex() const { return Win->ChromeTabs1->ActiveIndex(); }
    // Gives an empty string when no page is active, so that polls made while tabs open and close
    // do not dereference null.
    std::string Shown() const {
        TBrowserPage* p = Active();
        return p ? p->WebPage()->url().toString().toStdString() : std::string();
    }
    // Waits for the address, the end of loading and the view's input widget, since keys sent
    // earlier would have no receiver. A failed ASSERT leaves only this helper, and the calling
    // test goes on.
    void OpenPage(TKernelType kind, const std::string& path) {
        Win->OpenHost(kind, Server.Url(path));
        ASSERT_TRUE(WaitFor([&] {
            return Shown() == Server.Url(path) && !Active()->isLoading() &&
                   Active()->View()->focusProxy();
        })) << "shown "
            << Shown() << (Active()->isLoading() ? ", loading" : "")
            << (Active()->View()->focusProxy() ? "" : ", no input widget") << ", " << Tabs()
            << " tabs";
    }
    // Qt WebEngine takes keys in the view's focus proxy and not in the view itself. It is looked
    // up on every call because the engine can replace it.
    QWidget* PageKeys() const { return Active()->View()->focusProxy(); }

    test::TLocalHttpServer Server;
    test::TTempDir Temp;
    std::string Dir;
    TRegistry Hkcu{THive::HKCU};
    std::unique_ptr<TfrmMain> Win;
    int Ended = 0;
};

TEST_F(ShellKeysTest, EveryShortcutOfTheTable) {
    // Before prepares the page and may be null; Done is polled after the key until it holds or the
    // time runs out. The cases share one window and depend on their order: "F11 again" leaves the
    // full screen that "F11" entered.
    struct TCase {
        const char* Name;
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        TKernelType Engine;
        std::function<void()> Before;
        std::function<bool()> Done;
    };
    // Before stores these values and Done compares against them, so both lambdas must capture them
    // by reference.
    int tabsBefore = 0, indexBefore = 0, hitsBefore = 0;
    // Runs after the case's page has been opened, so that page is already part of the count.
    auto countTabs = [&] {
        tabsBefore = Tabs();
        indexBefore = ActiveIndex();
    };
    auto focusPage = [&] { Active()->SetFocus(); };
    // The focus may sit on the address bar itself or on a widget inside it, such as its line edit.
    auto addressFocused = [&] {
        return Win->cbURL->hasFocus() || Win->cbURL->isAncestorOf(QApplication::focusWidget());
    };
    // Tab switching wraps at both ends. With 4 tabs, going forward from index 3 gives (3 + 1) % 4
    // = 0, and going back from 0 gives (0 + 4 - 1) % 4 = 3; adding Tabs() first keeps the value
    // from becoming negative. Qt reports Shift+Tab as Key_Backtab, hence that key in the table.
    const TCase cases[] = {
        {"Ctrl+T", Qt::Key_T, Qt::ControlModifier, ktWebKit, countTabs,
         [&] { return Tabs() == tabsBefore + 1 && Active()->KernelType() == ktWebKit; }},
        {"Ctrl+W", Qt::Key_W, Qt::ControlModifier, ktIE, countTabs,
         [&] { return Tabs() == tabsBefore - 1; }},
        {"Ctrl+L", Qt::Key_L, Qt::ControlModifier, ktWebKit, focusPage, addressFocused},
        {"F6", Qt::Key_F6, Qt::NoModifier, ktIE, focusPage, addressFocused},
        {"Alt+D", Qt::Key_D, Qt::AltModifier, ktWebKit, focusPage, addressFocused},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, ktWebKit, countTabs,
         [&] { return ActiveIndex() == (indexBefore + 1) % Tabs(); }},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, ktIE,
         countTabs, [&] { return ActiveIndex() == (indexBefore + Tabs() - 1) % Tabs(); }},
        {"Ctrl+1", Qt::Key_1, Qt::ControlModifier, ktWebKit, nullptr,
         [&] { return ActiveIndex() == 0; }},
        {"Ctrl+2", Qt::Key_2, Qt::ControlModifier, ktWebKit, nullptr,
         [&] { return ActiveIndex() == 1; }},
        {"Ctrl+9", Qt::Key_9, Qt::ControlModifier, ktIE, nullptr,
         [&] { return ActiveIndex() == Tabs() - 1; }},
        {"Alt+Left", Qt::Key_Left, Qt::AltModifier, ktWebKit,
         [&] {
             // Going back needs an earlier entry in the page's history, so a second address is
             // loaded and must have finished before the key is sent.
             Active()->Load(Server.Url("/b.html"));
             WaitFor([&] { return Shown() == Server.Url("/b.html") && !Active()->isLoading(); });
         },
         [&] { return Shown() == Server.Url("/a.html"); }},
        {"Alt+Right", Qt::Key_Right, Qt::AltModifier, ktIE,
         [&] {
             // Going forward needs an entry ahead: load b.html, then return to a.html. Each step
             // is waited for, because the next one relies on the history it leaves.
             Active()->Load(Server.Url("/b.html"));
             WaitFor([&] { return Shown() == Server.Url("/b.html") && !Active()->isLoading(); });
             Active()->GoBack();
             WaitFor([&] { return Shown() == Server.Url("/a.html") && !Active()->isLoading(); });
         },
         [&] { return Shown() == Server.Url("/b.html"); }},
        {"Ctrl+R", Qt::Key_R, Qt::ControlModifier, ktWebKit,
         [&] { hitsBefore = Server.Hits("/a.html"); },
         [&] { return Server.Hits("/a.html") == hitsBefore + 1; }},
        {"Ctrl+plus", Qt::Key_Plus, Qt::ControlModifier, ktWebKit, nullptr,
         [&] {
             // The button's label, the page's own text and the factor of the web view must agree;
             // 125% is a factor of 1.25.
             return Win->btnZoom->text().trimmed() == "125%" && Active()->sZoom() == "125%" &&
                    Active()->View()->zoomFactor() == 1.25;
         }},
        {"Ctrl+minus", Qt::Key_Minus, Qt::ControlModifier, ktIE, [&] { Win->ChooseZoom(3); },
         [&] { return Win->btnZoom->text().trimmed() == "125%" && Active()->sZoom() == "125%"; }},
        {"Ctrl+0", Qt::Key_0, Qt::ControlModifier, ktWebKit, [&] { Win->ChooseZoom(5); },
         [&] { return Win->btnZoom->text().trimmed() == "100%" && Active()->iZoom() == 0; }},
        {"Ctrl+Shift+T", Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, ktIE,
         [&] {
             Win->MyBrowser1->Load(Server.Url("/b.html"));
             WaitFor([&] { return Shown() == Server.Url("/b.html"); });
             // The blank page is opened last, so the page to be closed is the one before it and
             // another page stays open.
             Win->OpenHost(ktWebKit, "about:blank");
             // With 5 pages the blank one has index 4, so PageCount() - 2 = 3 is b.html. The page
             // index is turned into an ID and the tab is found by that tag, so the code does not
             // assume that tabs and pages share one order.
             Win->ChromeTabs1->OnButtonCloseTabClick(Win->ChromeTabs1->IndexOfTag(
                 Win->MyBrowser1->PageIndexToID(Win->MyBrowser1->PageCount() - 2)));
             // Counted after the close, so that reopening the tab gives exactly one more.
             countTabs();
         },
         [&] { return Tabs() == tabsBefore + 1 && Shown() == Server.Url("/b.html"); }},
        {"F11", Qt::Key_F11, Qt::NoModifier, ktWebKit, nullptr,
         [&] { return Win->isFullScreen(); }},
        {"F11 again", Qt::Key_F11, Qt::NoModifier, ktIE, nullptr,
         [&] { return !Win->isFullScreen(); }},
        // The page's own keys, on both engines.
        {"F5", Qt::Key_F5, Qt::NoModifier, ktWebKit, [&] { hitsBefore = Server.Hits("/a.html"); },
         [&] { return Server.Hits("/a.html") == hitsBefore + 1; }},
        {"F5 compat", Qt::Key_F5, Qt::NoModifier, ktIE,
         [&] { hitsBefore = Server.Hits("/a.html"); },
         [&] { return Server.Hits("/a.html") == hitsBefore + 1; }},
        {"Ctrl+F", Qt::Key_F, Qt::ControlModifier, ktIE, nullptr,
         [&] { return Active()->SearchBar() && Active()->SearchBar()->isVisible(); }},
        {"F12", Qt::Key_F12, Qt::NoModifier, ktWebKit, nullptr,
         [&] { return Active()->DebugToolOpen(); }},
        {"Alt+F4", Qt::Key_F4, Qt::AltModifier, ktWebKit,
         [&] {
             // The listener changes the title if F4 ever reaches the page, which makes a leaked
             // key visible to the check below.
             Active()->ExecuteJavaScript("addEventListener('keydown', function(e) {"
                                         " if (e.key === 'F4') document.title = 'F4 seen'; })");
             // The script's completion is not reported here, so events run briefly to let the
             // listener be installed before the key is sent.
             Pump(200);
         },
         [&] {
             Pump(300); // the page must not see the key
             return Active()->WebPage()->title() == "Page A" && Win->isVisible() && Ended == 0;
         }},
    };
    // Every case starts from a.html in its own engine. A failed expectation does not end the loop,
    // and the trace adds the case's name to the failure message.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        OpenPage(c.Engine, "/a.html");
        if (c.Before) c.Before();
        QTest::keyClick(PageKeys(), c.Key, c.Mods);
        EXPECT_TRUE(WaitFor([&] { return c.Done(); }, 5000));
    }

    // Esc stops a loading page, and otherwise leaves the key to the page.
    OpenPage(ktWebKit, "/a.html");
    // The counter goes into the title, where the test can read it: "esc 1" shows that the key
    // arrived at a page that had finished loading.
    Active()->ExecuteJavaScript(
        "window.escapes = 0; addEventListener('keydown', function(e) {"
        " if (e.key === 'Escape') document.title = 'esc ' + (++escapes); })");
    Pump(200);
    QTest::keyClick(PageKeys(), Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return Active()->WebPage()->title() == "esc 1"; }));
    Win->MyBrowser1->Load("http://127.0.0.1:9/never"); // nothing listens: loads until refused
    // The refusal may already have come, and then there is no load left to stop, so the key is
    // sent only while loading goes on.
    if (Active()->isLoading()) {
        QTest::keyClick(PageKeys(), Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&] { return !Active()->isLoading(); }));
    }
    // The address bar's own keys still work with the dispatcher in place.
    Win->cbURL->setFocus();
    Win->cbURL->SetText("abc");
    // Ctrl+A must have no entry in the shortcut table, which would otherwise claim the key that
    // selects all the text in the box.
    EXPECT_EQ(FindShortcut(QKeyCombination(Qt::ControlModifier, Qt::Key_A)), nullptr);
}

} // namespace
} // namespace ovx
