// The download list of the main window: rows for real downloads from 127.0.0.1, the status
// button, and closing the window while a download runs.
#include "common/AccessibleTree.h"
#include "common/TempDir.h"
#include "pageengine/HttpTestServer.h"
#include "pageengine/PageTestEnv.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "platform/Registry.h"
#include "shell/toolbar/PictureButton.h"
#include "shell/windows/NoticeBar.h"
#include "shell/windows/frmDownloads.h"
#include "shell/windows/frmMain.h"
#include "shell/wiring/DownloadWiring.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/mount.h>

namespace ovx {
namespace {

using test::Pump;
using test::WaitFor;

// Runs the main window against a local HTTP server and follows downloads through the manager, the
// download list, the status button and the notice bar. SetUp registers a slow and a quick file,
// writes the settings into a temporary folder and opens a blank page, so a test can start a
// download at once through MyBrowser1. The tests wait for a state of the manager before they read
// the widgets, because transfers go on while they look. EndProcess only counts in Ended, so a test
// can close the window and carry on.
class DownloadListTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server.Handle("/slow.bin", [](const test::THttpRequest&) {
            test::THttpReply r;
            r.Type = "application/octet-stream";
            r.Headers.append(qMakePair(QByteArray("Content-Disposition"),
                                       QByteArray("attachment; filename=\"实验数据.bin\"")));
            // 3 << 20 is 3145728 bytes, which makes 96 chunks of 32 KiB; at 40 ms a chunk the
            // transfer takes about 3.8 seconds. The tests need that time to see a download in
            // progress, and the size must stay above the 1 MiB disk of the disk-full test.
            r.PatternSize = 3 << 20;
            r.ChunkBytes = 32 << 10;
            r.ChunkDelayMs = 40;
            return r;
        });
        Server.Handle("/paper.pdf", [](const test::THttpRequest&) {
            test::THttpReply r;
            r.Type = "application/pdf";
            r.Headers.append(qMakePair(QByteArray("Content-Disposition"),
                                       QByteArray("attachment; filename=\"paper.pdf\"")));
            // 200 KiB with no chunk delay set, so this file can be finished before a test starts
            // the slow one.
            r.PatternSize = 200 << 10;
            return r;
        });
        // Both settings files have to exist before the window is made, since it is given this
        // folder as its own.
        Temp.Write("Config.ini", "[Setting]\nDirCloseForm=0\nFormHeight=700\nFormWidth=1000\n");
        Temp.Write("Config.XML", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>"
                                 "<SkinName Value=\"Default\"/></Config>");
        TShellContext ctx;
        ctx.Folders = TAppFolders::For(Temp.Path() + "/", Temp.Path() + "/");
        ctx.Profiles = test::GProfiles;
        // The window gets only the address, so Hkcu has to outlive it; TearDown sees to that by
        // destroying Win first.
        ctx.UserRegistry = &Hkcu;
        ctx.EndProcess = [this] { ++Ended; };
        Win = std::make_unique<TfrmMain>(std::move(ctx));
        Win->FormShow({});
        Win->OpenHost(ktWebKit, "about:blank");
    }
    void TearDown() override {
        // The window goes while the server, folder and registry it was given still exist. The next
        // line then frees what was handed to deleteLater, as no event loop runs here to do it.
        Win.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TDcefBrowserDownloadManager& Manager() { return Win->MyBrowser1->DownloadManager(); }

    test::THttpTestServer Server;
    test::TTempDir Temp;
    TRegistry Hkcu{THive::HKCU};
    std::unique_ptr<TfrmMain> Win;
    int Ended = 0;
};

TEST_F(DownloadListTest, RowsFollowTheDownloadsAndAShotIsSaved) {
    Win->MyBrowser1->DownloadFile(Server.Url("/paper.pdf"));
    ASSERT_TRUE(WaitFor(
        [&] { return Manager().ItemsCount() == 1 && Manager().GetDownloadItem(0)->Complete(); }));
    // Started only after the first file is complete, so index 0 is the finished download and index
    // 1 the running one, in the manager and in the rows alike.
    Win->MyBrowser1->DownloadFile(Server.Url("/slow.bin"));
    ASSERT_TRUE(WaitFor([&] {
        // 400 << 10 is 409600 bytes, about 13 percent of the file: clearly under way, with enough
        // left for the checks of a running row.
        return Manager().ItemsCount() == 2 &&
               Manager().GetDownloadItem(1)->ReceivedBytes() > (400 << 10);
    }));
    EXPECT_EQ(Win->btnDownload->NormalName(), "DownLoad_D")
        << "the button shows a running download";

    Win->btnDownload->click();
    TfrmDownloads* list = Win->Downloads->List();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->Rows().size(), 2u);
    const auto& done = list->Rows()[0];
    const auto& running = list->Rows()[1];
    EXPECT_EQ(done.Name->text(), "paper.pdf");
    EXPECT_TRUE(done.Status->text().startsWith("已完成"));
    EXPECT_TRUE(done.Open->isVisibleTo(list));
    EXPECT_FALSE(done.Cancel->isVisibleTo(list));
    EXPECT_EQ(running.Name->text(), "实验数据.bin");
    EXPECT_TRUE(running.Cancel->isVisibleTo(list));
    // The bar may lag behind the received bytes, so this waits for a value strictly between 20 and
    // 100 instead of reading it once.
    ASSERT_TRUE(
        WaitFor([&] { return running.Progress->value() > 20 && running.Progress->value() < 100; }));
    EXPECT_TRUE(running.Status->text().contains("/s — ")) << running.Status->text().toStdString();
    // A reader hears every row's controls, each bar by its file.
    std::string unnamed;
    // Joins all problems into one string, so that a failure names every control at once and not
    // just the first.
    for (const std::string& p : test::AccessibleProblems(list))
        unnamed += "\n  " + p;
    EXPECT_EQ(unnamed, "");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(running.Progress)->text(QAccessible::Name),
              "实验数据.bin");
    Pump(300);
    const QString dir = qEnvironmentVariable("OVX_BUILD_DIR", QDir::tempPath()) + "/test-artifacts";
    QDir().mkpath(dir);
    EXPECT_TRUE(list->grab().save(dir + "/download-list.png"));

    // Finished rows can be cleared; the running one stays until it ends.
    list->btnClear->click();
    // The rows have moved up, so they are read afresh from here on; the earlier references to the
    // finished and running rows are not used again.
    ASSERT_EQ(list->Rows().size(), 1u);
    EXPECT_EQ(list->Rows()[0].Name->text(), "实验数据.bin");
    // Index 0 is now the slow file, which shows that clearing drops the finished item from the
    // manager as well as from the list. The longer limit leaves room for the rest of the transfer.
    ASSERT_TRUE(WaitFor([&] { return Manager().GetDownloadItem(0)->Complete(); }, 30000));
    EXPECT_TRUE(list->Rows()[0].Status->text().startsWith("已完成"));
    EXPECT_EQ(Win->btnDownload->NormalName(), "DownLoad_N");
}

