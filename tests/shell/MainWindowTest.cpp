// The main window driven for real: pages served on 127.0.0.1, both engines, Config.ini in a
// temporary program folder.
#include "MainWindowFixture.h"
#include "pageengine/PageTestEnv.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "shell/toolbar/AddressBar.h"
#include "shell/toolbar/ChromeTabs.h"
#include "shell/toolbar/PictureButton.h"
#include "shell/windows/frmCloseConfirm.h"
#include "shell/windows/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <memory>

namespace ovx {
namespace {

using test::MainWindowTest;
using test::Pump;
using test::WaitFor;

// Three starts over one folder: host without a stored engine, host stored as Webkit, and no usable
// address at all.
TEST_F(MainWindowTest, CommandLineOpensInTheRememberedEngineAndTheWindowShowsIt) {
    const std::string a = Server.Url("/a.html");
    // Two arguments but one tab: an argument starting with a dot is skipped, not opened.
    Make({".ignored", a});
    ASSERT_EQ(Tabs(), 1);
    EXPECT_EQ(Active()->KernelType(), ktIE) << "a host not in the memory opens on IE";
    ASSERT_TRUE(WaitFor([&] { return Win->ChromeTabs1->CaptionAt(0) == "Page A"; }));
    EXPECT_EQ(Win->cbURL->Text(), a);
    // FormLeft=20 and FormTop=10 from SetUp become the point (20, 10); the file lists top before
    // left.
    EXPECT_EQ(Win->pos(), QPoint(20, 10));
    EXPECT_EQ(Win->size(), QSize(1000, 700));
    Win.reset();

    // Written between the two windows, so the second start finds the choice already stored and
    // opens the same address in Chromium.
    TProfileFile(Dir + "Config.ini").WriteString("URL", Host, "Webkit");
    Make({a});
    ASSERT_EQ(Tabs(), 1);
    EXPECT_EQ(Active()->KernelType(), ktWebKit);
    EXPECT_TRUE(WaitFor([&] { return Win->windowTitle() == "Page A"; }));
    Win.reset();

    Make({".only-dot-argument"});
    ASSERT_EQ(Tabs(), 1);
    EXPECT_EQ(Active()->KernelType(), ktIE) << "no start page: about:blank on IE";
}

TEST_F(MainWindowTest, EngineSwitchKeepsOldTabAndRemembersHost) {
    const std::string a = Server.Url("/a.html"), b = Server.Url("/b.html");
    Make({a});
    ASSERT_TRUE(WaitFor([&] { return ActiveShows(a) && Win->cbURL->Text() == a; }));
    // Tabs are followed by tag, since the tag still finds the page after other tabs have been
    // added or activated.
    const int oldTag = ActiveTag();
    EXPECT_EQ(Win->btnConvert->NormalName(), "IE_N");
    // One click does three things checked below: it opens the address in a new tab on the other
    // engine, leaves the old tab in place and stores the new engine for the host.
    Win->btnConvertClick();
    ASSERT_EQ(Tabs(), 2);
    EXPECT_NE(ActiveTag(), oldTag);
    EXPECT_EQ(Active()->KernelType(), ktWebKit);
    EXPECT_EQ(Win->btnConvert->NormalName(), "Convert_N");
    EXPECT_NE(Win->MyBrowser1->GetPageByID(oldTag), nullptr) << "the old tab stays";
    EXPECT_EQ(Ini().ReadString("URL", Host), "Webkit");
    ASSERT_TRUE(WaitFor([&] { return ActiveShows(a); }));

    // Another address of that host typed into an IE tab opens a new Chromium tab.
    Win->ChromeTabs1->SetActiveIndex(Win->ChromeTabs1->IndexOfTag(oldTag));
    EXPECT_EQ(Active()->KernelType(), ktIE);
    EXPECT_EQ(Win->btnConvert->NormalName(), "IE_N");
    // The click above stored Webkit for this host while the active page is on IE. That mismatch is
    // what sends the address to a new tab instead of loading it here.
    Enter(b);
    ASSERT_EQ(Tabs(), 3);
    EXPECT_EQ(Active()->KernelType(), ktWebKit);
    EXPECT_TRUE(WaitFor([&] { return ActiveShows(b); }));
    EXPECT_EQ(Win->MyBrowser1->GetPageByID(oldTag)->IEBrowser()->LocationURL(), a)
        << "the IE tab keeps its page";
}

TEST_F(MainWindowTest, EnterNormalisesAndPicksEngineAndTab) {
    Make({});
    ASSERT_EQ(Tabs(), 1);
    // A host with a dot and no scheme, not in the memory, typed into an IE tab: loaded here.
    Enter(Host + "/a.html");
    EXPECT_EQ(Tabs(), 1);
    EXPECT_TRUE(WaitFor([&] { return ActiveShows("http://" + Host + "/a.html"); }));
    // Loading in place also records the engine used, and the next step depends on this entry.
    EXPECT_EQ(Ini().ReadString("URL", Host), "IE");
    EXPECT_EQ(Win->cbURL->TypedAddresses().front(), "http://" + Host + "/a.html");

    // The same host typed into a Chromium tab opens a new IE tab; the Chromium page stays.
    Win->ChromeTabs1->OnButtonAddExClick();
    // This button adds a Chromium tab, the counterpart of OnButtonAddClick, which adds one on IE.
    ASSERT_EQ(Tabs(), 2);
    const int chromiumTag = ActiveTag();
    Enter(Host + "/b.html");
    ASSERT_EQ(Tabs(), 3);
    EXPECT_EQ(Active()->KernelType(), ktIE);
    EXPECT_TRUE(WaitFor([&] { return ActiveShows("http://" + Host + "/b.html"); }));
    EXPECT_EQ(Win->MyBrowser1->GetPageByID(chromiumTag)->KernelType(), ktWebKit);

    // A value that is neither "IE" nor "Webkit" counts as no choice: loaded in place and
    // rewritten with the active page's engine.
    TProfileFile(Dir + "Config.ini").WriteString("URL", Host, "webkit");
    Win->ChromeTabs1->SetActiveIndex(Win->ChromeTabs1->IndexOfTag(chromiumTag));
    Enter("http://" + Host + "/a.html");
    EXPECT_EQ(Tabs(), 3);
    EXPECT_TRUE(WaitFor([&] { return ActiveShows("http://" + Host + "/a.html"); }));
    // The lower-case "webkit" written above did not match, so the page loaded in the active
    // Chromium tab and the entry now has the exact spelling.
    EXPECT_EQ(Ini().ReadString("URL", Host), "Webkit");

    // Commands of the private scheme open nothing; ".stp" files go to the answer page.
    Enter("ovx://paper.stp");
    EXPECT_EQ(Tabs(), 3);
    EXPECT_FALSE(Win->PendingAnswerFile.has_value());
    Enter("/home/me/paper.stp");
    // The path is kept here while a separate answer page opens for it, so the tab count rises from
    // 3 to 4.
    EXPECT_EQ(Win->PendingAnswerFile, "/home/me/paper.stp");
    EXPECT_EQ(Tabs(), 4) << "the template's host is not remembered: answer page opens on IE";
    EXPECT_EQ(Active()->KernelType(), ktIE);
    EXPECT_EQ(Win->cbURL->Text(), "/home/me/paper.stp") << "the bar names the answer file";
}

// The zoom level belongs to the page, and the button and menu follow whichever tab is active. The
// engine's own factor can be reset by a load, so the level has to be applied again afterwards.
TEST_F(MainWindowTest, ZoomMenuStatePerTabAcrossNavigation) {
    TProfileFile(Dir + "Config.ini").WriteString("URL", Host, "Webkit");
    Make({Server.Url("/a.html")});
    TBrowserPage* chromium = Active();
    ASSERT_EQ(chromium->KernelType(), ktWebKit);
    ASSERT_TRUE(WaitFor([&] { return !chromium->isLoading(); }));
    // The argument is a position in the zoom menu, not a percentage: 3 gives 150% and 8, used
    // further down, gives 400%.
    Win->ChooseZoom(3);
    EXPECT_EQ(Win->btnZoom->text(), "   150%");
    EXPECT_EQ(chromium->sZoom(), "150%");
    EXPECT_DOUBLE_EQ(chromium->View()->zoomFactor(), 1.5);

    Win->ChromeTabs1->OnButtonAddClick(); // blank IE tab at 100%
    EXPECT_EQ(Win->btnZoom->text(), "   100%");
    EXPECT_EQ(Win->CheckedZoomItem()->text(), "100%");
    // Three steps down in all: 100% to 75%, 75% to 50%, then from the lowest level back to 100%.
    Win->ZoomStep(false);
    EXPECT_EQ(Active()->sZoom(), "75%");
    Win->ZoomStep(false);
    Win->ZoomStep(false);
    EXPECT_EQ(Active()->sZoom(), "100%") << "stepping down from 50% gives 100%";

    // Back on the first tab the button must show 150% again, although the IE tab was stepped in
    // between.
    Win->ChromeTabs1->SetActiveIndex(0);
    EXPECT_EQ(Win->btnZoom->text(), "   150%");
    EXPECT_EQ(Win->CheckedZoomItem()->objectName(), "mi150");

    chromium->Load(Server.Url("/b.html"));
    ASSERT_TRUE(WaitFor(
        [&] { return chromium->URL() == Server.Url("/b.html") && !chromium->isLoading(); }));
    // Changes the view behind the page's back, so the page's stored 150% and the real factor
    // differ until the reload ends.
    chromium->View()->setZoomFactor(1.0); // as the engine does when a new site loads
    chromium->Reload();
    EXPECT_TRUE(WaitFor([&] { return chromium->View()->zoomFactor() == 1.5; }))
        << "the tab's level is applied again at load end";

    // The step starts from the stored 150%, so the next level is 200%.
    Win->ZoomStep(true);
    EXPECT_EQ(chromium->sZoom(), "200%");
    Win->ChooseZoom(8);
    Win->ZoomStep(true);
    EXPECT_EQ(chromium->sZoom(), "100%") << "stepping up from 400% gives 100%";
}

TEST_F(MainWindowTest, BackgroundTitleChangesOnlyItsTab) {
    Make({Server.Url("/a.html")});
    ASSERT_TRUE(WaitFor([&] { return Win->ChromeTabs1->CaptionAt(0) == "Page A"; }));
    // Taken while Page A is in front, to be compared after the other page has reported its title.
    const QString caption = Win->windowTitle();
    Win->MyBrowser1->AddPage(ktWebKit, Server.Url("/b.html"), false, true, "100%");
    ASSERT_EQ(Tabs(), 2);
    // The tab strip made the new tab active; put the first one back in front.
    Win->ChromeTabs1->SetActiveIndex(0);
    // Waiting on the tab's caption proves that the title did arrive; only then does an unchanged
    // window title mean anything.
    ASSERT_TRUE(WaitFor([&] { return Win->ChromeTabs1->CaptionAt(1) == "Page B"; }));
    EXPECT_EQ(Win->windowTitle(), caption);
    EXPECT_NE(Win->windowTitle(), "Page B");
}

TEST_F(MainWindowTest, CloseSequenceConfirmsAndWritesGeometry) {
    Make({Server.Url("/a.html")});
    Win->ChromeTabs1->OnButtonAddExClick();
    ASSERT_EQ(Tabs(), 2);
    QString hint;
    // close() blocks in the modal dialog, so the reply must be armed beforehand. A timer looks
    // every 50 ms for the dialog, notes its hint, presses the buttons and then removes itself. The
    // two flags are captured by value because they are gone once this lambda returns.
    auto answer = [&](bool remember, bool close) {
        QTimer* poll = new QTimer(Win.get());
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll, remember, close] {
            auto* dlg = qobject_cast<TfrmCloseConfirm*>(QApplication::activeModalWidget());
            if (!dlg) return;
            poll->deleteLater();
            hint = dlg->lbHint->text();
            if (remember) dlg->cbRemember->click();
            (close ? dlg->btnClose : dlg->btnCancel)->click();
        });
        poll->start(50);
    };
    answer(true, false);
    EXPECT_FALSE(Win->close());
    // The hint names the number of open tabs, two here.
    EXPECT_TRUE(hint.contains("2"));
    // Cancelling must leave the window running: the end of the program is not requested and
    // Closing() is false again.
    EXPECT_EQ(Ended, 0);
    EXPECT_EQ(Ini().ReadString("Setting", "DirCloseForm"), "0")
        << "ticking then cancelling stores 0";
    EXPECT_FALSE(Win->Closing());

