// What a screen reader finds in the browser's windows: every control of the main window, its
// menus and its dialogs has a name (in the interface language) and the role it acts as; each
// tab is named by its page's title; the page's own content is reachable under the tab's page
// on both engines.
#include "MenuFixture.h"
#include "common/AccessibleTree.h"
#include "common/QtWait.h"
#include "look/ui/LanguageFollower.h"
#include "pageengine/events/SearchTextBar.h"
#include "shell/history/History.h"
#include "shell/toolbar/AddressBar.h"
#include "shell/toolbar/ChromeTabs.h"
#include "shell/windows/frmCloseConfirm.h"
#include "shell/windows/frmDownloads.h"
#include "shell/windows/frmHistory.h"
#include "shell/wiring/DownloadWiring.h"

#include "look/ui/PngButton.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <map>

namespace ovx {
namespace {

using test::WaitFor;

std::string Lines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines)
        all += "\n  " + l;
    return all;
}

class AccessibilityTest : public test::MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        namespace fs = std::filesystem;
        const std::string shipped = std::getenv("OVX_PROGRAM_DIR");
        fs::copy(shipped + "/Skins", Dir + "Skins", fs::copy_options::recursive);
        fs::copy(shipped + "/Language", Dir + "Language", fs::copy_options::recursive);
        Server.Add("/a.html", "<html><head><title>Lecture notes</title></head><body>"
                              "<button id='go'>Check the answer</button></body></html>");
        Server.Add("/b.html", "<html><head><title>Second page</title></head><body>b</body></html>");
        Store = std::make_unique<THistory>(Dir + "History.db");
        Store->AddVisit("https://notes.example/today", "Today's notes", THistory::Now(), 1);
        History = Store.get();
        // Each dialog is walked as the user sees it, then closed.
        OnExec = [this](QDialog* dialog) {
            dialog->show();
            QApplication::processEvents();
            Problems[dialog->objectName().toStdString()] = test::AccessibleProblems(dialog);
            dialog->hide();
            return int(QDialog::Rejected);
        };
    }
    void UseLanguage(const char* language) {
        WriteFile("Config.XML", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>"
                                            "<SkinName Value=\"Default\"/><DefaultLanguage "
                                            "Value=\"") +
                                    language + "\"/></Config>");
    }
    // A menu and its submenus, each shown while it is walked (a hidden menu's items say they
    // are invisible).
    void WalkMenu(const std::string& key, QMenu* menu, bool submenu = false) {
        menu->popup(QPoint(10, 10));
        QApplication::processEvents();
        auto found = test::AccessibleProblems(menu, submenu);
        auto& into = Problems[key];
        into.insert(into.end(), found.begin(), found.end());
        std::vector<QMenu*> subs;
        for (QAction* a : menu->actions())
            if (a->menu() && a->isVisible()) subs.push_back(a->menu());
        menu->hide();
        for (QMenu* sub : subs)
            WalkMenu(key, sub, true);
    }
    // Walks the next modal window that opens while run() runs, then closes it.
    void WalkModal(const std::string& key, const std::function<void()>& run) {
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || seen) return;
            seen = true;
            Problems[key] = test::AccessibleProblems(modal);
            modal->close();
        });
        poll.start(50);
        run();
        EXPECT_TRUE(WaitFor([&] { return seen; }, 10000)) << key << " did not open";
        poll.stop();
    }
    void WalkEveryWindow() {
        Problems.clear();
        Open(ktWebKit, Server.Url("/a.html"));
        Open(ktIE, Server.Url("/b.html"));
        ASSERT_TRUE(WaitFor([&] { return Win->ChromeTabs1->CaptionAt(2) == "Second page"; }));
        Problems["frmMain"] = test::AccessibleProblems(Win.get());

        // Each tab is named by its page's title.
        std::vector<QString> tabNames;
        for (const auto& n : test::AccessibleNodes(Win->ChromeTabs1->Bar()))
            if (n.Role == QAccessible::PageTab) tabNames.push_back(n.Name);
        ASSERT_EQ(tabNames.size(), 3u);
        EXPECT_EQ(tabNames[1], QStringLiteral("Lecture notes"));
        EXPECT_EQ(tabNames[2], QStringLiteral("Second page"));

        WalkMenu("pop_MainMenu", Win->pop_MainMenu);
        WalkMenu("Pop_ZoomMenu", Win->Pop_ZoomMenu);
        Win->btnFavorites->click();
        QApplication::processEvents();
        Favorites.Menu()->hide();
        WalkMenu("pop_Favorites", Favorites.Menu());
        WalkMenu("tabMenu",
                 Win->ChromeTabs1->BuildContextMenu(Win->ChromeTabs1->Bar()->tabRect(1).center()));

        Trigger("miOption");
        Trigger("miProperty");
        Trigger("miAbout");
        QAction* add = Favorites.Menu()->findChild<QAction*>(QStringLiteral("miFavorites"));
        ASSERT_NE(add, nullptr);
        add->trigger();
        Trigger("miViewHis");
        auto* history = Win->findChild<TfrmHistory*>(QStringLiteral("frmHistory"));
        ASSERT_NE(history, nullptr);
        ASSERT_TRUE(WaitFor([&] { return history->isVisible(); }));
        Problems["frmHistory"] = test::AccessibleProblems(history);
        history->hide();
        Win->btnDownload->click();
        TfrmDownloads* downloads = Win->Downloads->List();
        ASSERT_NE(downloads, nullptr);
        ASSERT_TRUE(WaitFor([&] { return downloads->isVisible(); }));
        Problems["frmDownloads"] = test::AccessibleProblems(downloads);
        downloads->hide();
        TProfileFile(Dir + "Config.ini").WriteString("Setting", "DirCloseForm", "1");
        Win->ChangeSettings().DirCloseForm = true;
        WalkModal("frmCloseConfirm", [&] { Win->close(); });
    }

    void TearDown() override {
        MenuFixture::TearDown();
        Store.reset();
    }
    void ExpectEveryWindowNamed(const char* language) {
        UseLanguage(language);
        // Favorites on the favorites bar.
        WriteFile("Favorites/Algebra.url",
                  "[InternetShortcut]\nURL=" + Server.Url("/b.html") + "\n");
        WriteFile("Favorites/Course/one.url",
                  "[InternetShortcut]\nURL=" + Server.Url("/b.html") + "\n");
        Make({"about:blank"});
        ASSERT_TRUE(WaitFor([&] { return Favorites.Bar() && Favorites.Bar()->isVisible(); }, 8000));
        WalkEveryWindow();
        bool barWalked = false;
        for (const auto& n : test::AccessibleNodes(Win.get()))
            barWalked = barWalked || n.Name.trimmed() == QStringLiteral("Algebra");
        EXPECT_TRUE(barWalked) << "the favorites bar was not walked";
        // The names follow the interface language.
        const bool english = std::string(language) == "English";
        struct TExpected {
            QObject* Object;
            const char* Name;
        };
        const TExpected expected[] = {
            {Win->btnBack, english ? "Back" : "后退"},
            {Win->cbURL->lineEdit(), english ? "Address bar" : "地址栏"},
            {Win->BtnClose(), english ? "Close" : "关闭"},
            {Win->ChromeTabs1->AddExButton(), english ? "New fast tab" : "新建极速标签页"}};
        for (const TExpected& e : expected)
            EXPECT_EQ(QAccessible::queryAccessibleInterface(e.Object)
                          ->text(QAccessible::Name)
                          .toStdString(),
                      e.Name)
                << e.Object->objectName().toStdString();
        for (const char* window :
             {"frmMain", "pop_MainMenu", "Pop_ZoomMenu", "pop_Favorites", "tabMenu", "frmOptions",
              "frmPageProperties", "frmAbout", "frmAddFavorite", "frmHistory", "frmDownloads",
              "frmCloseConfirm"}) {
            EXPECT_TRUE(Problems.count(window)) << window << " was not walked";
            std::printf("%s %s: %zu unnamed or mis-roled\n", language, window,
                        Problems[window].size());
            EXPECT_EQ(Lines(Problems[window]), "") << window;
        }
    }

    std::map<std::string, std::vector<std::string>> Problems;
    std::unique_ptr<THistory> Store;
};

