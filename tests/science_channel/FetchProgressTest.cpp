// The fetch progress window against a slow server on 127.0.0.1.
#include "science/channel/FetchProgress.h"
#include "science/channel/ProfileFetcher.h"

#include "containers/ScienceTestSupport.h"
#include "pageengine/PageTestEnv.h"

#include <QDir>
#include <QProgressDialog>
#include <QPushButton>
#include <gtest/gtest.h>

namespace ovx {
namespace {

using test::WaitFor;

TEST(FetchProgress, ShowsForASlowFetchGoesWhenItEndsAndCancelsOnRequest) {
    test::TLocalHttpServer server;
    server.Add("/quick.spd", "quick");
    server.AddSlow("/slow.spd", "slow", 1500);
    test::TTempDir out;
    TProfileFetcher fetcher(test::GProfiles->IE());
    QProgressDialog dialog;
    ShowFetchProgress(fetcher, dialog, {"提示", "正在下载试卷文件…", "取消"});

    using R = TProfileFetcher::TResult;
    struct TCase {
        const char* Path;
        bool Cancel;
        bool Shown; // only asked of slow fetches: a quick one may or may not pass 0.3 s
        R Result;
    } cases[] = {{"/missing.spd", false, false, R::Failed},
                 {"http://127.0.0.1:9/closed.spd", false, false, R::Failed},
                 {"/quick.spd", false, false, R::Fetched},
                 {"/slow.spd", false, true, R::Fetched},
                 // Cancelled while the server has not answered yet.
                 {"/slow.spd", true, true, R::Cancelled},
                 // Shown again after a cancelled one, and gone after it; the cancelled fetch's
                 // late answer does not take this one's place.
                 {"/slow.spd", false, true, R::Fetched}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Path) + (c.Cancel ? " cancelled" : ""));
        bool done = false, shown = false;
        R result = R::Failed;
        const std::string url = c.Path[0] == '/' ? server.Url(c.Path) : c.Path;
        fetcher.Fetch(QUrl(QString::fromStdString(url)), out / "paper.spd", [&](R r) {
            done = true;
            result = r;
        });
        ASSERT_TRUE(WaitFor([&] {
            if (dialog.isVisible() && !shown && !c.Cancel) {
                const QString dir =
                    qEnvironmentVariable("OVX_BUILD_DIR", QDir::tempPath()) + "/test-artifacts";
                QDir().mkpath(dir);
                dialog.grab().save(dir + "/fetch-progress.png");
            }
            shown = shown || dialog.isVisible();
            if (c.Cancel && dialog.isVisible()) dialog.findChild<QPushButton*>()->click();
            return done;
        }));
        if (c.Shown) EXPECT_TRUE(shown);
        EXPECT_EQ(result, c.Result);
        EXPECT_FALSE(dialog.isVisible()) << "the window goes with the last fetch";
        if (c.Result == R::Fetched)
            EXPECT_EQ(test::ReadFile(out / "paper.spd"),
                      c.Path == std::string("/quick.spd") ? "quick" : "slow");
    }
}

// The program closes while a file comes in: the fetcher goes first, and whoever asked must
// hear nothing more (the channel and the progress window may be gone already).
TEST(FetchProgress, AFetcherThatGoesAwayReportsNothingMore) {
    test::TLocalHttpServer server;
    server.AddSlow("/big.spd", QByteArray(60 << 20, 'p'), 0);
    test::TTempDir out;
    int done = 0, busyChanges = 0;
    qint64 received = 0;
    {
        TProfileFetcher fetcher(test::GProfiles->IE());
        fetcher.OnBusyChange = [&](bool) { ++busyChanges; };
        fetcher.OnProgress = [&](qint64 bytes, qint64, const QString&) { received = bytes; };
        fetcher.Fetch(QUrl(QString::fromStdString(server.Url("/big.spd"))), out / "big.spd",
                      [&](TProfileFetcher::TResult) { ++done; });
        ASSERT_TRUE(WaitFor([&] { return received > 0 || done > 0; }));
        ASSERT_EQ(done, 0) << "the file came in before the fetcher could go";
        busyChanges = 0;
    }
    test::Pump(500);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(busyChanges, 0);
}

} // namespace
} // namespace ovx