    // Values unlike the stored 20, 10, 1000 and 700, so the checks below can tell a fresh write
    // from the old entries.
    Win->move(33, 44);
    Win->resize(900, 650);
    answer(false, true); // the running window still asks until the next start
    EXPECT_TRUE(Win->close());
    EXPECT_EQ(Ended, 1);
    const TProfileFile ini = Ini();
    EXPECT_EQ(ini.ReadInteger("Setting", "FormLeft", -1), 33);
    EXPECT_EQ(ini.ReadInteger("Setting", "FormTop", -1), 44);
    EXPECT_EQ(ini.ReadInteger("Setting", "FormWidth", -1), 900);
    EXPECT_EQ(ini.ReadInteger("Setting", "FormHeight", -1), 650);
    Win.reset();

    // Next start: no confirmation even with two tabs.
    Make({Server.Url("/a.html"), Server.Url("/b.html")});
    ASSERT_EQ(Tabs(), 2);
    // No reply is armed this time; DirCloseForm=0 from the first window must suppress the dialog.
    EXPECT_TRUE(Win->close());
    // The count belongs to the fixture, not the window, so it goes on from 1.
    EXPECT_EQ(Ended, 2);
}

TEST_F(MainWindowTest, TabsMirrorPagesAndLastPageEndsWithoutCloseSequence) {
    Make({Server.Url("/a.html")});
    Win->ChromeTabs1->OnButtonAddExClick();
    Win->ChromeTabs1->OnButtonAddClick();
    ASSERT_EQ(Tabs(), 3);
    // Tags are noted up front because the indexes shift as tabs close.
    const int first = Win->ChromeTabs1->TagAt(0), middle = Win->ChromeTabs1->TagAt(1),
              last = Win->ChromeTabs1->TagAt(2);
    Win->ChromeTabs1->SetActiveIndex(1);
    // Emits the tab bar's signal directly, as a click on the tab's close button would.
    Win->ChromeTabs1->Bar()->tabCloseRequested(1);
    ASSERT_EQ(Tabs(), 2);
    // Closing the active middle tab activates its right-hand neighbour, and page and tab must
    // agree on it.
    EXPECT_EQ(ActiveTag(), last);
    EXPECT_EQ(Win->MyBrowser1->ActivePageID(), last);
    EXPECT_EQ(Win->MyBrowser1->GetPageByID(middle), nullptr);

    // A page that closes itself takes its tab with it.
    Win->MyBrowser1->ClosePage(last, true);
    ASSERT_EQ(Tabs(), 1);
    EXPECT_EQ(ActiveTag(), first);

    // Closing the only tab left ends the program straight from the tab strip, without
    // Win->close().
    Win->ChromeTabs1->Bar()->tabCloseRequested(0);
    EXPECT_EQ(Ended, 1);
    EXPECT_EQ(Ini().ReadInteger("Setting", "FormLeft", -1), 20) << "no geometry saved on this path";
}