TEST_F(AccessibilityTest, EveryControlOfEveryWindowIsNamedInChinese) {
    ExpectEveryWindowNamed("中文");
}

TEST_F(AccessibilityTest, EveryControlOfEveryWindowIsNamedInEnglish) {
    ExpectEveryWindowNamed("English");
}

// The keys go where a keyboard sends them: the open menu, else the focused control (a page
// that has just loaded may hold the focus in its own input widget).
QWidget* KeyTarget(QWidget* window, QWidget* page) {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QMenu*>(top) && top->isVisible()) return top;
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    // Without a window manager a closing popup leaves no window active: the keys go where
    // the window's focus is, as they do once it is active again.
    if (QWidget* last = window->focusWidget()) return last;
    return page ? page : window;
}

bool Within(QWidget* part) {
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == part || part->isAncestorOf(focus));
}

TEST_F(AccessibilityTest, AWholeTaskWithoutTheMouse) {
    UseLanguage("English");
    // The home page is served here too.
    Server.Add("/navigation.htm", "<html><head><title>Home</title></head><body>h</body></html>");
    TProfileFile(Dir + "Config.ini")
        .WriteString("Deployment", "SiteURL", "http://127.0.0.1:" + std::to_string(Server.Port()));
    // A dialog is answered from the keyboard too: Enter takes its default button.
    OnExec = [](QDialog* dialog) {
        QTimer::singleShot(200, dialog, [dialog] {
            QWidget* focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            QTest::keyClick(focus, Qt::Key_Return);
        });
        return dialog->exec();
    };
    Make({"about:blank"});
    Win->activateWindow();
    // The offscreen screen forgets the active window when a popup (the suggestion list)
    // closes; a desktop gives it back to the main window.
    auto activate = [&] {
        QApplication::setActiveWindow(Win.get());
        return WaitFor([&] { return Win->isActiveWindow(); });
    };
    ASSERT_TRUE(activate());
    auto target = [&] {
        TBrowserPage* page = Active();
        return KeyTarget(Win.get(), page ? page->View()->focusProxy() : nullptr);
    };
    auto Press = [&](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(target(), key, mods);
        QApplication::processEvents();
    };
    auto Type = [&](const QString& text) { QTest::keyClicks(target(), text); };

    // Open a page from the address bar.
    Press(Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(Within(Win->cbURL));
    Type(QString::fromStdString(Server.Url("/a.html")));
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitFor(
        [&] {
            return Win->ChromeTabs1->CaptionAt(Win->ChromeTabs1->ActiveIndex()) == "Lecture notes";
        },
        15000));
    // A second page in a new tab, then back to the first with Ctrl+1 and on with Ctrl+Tab.
    Press(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return Within(Win->cbURL); }));
    Type(QString::fromStdString(Server.Url("/b.html")));
    Press(Qt::Key_Return);
    const int second = Win->ChromeTabs1->Count() - 1;
    ASSERT_TRUE(
        WaitFor([&] { return Win->ChromeTabs1->CaptionAt(second) == "Second page"; }, 15000));
    Press(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(Win->ChromeTabs1->ActiveIndex(), 0);
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Win->ChromeTabs1->ActiveIndex(), 1);
    // Back to the first page.
    while (Win->ChromeTabs1->CaptionAt(Win->ChromeTabs1->ActiveIndex()) != "Lecture notes" &&
           Win->ChromeTabs1->ActiveIndex() > 0)
        Press(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(Win->ChromeTabs1->CaptionAt(Win->ChromeTabs1->ActiveIndex()), "Lecture notes");

    // F6 goes round the window's parts, Shift+F6 back; the focused part shows it.
    ASSERT_TRUE(activate());
    Active()->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return !Within(Win->pnl_Bar) && !Within(Win->ChromeTabs1); }));
    Press(Qt::Key_F6);
    EXPECT_TRUE(Within(Win->cbURL));
    Press(Qt::Key_F6);
    EXPECT_TRUE(Win->btnBack->hasFocus());
    const QImage tabsBefore = Win->ChromeTabs1->Bar()->grab().toImage();
    Press(Qt::Key_F6);
    EXPECT_TRUE(Win->ChromeTabs1->Bar()->hasFocus());
    const QImage tabsFocused = Win->ChromeTabs1->Bar()->grab().toImage();
    tabsFocused.save(qEnvironmentVariable("OVX_BUILD_DIR") + "/test-artifacts/tabs-focused.png");
    // The focused tab's ring: pixels of the selection colour that were not there before.
    const QRgb ring = Win->ChromeTabs1->Bar()->palette().color(QPalette::Highlight).rgb();
    int ringPixels = 0;
    for (int y = 0; y < tabsFocused.height(); ++y)
        for (int x = 0; x < tabsFocused.width(); ++x)
            ringPixels += tabsFocused.pixel(x, y) == ring && tabsBefore.pixel(x, y) != ring;
    EXPECT_GT(ringPixels, 50) << "no visible focus on the tab strip";
    Press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(Win->btnBack->hasFocus());
    // Along the toolbar with the arrows: the focused button draws a ring.
    const QImage before = Win->btnForward->grab().toImage();
    Press(Qt::Key_Right);
    EXPECT_TRUE(Win->btnForward->hasFocus());
    EXPECT_NE(Win->btnForward->grab().toImage(), before) << "no visible focus on the button";
    const QString shots =
        qEnvironmentVariable("OVX_BUILD_DIR", QDir::tempPath()) + "/test-artifacts";
    QDir().mkpath(shots);
    Win->grab().save(shots + "/keyboard-focus-toolbar.png");

    // F10 opens the main menu; Esc closes it.
    Press(Qt::Key_F10);
    ASSERT_TRUE(WaitFor([&] { return Win->pop_MainMenu->isVisible(); }));
    Press(Qt::Key_Down);
    EXPECT_NE(Win->pop_MainMenu->activeAction(), nullptr) << "the arrows choose an item";
    Press(Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return !Win->pop_MainMenu->isVisible(); }));
    // Alt alone does the same; Alt with another key does not.
    ASSERT_TRUE(activate());
    Active()->SetFocus();
    QApplication::processEvents();
    Press(Qt::Key_Alt);
    ASSERT_TRUE(WaitFor([&] { return Win->pop_MainMenu->isVisible(); }));
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !Win->pop_MainMenu->isVisible(); }));

    // Add a favorite: Tab along the toolbar to the favorites button, Enter, down to the item.
    Press(Qt::Key_F6); // the address bar
    Press(Qt::Key_F6); // the toolbar
    for (int i = 0; i < 12 && !Win->btnFavorites->hasFocus(); ++i)
        Press(Qt::Key_Tab);
    ASSERT_TRUE(Win->btnFavorites->hasFocus());
    Press(Qt::Key_Return);
    QMenu* favorites = Favorites.Menu();
    ASSERT_TRUE(WaitFor([&] { return favorites && favorites->isVisible(); }));
    QAction* add = favorites->findChild<QAction*>(QStringLiteral("miFavorites"));
    for (int i = 0; i < 12 && favorites->activeAction() != add; ++i)
        Press(Qt::Key_Down);
    ASSERT_EQ(favorites->activeAction(), add);
    Press(Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] {
        QDirIterator files(QString::fromStdString(Favorites.Folder), {"*.url"}, QDir::Files,
                           QDirIterator::Subdirectories);
        return files.hasNext() && files.next().contains("Lecture notes");
    })) << "no favorite was added";

    // Find on the page, then close the find bar with Esc.
    ASSERT_TRUE(activate());
    Active()->SetFocus();
    QApplication::processEvents();
    Press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(
        WaitFor([&] { return Active()->SearchBar() && Active()->SearchBar()->isVisible(); }));
    EXPECT_TRUE(Active()->SearchBar()->FEditSearch->hasFocus());
    EXPECT_EQ(Lines(test::AccessibleProblems(Win.get())), "") << "with the find bar open";
    Type("answer");
    EXPECT_TRUE(WaitFor([&] { return Active()->SearchBar()->MatchCount() == 1; }));
    Press(Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return !Active()->SearchBar()->isVisible(); }));

    // Close the tab.
    const int tabs = Win->ChromeTabs1->Count();
    Press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return Win->ChromeTabs1->Count() == tabs - 1; }));

    // Alt+Home opens the home page.
    Press(Qt::Key_Home, Qt::AltModifier);
    EXPECT_TRUE(WaitFor(
        [&] {
            return Win->ChromeTabs1->Count() == tabs &&
                   Win->ChromeTabs1->CaptionAt(Win->ChromeTabs1->ActiveIndex()) == "Home";
        },
        15000));
}

