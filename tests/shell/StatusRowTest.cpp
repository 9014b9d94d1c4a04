// The status row of the main window: its picture follows the active page's state, and a
// download saved without a question shows there with its name and a way to open it.
#include "MainWindowFixture.h"
#include "shell/wiring/DownloadNotice.h"
#include "shell/wiring/DownloadWiring.h"
#include "shell/wiring/LoginStatus.h"

#include <QFileInfo>
#include <QLabel>
#include <QToolButton>
#include <QWebEnginePage>
#include <csignal>

namespace ovx {
namespace {

using test::MainWindowTest;
using test::WaitFor;

QImage StatusPicture(const TfrmMain& window) {
    return window.img_Status->pixmap().toImage();
}

TEST_F(MainWindowTest, ACrashedPageShowsNoTickInTheStatusRow) {
    Make({Server.Url("/a.html")});
    ASSERT_TRUE(WaitFor([&] { return Win->windowTitle() == "Page A" && !Active()->isLoading(); }));
    const QImage ok = StatusPicture(*Win);
    ASSERT_FALSE(ok.isNull());
    TBrowserPage* page = Active();
    const qint64 pid = page->WebPage()->renderProcessPid();
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return page->Crashed(); }));
    EXPECT_EQ(Win->StatusPanel->text().toStdString(), "网页已崩溃");
    EXPECT_NE(StatusPicture(*Win), ok) << "a tick beside a crashed page";

    // Another tab shows its own state, and the crashed one shows the warning again.
    Win->ChromeTabs1->OnButtonAddExClick();
    ASSERT_TRUE(WaitFor([&] { return Active() != page; }));
    EXPECT_TRUE(WaitFor([&] { return StatusPicture(*Win) == ok; }));
    Win->ChromeTabs1->SetActiveIndex(0);
    ASSERT_TRUE(WaitFor([&] { return Active() == page; }));
    EXPECT_NE(StatusPicture(*Win), ok);

    // Loaded again, the page is well and the tick is back.
    page->Reload();
    EXPECT_TRUE(WaitFor([&] { return !page->Crashed() && !page->isLoading(); }));
    EXPECT_TRUE(WaitFor([&] { return StatusPicture(*Win) == ok; }));
}

TEST_F(MainWindowTest, ADownloadSavedWithoutAQuestionShowsItsNameAndCanBeOpened) {
    Server.AddSlow("/notes.pdf", QByteArray(200000, 'p'), 600, "application/pdf");
    Make({"about:blank"});
    Win->ChromeTabs1->OnButtonAddExClick(); // the file is fetched through a Chromium page
    ASSERT_TRUE(WaitFor([&] { return Active()->KernelType() == ktWebKit; }));
    Win->MyBrowser1->Options().AutoDown = true;
    TDownloadNotice* notice = Win->Downloads->Notice();
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());
    Win->MyBrowser1->DownloadFile(Server.Url("/notes.pdf"));
    // While it runs: the name, nothing to open yet.
    ASSERT_TRUE(WaitFor([&] { return notice->isVisible(); }));
    EXPECT_TRUE(notice->lbText->text().contains("notes.pdf"))
        << notice->lbText->text().toStdString();
    EXPECT_FALSE(notice->btnOpen->isVisible());
    // Once there: the name and the link that opens the file.
    auto& manager = Win->MyBrowser1->DownloadManager();
    ASSERT_TRUE(
        WaitFor([&] { return manager.ItemsCount() == 1 && manager.GetDownloadItem(0)->Complete(); },
                20000));
    EXPECT_TRUE(WaitFor([&] { return notice->btnOpen->isVisible(); }));
    EXPECT_TRUE(notice->lbText->text().contains("notes.pdf"));
    EXPECT_EQ(notice->btnOpen->text().toStdString(), "打开文件");
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(Dir + "Download/notes.pdf")));
    // The notice sits in the status row, beside the status text.
    EXPECT_EQ(notice->parentWidget(), Win.get());
    EXPECT_LT(std::abs(notice->geometry().center().y() - Win->StatusPanel->geometry().center().y()),
              4);
}

TEST_F(MainWindowTest, ASavedPaperIsConfirmedWithALinkToItsFolder) {
    Make({"about:blank"});
    TDownloadNotice* notice = Win->Downloads->Notice();
    notice->ShowSaved(QString::fromStdString(Dir + "papers/exam one.sep"));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->lbText->text().contains("exam one.sep"))
        << notice->lbText->text().toStdString();
    EXPECT_TRUE(notice->btnOpen->isVisible());
    EXPECT_EQ(notice->btnOpen->text().toStdString(), "打开所在文件夹");
}

TEST_F(MainWindowTest, TheStatusRowShowsWhoIsLoggedIn) {
    Make({"about:blank"});
    EXPECT_EQ(Win->findChild<QLabel*>("lbLoggedIn"), nullptr);
    QLabel* user = ShowLoggedInUser(*Win, 10086);
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->isVisible());
    EXPECT_EQ(user->text().toStdString(), "已登录：Vorix号 10086");
    EXPECT_LT(std::abs(user->geometry().center().y() - Win->StatusPanel->geometry().center().y()),
              4);
    // One label for the session; nobody logged in, nothing shown.
    EXPECT_EQ(ShowLoggedInUser(*Win, 0), user);
    EXPECT_FALSE(user->isVisible());
}

} // namespace
} // namespace ovx