TEST_F(MainWindowTest, NewBlankTabFocusesAddressBarAndDropsOpenPages) {
    Make({Server.Url("/a.html")});
    Win->activateWindow();
    Win->ChromeTabs1->OnButtonAddClick();
    EXPECT_EQ(Active()->KernelType(), ktIE);
    // Focus is given a little later by a timer, so the selection can be checked only after it has
    // stopped.
    EXPECT_TRUE(Win->FocusTimer->isActive());
    ASSERT_TRUE(WaitFor([&] { return !Win->FocusTimer->isActive(); }, 2000));
    EXPECT_EQ(Win->cbURL->lineEdit()->selectedText(), Win->cbURL->lineEdit()->text());

    QMimeData words;
    words.setText("no dot here");
    // Dropped text without a dot is not taken as an address, and no tab opens.
    Win->OpenDropped(&words);
    EXPECT_EQ(Tabs(), 2);

    QMimeData link;
    link.setText(QString::fromStdString(Server.Url("/b.html")));
    Win->OpenDropped(&link);
    ASSERT_EQ(Tabs(), 3);
    EXPECT_EQ(Active()->KernelType(), ktIE);

    QMimeData files;
    // Each dropped entry gets its own tab, in order: the folder at index 3 on IE, the file at
    // index 4 on Chromium.
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(Dir)),
                   QUrl::fromLocalFile(QString::fromStdString(Dir + "Config.XML"))});
    Win->OpenDropped(&files);
    ASSERT_EQ(Tabs(), 5);
    EXPECT_EQ(Win->MyBrowser1->GetPageByIndex(3)->KernelType(), ktIE);
    EXPECT_EQ(Win->MyBrowser1->GetPageByIndex(4)->KernelType(), ktWebKit);
}