// The first node under root (depth first) with the role and name, or null.
QAccessibleInterface* FindAccessible(QAccessibleInterface* root, QAccessible::Role role,
                                     const QString& name, int depth = 0) {
    if (!root || !root->isValid() || depth > 40) return nullptr;
    if (root->role() == role && root->text(QAccessible::Name) == name) return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* found = FindAccessible(root->child(i), role, name, depth + 1))
            return found;
    return nullptr;
}

// A reader reaches the page's own controls under the tab's page, on both engines. Runs in a
// process of its own, started as the desktop starts programs for a screen reader.
TEST_F(AccessibilityTest, ThePagesOwnTreeIsReachedOnBothEngines) {
    ASSERT_TRUE(qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    Make({"about:blank"});
    for (TKernelType engine : {ktWebKit, ktIE}) {
        SCOPED_TRACE(engine == ktWebKit ? "Chromium" : "compatibility");
        TBrowserPage* page = Open(engine, Server.Url("/a.html"));
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(page->View());
        ASSERT_NE(view, nullptr);
        // The view is inside the main window's tree, and the button inside the view's.
        bool inWindow = false;
        for (QAccessibleInterface* up = view; up; up = up->parent())
            inWindow = inWindow || up->object() == Win.get();
        EXPECT_TRUE(inWindow);
        QAccessibleInterface* button = nullptr;
        EXPECT_TRUE(WaitFor(
            [&] {
                button =
                    FindAccessible(view, QAccessible::Button, QStringLiteral("Check the answer"));
                return button != nullptr;
            },
            10000));
    }
}

// Every dialog answers the keyboard: Tab moves inside it, Esc cancels, Enter takes its
// default button; the history and download windows close with Esc.
TEST_F(AccessibilityTest, EveryDialogWorksWithTabEnterAndEsc) {
    UseLanguage("English");
    Qt::Key answer = Qt::Key_Escape;
    std::map<std::string, std::vector<int>> results;
    std::map<std::string, bool> tabMoved;
    OnExec = [&](QDialog* dialog) {
        QTimer::singleShot(150, dialog, [&, dialog] {
            QApplication::setActiveWindow(dialog);
            QWidget* first = dialog->focusWidget();
            QTest::keyClick(first ? first : dialog, Qt::Key_Tab);
            QWidget* second = dialog->focusWidget();
            int stops = 0;
            for (QWidget* w : dialog->findChildren<QWidget*>())
                stops += w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
                         !w->focusProxy();
            // With one control only, the focus stays on it.
            tabMoved[dialog->objectName().toStdString()] =
                first && second && dialog->isAncestorOf(second) && (stops < 2 || second != first);
            // Enter goes to a button, as a user reaches one before pressing it.
            QTest::keyClick(second ? second : dialog, answer);
        });
        const int result = dialog->exec();
        results[dialog->objectName().toStdString()].push_back(result);
        return result;
    };
    Make({"about:blank"});
    Open(ktIE, Server.Url("/a.html"));
    auto openAll = [&] {
        Trigger("miOption");
        Trigger("miProperty");
        Trigger("miAbout");
        Favorites.Rebuild(*Win);
        Favorites.Menu()->findChild<QAction*>(QStringLiteral("miFavorites"))->trigger();
    };
    openAll();
    answer = Qt::Key_Return;
    openAll();
    for (const char* name : {"frmOptions", "frmPageProperties", "frmAbout", "frmAddFavorite"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(tabMoved[name]) << "Tab did not move the focus to the next control";
        EXPECT_EQ(results[name], (std::vector<int>{QDialog::Rejected, QDialog::Accepted}))
            << "Esc cancels, Enter accepts";
    }

    Trigger("miViewHis");
    auto* history = Win->findChild<TfrmHistory*>(QStringLiteral("frmHistory"));
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(WaitFor([&] { return history->isVisible(); }));
    QTest::keyClick(history->tvHistory, Qt::Key_Escape);
    EXPECT_FALSE(history->isVisible());
    Win->btnDownload->click();
    TfrmDownloads* downloads = Win->Downloads->List();
    ASSERT_TRUE(WaitFor([&] { return downloads->isVisible(); }));
    QTest::keyClick(downloads, Qt::Key_Escape);
    EXPECT_FALSE(downloads->isVisible());
}

} // namespace
} // namespace ovx