// A download folder on a disk too small for the file: the list and the notice bar say "disk
// full", not that the user cancelled.
TEST_F(DownloadListTest, ADownloadThatFillsTheDiskSaysDiskFull) {
    const std::string folder = Temp / "Download";
    std::filesystem::create_directories(folder);
    // The mount must cover the folder before the download starts. With 1 MiB of space the 3 MiB
    // file fails after roughly a third.
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    // Unmounts on every way out of the test, including a failed ASSERT. That happens before
    // TearDown, when the window is still alive and may hold files open there, so MNT_DETACH is
    // used: a plain unmount would fail as busy.
    struct TUnmount {
        std::string Folder;
        ~TUnmount() { ::umount2(Folder.c_str(), MNT_DETACH); }
    } unmount{folder};

    Win->MyBrowser1->DownloadFile(Server.Url("/slow.bin"));
    ASSERT_TRUE(WaitFor(
        [&] { return Manager().ItemsCount() == 1 && Manager().GetDownloadItem(0)->Canceled(); },
        30000));
    // A full disk also ends as Canceled; only the failure code tells it apart from a download the
    // user stopped.
    EXPECT_EQ(Manager().GetDownloadItem(0)->Failure(), kDownloadDiskFull);
    Win->btnDownload->click();
    ASSERT_EQ(Win->Downloads->List()->Rows().size(), 1u);
    EXPECT_EQ(Win->Downloads->List()->Rows()[0].Status->text(), QStringLiteral("磁盘已满"));
    const QString notice = TNoticeBar::Of(*Win).Text();
    EXPECT_TRUE(notice.contains(QStringLiteral("实验数据.bin")) &&
                notice.contains(QStringLiteral("磁盘已满")))
        << notice.toStdString();
    EXPECT_TRUE(TNoticeBar::Of(*Win).isVisible());
    const QString dir = qEnvironmentVariable("OVX_BUILD_DIR", QDir::tempPath()) + "/test-artifacts";
    QDir().mkpath(dir);
    Win->grab().save(dir + "/download-disk-full-window.png");
    Win->Downloads->List()->grab().save(dir + "/download-disk-full-list.png");
}