TEST_F(MainWindowTest, StartsMaximisedOnlyWhenBothStoredSidesFillTheScreen) {
    // Only the width exceeds the screen here; the height is still 700 from SetUp, so the stored
    // position applies.
    TProfileFile(Dir + "Config.ini").WriteInteger("Setting", "FormWidth", 10000);
    Make({"about:blank"});
    EXPECT_FALSE(Win->isMaximized());
    EXPECT_EQ(Win->pos(), QPoint(20, 10));
    Win.reset();
    // The width of 10000 is still in the file, so now both sides are too large and the window
    // starts maximised.
    TProfileFile(Dir + "Config.ini").WriteInteger("Setting", "FormHeight", 10000);
    Make({"about:blank"});
    EXPECT_TRUE(Win->isMaximized());
}

TEST_F(MainWindowTest, ScreenshotOfTwoTabsShowsThePage) {
    // With the program's default skin, so the picture shows the real window.
    const QString source = qEnvironmentVariable("OVX_SOURCE_DIR") + "/data/program/Skins/Default";
    // QFile::copy does not create folders, so the target must exist before the loop.
    QDir().mkpath(QString::fromStdString(Dir + "Skins/Default"));
    for (const QString& name : QDir(source).entryList(QDir::Files))
        QFile::copy(source + "/" + name, QString::fromStdString(Dir + "Skins/Default/") + name);
    TProfileFile(Dir + "Config.ini").WriteString("URL", Host, "Webkit");
    Make({Server.Url("/red.html")});
    EXPECT_TRUE(Win->Skin().has_value()) << "the default skin is applied";
    Win->MyBrowser1->AddPage(ktIE, Server.Url("/a.html"), false, true, "100%");
    ASSERT_EQ(Tabs(), 2);
    // Adding the IE tab brought it to the front; the red page has to be visible to be grabbed.
    Win->ChromeTabs1->SetActiveIndex(0);
    ASSERT_TRUE(
        WaitFor([&] { return Win->ChromeTabs1->CaptionAt(0) == "Red" && !Active()->isLoading(); }));

    // The page area counts as shown once most of it has the page's red.
    QImage shot;
    // Samples every seventh pixel, five pixels in from the edges, and returns the share that is
    // red. An area too small to sample gives 0 instead of a division by zero.
    auto redShare = [&] {
        shot = Win->grab().toImage();
        const QRect area = Win->MyBrowser1->geometry();
        int red = 0, total = 0;
        for (int y = area.top() + 5; y < area.bottom() - 5; y += 7)
            for (int x = area.left() + 5; x < area.right() - 5; x += 7) {
                const QColor c = shot.pixelColor(x, y);
                // The page's #c00 is (204, 0, 0) and passes; a white pixel fails on green and
                // blue.
                red += c.red() > 150 && c.green() < 60 && c.blue() < 60;
                ++total;
            }
        return total ? double(red) / total : 0.0;
    };
    // Polled because painting can lag behind the end of loading. Each try takes a new picture, so
    // shot holds the last one for the save below.
    EXPECT_TRUE(WaitFor([&] { return redShare() > 0.8; }, 10000)) << "page area is blank";
    // Falls back to the system's temporary folder when the variable is not set.
    const QString dir = qEnvironmentVariable("OVX_BUILD_DIR", QDir::tempPath()) + "/test-artifacts";
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + "/main-window-two-tabs.png"));
}

} // namespace
} // namespace ovx