// Rows made while a download's size was still unknown show it once it is known: each bar
// follows its own download. An empty list says so in words.
TEST_F(DownloadListTest, EachBarFollowsItsOwnDownload) {
    Win->btnDownload->click();
    TfrmDownloads* list = Win->Downloads->List();
    ASSERT_NE(list, nullptr);
    auto* none = list->findChild<QLabel*>(QStringLiteral("lbNoDownloads"));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->isVisibleTo(list));
    EXPECT_EQ(none->text(), QStringLiteral("没有下载"));

    // The list is open from the start, so every row is made as its download begins.
    for (int i = 0; i < 3; ++i)
        Win->MyBrowser1->DownloadFile(Server.Url("/slow.bin"));
    ASSERT_TRUE(WaitFor([&] {
        if (Manager().ItemsCount() != 3) return false;
        for (int i = 0; i < 3; ++i) {
            const TDcefDownloadItem* item = Manager().GetDownloadItem(i);
            // Each item needs 300 KiB, nearly 10 percent, while none may be complete, so all three
            // bars are compared in mid-transfer.
            if (item->ReceivedBytes() < (300 << 10) || item->Complete()) return false;
        }
        return true;
    }));
    ASSERT_EQ(list->Rows().size(), 3u);
    EXPECT_FALSE(none->isVisibleTo(list));
    for (int i = 0; i < 3; ++i) {
        const QProgressBar* bar = list->Rows()[size_t(i)].Progress;
        const TDcefDownloadItem* item = Manager().GetDownloadItem(i);
        // Multiplies before dividing, because integer division first would give 0 until the end.
        // For example 1048576 of 3145728 bytes gives 33.
        const int expected = int(item->ReceivedBytes() * 100 / item->TotalBytes());
        // A QProgressBar with a maximum of 0 shows as busy; 100 means that the row has taken up
        // the known size.
        EXPECT_EQ(bar->maximum(), 100) << "row " << i << " still runs as busy";
        EXPECT_LT(bar->value(), 90) << "row " << i;
        // The item is read after the bar was last updated and may be ahead of it, hence the 15
        // points of leeway.
        EXPECT_NEAR(bar->value(), expected, 15) << "row " << i;
    }
    // Clearing leaves running rows in place, so all three downloads must end before the list can
    // become empty.
    ASSERT_TRUE(WaitFor([&] { return !Manager().Downloading(); }, 30000));
    list->btnClear->click();
    EXPECT_TRUE(list->Rows().empty());
    EXPECT_TRUE(none->isVisibleTo(list));
    EXPECT_EQ(none->text(), QStringLiteral("没有下载")) << "no stray mark in the empty list";
}

TEST_F(DownloadListTest, ClosingWhileDownloadingAsksFirst) {
    Win->MyBrowser1->DownloadFile(Server.Url("/slow.bin"));
    ASSERT_TRUE(WaitFor([&] { return Manager().Downloading(); }));
    // No has to come first: it leaves the window and the download as they were, so the same close
    // can be tried again with Yes.
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        QString text;
        // Set before close(), which does not return until the question is answered. The timer
        // fires inside the box's own event loop, notes the text and presses the button.
        QTimer::singleShot(300, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                box->button(answer)->click();
            }
        });
        Win->close();
        // The question names the number of running downloads, here one. The text would still be
        // empty if no box had appeared.
        EXPECT_TRUE(text.contains("1")) << text.toStdString();
        if (answer == QMessageBox::No) {
            EXPECT_TRUE(Win->isVisible());
            EXPECT_EQ(Ended, 0);
            EXPECT_TRUE(Manager().Downloading());
        }
    }
    // Still exactly one after both rounds: No did not end the program, and Yes ended it once and
    // cancelled the download.
    EXPECT_EQ(Ended, 1);
    EXPECT_TRUE(WaitFor([&] { return Manager().GetDownloadItem(0)->Canceled(); }));
}

TEST_F(DownloadListTest, ClosingWaitsForDownloadsWhenTheOptionsSaySo) {
    Win->MyBrowser1->Options().TerminateAppWhenDownloading = true;
    Win->MyBrowser1->DownloadFile(Server.Url("/slow.bin"));
    ASSERT_TRUE(WaitFor([&] { return Manager().Downloading(); }));
    Win->close();
    // The window disappears at once, but EndProcess is held back until the download is done.
    EXPECT_FALSE(Win->isVisible());
    EXPECT_EQ(Ended, 0) << "no question, and no end before the download";
    ASSERT_TRUE(WaitFor([&] { return Ended == 1; }, 30000));
    // Complete and not cancelled, which is the difference from answering Yes in the test above.
    EXPECT_TRUE(Manager().GetDownloadItem(0)->Complete());
}

} // namespace
} // namespace ovx
