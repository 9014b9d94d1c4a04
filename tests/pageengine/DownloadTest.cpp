// Downloads: naming rules, the manager's report order with a scripted engine, and real
// downloads from pages on 127.0.0.1 through the download browser.
#include "HttpTestServer.h"
#include "common/TempDir.h"
#include "pageengine/DialogWatcher.h"
#include "pageengine/PageTestEnv.h"
#include "pageengine/downloads/DownloadManager.h"
#include "pageengine/downloads/DownloadNaming.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"

#include "pageengine/events/PopupWindow.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace ovx {
namespace {

namespace fs = std::filesystem;
using test::Pump;
using test::WaitFor;

// Each pair holds a suggested name and the plain name expected for it. Path parts go with either
// kind of slash, leading dots and control characters are dropped, and bytes that are not valid
// UTF-8 vanish without a substitute. Whatever ends up empty becomes "download": "dir/" has nothing
// after its last slash, and "..." is dots alone.
TEST(DownloadNamingTest, ServerSuggestionsBecomePlainNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../x", "x"},
        {"..\\..\\windows\\evil.exe", "evil.exe"},
        {"/etc/passwd", "passwd"},
        {".bashrc", "bashrc"},
        {"...", "download"},
        {"", "download"},
        {"a\tb\nc\x7f.txt", "abc.txt"},
        {"dir/", "download"},
        {"  spaced  ", "spaced"},
        {"数学试卷.doc", "数学试卷.doc"},
        // Characters that hide the real type: right-to-left override and isolates, zero
        // widths, the byte-order mark, soft hyphen, line separator, C1 controls, tags.
        {"homework\xE2\x80\xAEtxt.desktop", "homeworktxt.desktop"},
        {"\xE2\x81\xA7"
         "a\xE2\x80\x8B\xE2\x80\x8D"
         "b\xE2\x81\xA9.sh",
         "ab.sh"},
        {"\xEF\xBB\xBFnotes\xC2\xAD.txt\xE2\x80\xA8", "notes.txt"},
        {"x\xC2\x85y\xF3\xA0\x80\x81.pdf", "xy.pdf"},
        {"\xE2\x80\xAE.bashrc", "bashrc"},
        {"bad\xFF\xC3utf8.txt", "badutf8.txt"},
        {"\xE2\x80\xAE", "download"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(PlainDownloadName(in), out) << in;
    // Long names keep their extension and leave room for "(n)" and the engine's suffix.
    const std::string longName = std::string(300, 'a') + ".pdf";
    // The cut is taken from the stem: the expected name is kMaxDownloadNameBytes - 4 letters plus
    // the four bytes of ".pdf", so it fills the limit exactly.
    EXPECT_EQ(PlainDownloadName(longName), std::string(kMaxDownloadNameBytes - 4, 'a') + ".pdf");
    std::string han;
    // Each of these characters takes three bytes in UTF-8, so the name is 300 bytes long and has
    // no extension to keep.
    for (int i = 0; i < 100; ++i)
        han += "数";
    const std::string cut = PlainDownloadName(han);
    EXPECT_LE(cut.size(), kMaxDownloadNameBytes);
    // "(99).crdownload" adds 15 bytes, so the cut name may have at most 240 for the whole to fit
    // the 255 bytes that common file systems allow.
    EXPECT_LE((cut + "(99).crdownload").size(), 255u);
    EXPECT_EQ(cut.size() % 3, 0u) << "cut on a character boundary";
}

TEST(DownloadNamingTest, TakenNamesGetTheNextFreeNumber) {
    struct TCase {
        std::string Name;
        std::set<std::string> Existing;
        std::string Expected;
    };
    // With a.txt and a(1).txt to a(99).txt all taken, the search has to go on to three digits and
    // give a(100).txt.
    std::set<std::string> all99{"a.txt"};
    for (int i = 1; i <= 99; ++i)
        all99.insert("a(" + std::to_string(i) + ").txt");
    // The number goes before the last extension, so a.tar.gz becomes a.tar(1).gz. A name without
    // an extension gets it in front, as in (1).README.
    const TCase cases[] = {
        {"a.txt", {}, "a.txt"},
        {"a.txt", {"a.txt"}, "a(1).txt"},
        {"a.txt", {"a.txt", "a(1).txt"}, "a(2).txt"},
        {"a.tar.gz", {"a.tar.gz"}, "a.tar(1).gz"},
        {"README", {"README"}, "(1).README"},
        {"a.txt", all99, "a(100).txt"},
    };
    for (const TCase& c : cases) {
        // The callback is handed full paths, while the sets hold bare names. Dropping four
        // characters removes "/dl/"; a path shorter than that would make substr throw.
        auto exists = [&](const std::string& p) { return c.Existing.count(p.substr(4)) > 0; };
        EXPECT_EQ(DownloadTargetPath("/dl/", c.Name, exists), "/dl/" + c.Expected) << c.Name;
    }
}

// An engine download whose reports the test writes.
class TScriptedDownload : public TEngineDownload {
public:
    // The test plays the engine: it changes the public fields and then passes the object to
    // HandleDownloadUpdated, so each report shows exactly the state set just before it.
    explicit TScriptedDownload(int id) : FId(id) {}
    bool InProgress = true, Completed = false;
    int64_t Received = 0, Total = 100;
    std::string Path;
    int Cancels = 0;
    bool Accept = true;

    bool IsValid() const override { return true; }
    int Id() const override { return FId; }
    bool IsInProgress() const override { return InProgress; }
    bool IsComplete() const override { return Completed; }
    int64_t TotalBytes() const override { return Total; }
    int64_t ReceivedBytes() const override { return Received; }
    // Total must not be zero here. With the default of 100, the percentage equals the bytes
    // received.
    int PercentComplete() const override { return int(Received * 100 / Total); }
    int64_t CurrentSpeed() const override { return 10; }
    double StartTime() const override { return 1; }
    // The end time stays 0 unless the download completed, so a cancelled one never reports an end
    // time of its own.
    double EndTime() const override { return Completed ? 2 : 0; }
    std::string FullPath() const override { return Path; }
    std::string Url() const override { return "http://127.0.0.1/f"; }
    std::string MimeType() const override { return "application/octet-stream"; }
    // Keeps the path the manager chose, so that a test can compare it; the flag in the second
    // parameter is ignored.
    bool Continue(const std::string& path, bool) override {
        Path = path;
        return Accept;
    }
    // Ends the download without setting Completed. That pair, neither in progress nor complete, is
    // how the manager gets to see a cancelled download. The count shows whether the manager really
    // passed the cancel on.
    void Cancel() override {
        ++Cancels;
        InProgress = false;
    }

private:
    int FId;
};

// Follows three downloads through one manager. The order of calls matters: an update registers the
// download, HandleBeforeDownload gives it a path, and the updates after that produce events. The
// callback gets the position in the list, whereas cancelling and looking up go by ID.
TEST(DownloadManagerTest, ReportOrderCancellationAndClear) {
    test::TTempDir dir;
    TDcefBrowserDownloadManager manager;
    std::vector<std::pair<int, TBrowserDownloadUpdatedKind>> events;
    auto onUpdated = [&](int index, TBrowserDownloadUpdatedKind kind) {
        events.emplace_back(index, kind);
    };
    auto a = std::make_shared<TScriptedDownload>(7);
    manager.HandleDownloadUpdated(a, onUpdated);
    EXPECT_TRUE(events.empty()) << "the first report only adds the item";
    EXPECT_EQ(manager.ItemsIdToIndex(7), 0);
    EXPECT_FALSE(manager.CancelDownload(7)) << "no callback before the start report";
    EXPECT_FALSE(manager.CancelDownload(99));
    manager.HandleDownloadUpdated(a, onUpdated);
    EXPECT_TRUE(events.empty()) << "not announced before it has a file name";

    // The suggestion tries to climb one folder up, but the path handed to the engine still lies in
    // Download, which did not exist until now.
    manager.HandleBeforeDownload(a, "../f.bin", dir.Path() + "/Download/", true);
    EXPECT_EQ(a->Path, dir.Path() + "/Download/f.bin");
    EXPECT_TRUE(fs::is_directory(dir.Path() + "/Download")) << "the folder is made";
    EXPECT_EQ(manager.GetItemByID(7)->FileName(), "f.bin");
    for (int received : {10, 50, 90})
        a->Received = received, manager.HandleDownloadUpdated(a, onUpdated);
    // All three fields change before the next report, so the manager never sees a download that
    // has stopped but is not yet complete, which would look like a cancelled one.
    a->Received = 100, a->InProgress = false, a->Completed = true;
    manager.HandleDownloadUpdated(a, onUpdated);
    manager.HandleDownloadUpdated(a, onUpdated); // engines repeat the last report
    // Five reports since the file was named make four events: 10 bytes gives the start, 50 and 90
    // give progress, the first completed report gives the end, and its repeat gives nothing.
    const std::vector<std::pair<int, TBrowserDownloadUpdatedKind>> expected{
        {0, BrowserDownloadUpdated_Start},
        {0, BrowserDownloadUpdated_Progress},
        {0, BrowserDownloadUpdated_Progress},
        {0, BrowserDownloadUpdated_End}};
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(manager.GetItemByID(7)->Complete());
    EXPECT_FALSE(manager.Downloading());

    // A second one, cancelled in the middle; a third that never got an answer.
    auto b = std::make_shared<TScriptedDownload>(8);
    manager.HandleDownloadUpdated(b, onUpdated);
    // The name f.bin is free again: the first download has completed, and a scripted download
    // writes no file that could hold the name on disk.
    manager.HandleBeforeDownload(b, "f.bin", dir.Path() + "/Download/", true);
    manager.HandleDownloadUpdated(b, onUpdated);
    EXPECT_TRUE(manager.Downloading());
    auto c = std::make_shared<TScriptedDownload>(10);
    // An empty callback is accepted. It also keeps this download out of the event list, so the
    // last event checked below is still that of the second one.
    manager.HandleDownloadUpdated(c, nullptr);
    manager.HandleBeforeDownload(c, "f.bin", dir.Path() + "/Download/", true);
    // Cutting five characters removes "f.bin" from the second download's path and leaves the
    // folder. Neither file exists on disk, so the (1) can come only from the manager's knowledge
    // of the running download.
    EXPECT_EQ(c->Path, b->Path.substr(0, b->Path.size() - 5) + "f(1).bin")
        << "a running download's name is taken before its file exists";
    // Cancelling works now because the update after the naming has given this download its start
    // report; before that it would be refused, as it was for ID 7.
    EXPECT_TRUE(manager.CancelDownload(8));
    EXPECT_EQ(b->Cancels, 1);
    manager.HandleDownloadUpdated(b, onUpdated);
    EXPECT_EQ(events.back(), std::make_pair(1, BrowserDownloadUpdated_Canceled));
    EXPECT_TRUE(manager.GetItemByID(8)->Canceled());
    // The scripted engine reports 0 as the end time of a cancelled download, so a positive value
    // here has to come from the manager's side.
    EXPECT_GT(manager.GetItemByID(8)->EndTime(), 0);

    auto refused = std::make_shared<TScriptedDownload>(9);
    TDcefBrowserDownloadManager other;
    // This manager has had no update for ID 9, so it has no item to attach the path to and must
    // stop the download instead.
    other.HandleBeforeDownload(refused, "x", dir.Path() + "/", true);
    EXPECT_EQ(refused->Cancels, 1) << "an unknown download does not go on";

    // Now 7 and 10 are complete and 8 is cancelled. Clearing leaves 8 alone and moves it from
    // index 1 to index 0, so an index must not be kept across Clear, while an ID may.
    c->InProgress = false, c->Completed = true;
    manager.HandleDownloadUpdated(c, nullptr);
    manager.Clear();
    ASSERT_EQ(manager.ItemsCount(), 1) << "completed items go, cancelled ones stay";
    EXPECT_EQ(manager.GetDownloadItem(0)->ID(), 8);
}

TEST(DownloadManagerTest, ExitWaitsForRunningDownloads) {
    TDcefBrowserDownloadManager manager;
    auto a = std::make_shared<TScriptedDownload>(1);
    manager.HandleDownloadUpdated(a, nullptr);
    manager.HandleBeforeDownload(a, "f", "/tmp/", true);
    // Atomic, so that the callback may set it from another thread while this one sleeps.
    std::atomic<bool> exited{false};
    manager.AppExitWhenAllItemStopDownload([&] { exited = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(exited);
    // The state changes first and the report follows; exit is then expected within two seconds.
    a->InProgress = false, a->Completed = true;
    manager.HandleDownloadUpdated(a, nullptr);
    EXPECT_TRUE(test::WaitFor([&] { return exited.load(); }, 2000));
}

// Runs a real browser window against a local server. The reply for /big.bin is built from
// Suggested, Size, Chunk and DelayMs when the request arrives, so a test sets them before it
// starts a download and may change them between two. Downloads land in Folder, and their reports
// collect in Events.
class PageDownloadTest : public ::testing::Test {
protected:
    static constexpr qint64 kBig = 50ll << 20;

    void SetUp() override {
        Server.Handle("/big.bin", [this](const test::THttpRequest&) {
            test::THttpReply r;
            r.Type = "application/octet-stream";
            // The name goes between the quotes as it is, without escaping, so Suggested must not
            // contain a quote itself.
            r.Headers.append(qMakePair(QByteArray("Content-Disposition"),
                                       "attachment; filename=\"" + Suggested + "\""));
            r.PatternSize = Size;
            r.ChunkBytes = Chunk;
            r.ChunkDelayMs = DelayMs;
            return r;
        });
        Server.Page("/links.html", "<html><body><a id='big' href='/big.bin'>big</a></body></html>");
        // The program folder sits inside the test's own folder, so nothing may appear next
        // to it.
        fs::create_directory(Dir.Path() + "/app");
        Browser = std::make_unique<TDcefBrowser>(*test::GProfiles, Dir.Path() + "/app/");
        // One of the tests closes every page and then carries on with the same browser.
        Browser->Options().TerminateAppWhenAllPageClosed = false;
        Browser->resize(800, 600);
        Browser->show();
        Browser->OnDownloadUpdated = [this](int index, TBrowserDownloadUpdatedKind kind) {
            Events.emplace_back(index, kind);
        };
        // The trailing slash is needed, since the tests append file names directly.
        Folder = Dir.Path() + "/app/Download/";
    }
    // The browser goes while the server and the folder still exist. Objects it left to deleteLater
    // are then destroyed at once, rather than in the middle of the next test.
    void TearDown() override {
        Browser.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Waiting for isLoading alone could succeed before the navigation has begun, so the address
    // must match as well. The short pump afterwards gives the page time to be laid out, because
    // ClickLink aims at a fixed point.
    TBrowserPage* OpenLinks(TKernelType kind = ktWebKit) {
        Browser->AddPage(kind, Server.Url("/links.html"), true, true, "100%");
        TBrowserPage* page = Browser->ActivePage();
        const QUrl url(QString::fromStdString(Server.Url("/links.html")));
        EXPECT_TRUE(WaitFor([&] { return page->WebPage()->url() == url && !page->isLoading(); }));
        Pump(200);
        return page;
    }
    // The user clicks the links page's link.
    static void ClickLink(TBrowserPage* page) {
        // A web engine view takes its input through a child widget, which it names as its focus
        // proxy; a click sent to the view itself would not reach the page.
        QWidget* view = page->View()->focusProxy() ? page->View()->focusProxy() : page->View();
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(15, 15));
    }
    // The newest item, or null while the list is empty. Callers that dereference it first make
    // sure that there is one.
    TDcefDownloadItem* Last() {
        auto& m = Browser->DownloadManager();
        return m.ItemsCount() ? m.GetDownloadItem(m.ItemsCount() - 1) : nullptr;
    }
    // Looks at the newest item alone. If an earlier download has already ended, this returns at
    // once, so tests that start another one compare ItemsCount or Events first.
    bool WaitEnded(int timeoutMs = 120000) {
        return WaitFor([&] { return Last() && (Last()->Complete() || Last()->Canceled()); },
                       timeoutMs);
    }
    // Checks the length first and then compares blocks of 1 MiB, so a large file is never held in
    // memory whole. The last block may be shorter: 4096 bytes make a single block of 4096, and 50
    // MiB make 50 full ones.
    static bool SameAsPattern(const std::string& path, qint64 size) {
        QFile f(QString::fromStdString(path));
        if (!f.open(QIODevice::ReadOnly) || f.size() != size) return false;
        for (qint64 at = 0; at < size; at += 1 << 20)
            if (f.read(1 << 20) != test::PatternBytes(at, std::min<qint64>(1 << 20, size - at)))
                return false;
        return true;
    }

    test::TTempDir Dir;
    std::string Folder;
    test::THttpTestServer Server;
    std::unique_ptr<TDcefBrowser> Browser;
    std::vector<std::pair<int, TBrowserDownloadUpdatedKind>> Events;
    QByteArray Suggested = "big.bin";
    qint64 Size = kBig;
    int Chunk = 1 << 20;
    int DelayMs = 0;
};

TEST_F(PageDownloadTest, LinkDownloadsIntoTheFolderInOrderAndIntact) {
    TBrowserPage* page = OpenLinks();
    ClickLink(page); // the user's: a download the page started alone would be asked for
    ASSERT_TRUE(WaitEnded());
    TDcefDownloadItem* item = Last();
    EXPECT_TRUE(item->Complete());
    EXPECT_EQ(item->FullPath(), Folder + "big.bin");
    EXPECT_EQ(item->ReceivedBytes(), kBig);
    EXPECT_TRUE(SameAsPattern(Folder + "big.bin", kBig));
    EXPECT_EQ(Server.Hits("/big.bin"), 2) << "the page's own request was dropped and handed over";
    ASSERT_GE(Events.size(), 3u);
    EXPECT_EQ(Events.front().second, BrowserDownloadUpdated_Start);
    EXPECT_EQ(Events.back().second, BrowserDownloadUpdated_End);
    // Checks what lies strictly between the first and the last event; with three events that is
    // index 1 alone. Writing i + 1 on the left avoids subtracting from an unsigned size.
    for (size_t i = 1; i + 1 < Events.size(); ++i)
        EXPECT_EQ(Events[i].second, BrowserDownloadUpdated_Progress) << i;
    EXPECT_EQ(Browser->PageCount(), 1) << "the page stays";

    // The same name again, with its "(1)" taken as well: "(2)".
    Size = 4096;
    // This file is on disk but not in the download list, so the search for a free number has to
    // look at the folder too.
    std::ofstream(Folder + "big(1).bin") << "keep me";
    Events.clear();
    Browser->DownloadFile(Server.Url("/big.bin"));
    // Last() is still the completed first download until the new one is listed. Events was
    // emptied, so two new events show that the second download has begun.
    ASSERT_TRUE(WaitFor([&] { return Events.size() >= 2 && Last()->Complete(); }));
    EXPECT_EQ(Last()->FullPath(), Folder + "big(2).bin");
    EXPECT_TRUE(SameAsPattern(Folder + "big(2).bin", 4096));
    // The second reply has 4096 bytes, so an overwritten big.bin would already fail on its length.
    EXPECT_TRUE(SameAsPattern(Folder + "big.bin", kBig)) << "nothing overwritten";
}

TEST_F(PageDownloadTest, TheEnginesOwnDownloadFolderGetsThePlainName) {
    // As installed: the download folder is also the engine's default one, so the engine's
    // first guess at the path is the very name the download should get.
    QWebEngineProfile* profile = test::GProfiles->Chromium();
    // The profile is shared with the other tests, so its folder must be put back.
    const QString before = profile->downloadPath();
    ASSERT_TRUE(EnsureDownloadFolder(Folder));
    profile->setDownloadPath(QString::fromStdString(Folder));
    Size = 1000;
    OpenLinks();
    Browser->DownloadFile(Server.Url("/big.bin"));
    // The result is kept and checked only after the folder is restored, because a failing ASSERT
    // leaves the test at once.
    const bool ended = WaitEnded();
    profile->setDownloadPath(before);
    ASSERT_TRUE(ended);
    EXPECT_EQ(Last()->FullPath(), Folder + "big.bin");
    EXPECT_TRUE(SameAsPattern(Folder + "big.bin", 1000));
}

TEST_F(PageDownloadTest, SuggestedFolderPartsStayInsideTheFolder) {
    Size = 1000;
    // The names try plain parent folders, parent folders with percent-encoded slashes, and a
    // hidden file.
    for (const QByteArray name : {"../../x", "..%2F..%2Fy", ".hidden"}) {
        SCOPED_TRACE(name.toStdString());
        Suggested = name;
        const int before = Browser->DownloadManager().ItemsCount();
        Browser->AddPage(ktWebKit, "about:blank", true, true, "100%");
        Browser->DownloadFile(Server.Url("/big.bin"));
        ASSERT_TRUE(WaitFor([&] {
            return Browser->DownloadManager().ItemsCount() > before && Last()->Complete();
        }));
        const fs::path saved = Last()->FullPath();
        // parent_path drops the final slash, which is added again to compare with Folder.
        EXPECT_EQ(saved.parent_path().string() + "/", Folder);
        EXPECT_NE(saved.filename().string().front(), '.');
        EXPECT_TRUE(SameAsPattern(saved.string(), Size));
    }
    // From app/Download, one step up would put x into app, and the two steps of "../../x" would
    // put it beside app.
    EXPECT_FALSE(fs::exists(Dir.Path() + "/app/x"));
    EXPECT_FALSE(fs::exists(Dir.Path() + "/x"));
}

// A name hiding its type is shown and saved without its hidden characters, an overlong name
// is saved shortened with its extension, and a download that cannot be saved says why.
TEST_F(PageDownloadTest, HostileNamesAreShownAndSavedPlainlyAndFailuresSayWhy) {
    Size = 1000;
    // Automatic saving is on, so the question answered below must come from the kind of file and
    // not from this option.
    ASSERT_TRUE(Browser->Options().AutoDown);
    Browser->AddPage(ktWebKit, "about:blank", true, true, "100%");
    test::TDialogWatcher watcher;
    std::string shown; // the name the save question offers
    watcher.Then([&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        shown = fs::path(files->selectedFiles().value(0).toStdString()).filename().string();
        // accept is protected in QFileDialog but public in QDialog; the call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(files)->accept();
    });
    Suggested = "homework\xE2\x80\xAEtxt.desktop";
    Browser->DownloadFile(Server.Url("/big.bin"));
    ASSERT_TRUE(WaitEnded(20000));
    EXPECT_EQ(shown, "homeworktxt.desktop") << "a launcher is asked for, under its real name";
    EXPECT_TRUE(Last()->Complete());
    EXPECT_EQ(fs::path(Last()->FullPath()).filename(), "homeworktxt.desktop");

    Suggested = QByteArray(300, 'b') + ".pdf";
    const int before = Browser->DownloadManager().ItemsCount();
    Browser->DownloadFile(Server.Url("/big.bin"));
    // No answer is queued for this download, so a question here would stay open and the wait would
    // run out.
    ASSERT_TRUE(WaitFor(
        [&] { return Browser->DownloadManager().ItemsCount() > before && Last()->Complete(); },
        20000));
    const std::string saved = fs::path(Last()->FullPath()).filename().string();
    EXPECT_LE(saved.size(), kMaxDownloadNameBytes);
    EXPECT_EQ(saved.substr(saved.size() - 4), ".pdf");
    EXPECT_TRUE(SameAsPattern(Last()->FullPath(), Size));

    // The download folder cannot be made (a file holds its name): the user is told.
    fs::remove_all(Folder);
    // The folder was made by the downloads above and has to be removed before a file can take its
    // name.
    std::ofstream(Dir.Path() + "/app/Download") << "a file";
    Suggested = "lost.bin";
    std::string failure;
    watcher.Then([&](QWidget* dialog) {
        // The separator makes the string non-empty even if the dialog has neither name nor text,
        // so the wait below ends as soon as any dialog was answered.
        failure = dialog->objectName().toStdString() + "|" +
                  dialog->property("text").toString().toStdString();
        qobject_cast<QMessageBox*>(dialog)->accept();
    });
    Browser->DownloadFile(Server.Url("/big.bin"));
    ASSERT_TRUE(WaitFor([&] { return !failure.empty(); }, 20000));
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with that prefix.
    EXPECT_EQ(failure.rfind("ovxDownloadFailed|", 0), 0u) << failure;
    EXPECT_NE(failure.find("lost.bin"), std::string::npos) << failure;
}

TEST_F(PageDownloadTest, CancelledInTheMiddleStaysAfterClear) {
    // 64 KiB every 20 ms spreads 50 MiB over 800 pieces and about 16 seconds, which leaves ample
    // time to cancel.
    Chunk = 64 << 10;
    DelayMs = 20;
    OpenLinks();
    Browser->DownloadFile(Server.Url("/big.bin"));
    // More than 256 KiB means that over four pieces have arrived, so the download is well under
    // way when it is cancelled.
    ASSERT_TRUE(WaitFor([&] { return Last() && Last()->ReceivedBytes() > (256 << 10); }));
    TDcefDownloadItem* item = Last();
    EXPECT_TRUE(Browser->DownloadManager().Downloading());
    EXPECT_TRUE(Browser->DownloadManager().CancelDownload(item->ID()));
    ASSERT_TRUE(WaitEnded(10000));
    EXPECT_TRUE(item->Canceled());
    EXPECT_FALSE(item->Complete());
    EXPECT_EQ(Events.back().second, BrowserDownloadUpdated_Canceled);
    EXPECT_FALSE(Browser->DownloadManager().Downloading());
    Browser->DownloadManager().Clear();
    EXPECT_EQ(Browser->DownloadManager().ItemsCount(), 1);
}

TEST_F(PageDownloadTest, SaveDialogComesFirstWhenNotAutomatic) {
    Size = 1000;
    Browser->Options().AutoDown = false;
    OpenLinks();
    // Starts as true, so the check below also fails if no dialog ever appeared.
    bool cancelBeforeStart = true;
    // -1 means that no dialog has been seen yet, and -2 that one appeared while the list was still
    // empty. Both fail the check for 0 or more.
    int seenId = -1;
    QTimer watcher;
    // A modal dialog runs an event loop of its own, in which this timer keeps firing, so the test
    // can act while the dialog blocks the code that opened it.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || seenId != -1) return;
        seenId = Last() ? Last()->ID() : -2;
        cancelBeforeStart = Browser->DownloadManager().CancelDownload(seenId);
        dialog->reject();
    });
    watcher.start(50);
    Browser->DownloadFile(Server.Url("/big.bin"));
    ASSERT_TRUE(WaitEnded(20000));
    EXPECT_GE(seenId, 0) << "the item exists while the dialog asks";
    EXPECT_FALSE(cancelBeforeStart) << "no cancelling before the start report";
    EXPECT_TRUE(Last()->Canceled());
    EXPECT_FALSE(fs::exists(Folder + "big.bin"));
}

TEST_F(PageDownloadTest, CompatibilityPagesDownloadIntoTheSameList) {
    Size = 100000;
    TBrowserPage* page = OpenLinks(ktIE);
    ClickLink(page); // the user's: a download the page started alone would be asked for

    ASSERT_TRUE(WaitEnded(30000));
    EXPECT_TRUE(Last()->Complete());
    EXPECT_TRUE(SameAsPattern(Folder + "big.bin", Size));
    // The first test counts two requests for the same click on a ktWebKit page; here the page's
    // request itself becomes the download.
    EXPECT_EQ(Server.Hits("/big.bin"), 1) << "fetched once, by the page's own profile";
}

TEST_F(PageDownloadTest, TabOpenedOnlyForADownloadClosesButNeverTheLastTab) {
    Size = 4096;
    for (TKernelType kind : {ktWebKit, ktIE}) {
        SCOPED_TRACE(kind == ktIE ? "IE" : "WebKit");
        // Keeps an ordinary page open beside the download tab, so that tab is not the last one and
        // is free to close.
        OpenLinks(kind);
        const int pages = Browser->PageCount();
        const int items = Browser->DownloadManager().ItemsCount();
        Browser->AddPage(kind, Server.Url("/big.bin"), true, true, "100%");
        ASSERT_TRUE(WaitFor(
            [&] { return Browser->DownloadManager().ItemsCount() > items && Last()->Complete(); }));
        EXPECT_TRUE(WaitFor([&] { return Browser->PageCount() == pages; }))
            << "the empty tab has gone once the download was handed over";
    }
    // A blank tab whose download the program asked for ("save link as") stays.
    Browser->AddPage(ktWebKit, "about:blank", true, true, "100%");
    TBrowserPage* blank = Browser->ActivePage();
    ASSERT_TRUE(WaitFor([&] { return !blank->isLoading(); }));
    const int pagesWithBlank = Browser->PageCount();
    const int asked = Browser->DownloadManager().ItemsCount();
    Browser->DownloadFile(Server.Url("/big.bin"));
    ASSERT_TRUE(WaitFor(
        [&] { return Browser->DownloadManager().ItemsCount() > asked && Last()->Complete(); }));
    // There is no event to wait for when nothing should happen, so this leaves time for a wrong
    // close to show itself.
    Pump(300);
    EXPECT_EQ(Browser->PageCount(), pagesWithBlank);

    // Alone, the tab stays: closing it would close the window.
    while (Browser->PageCount() > 0)
        Browser->ClosePage(Browser->PageIndexToID(0), false);
    const int items = Browser->DownloadManager().ItemsCount();
    Browser->AddPage(ktWebKit, Server.Url("/big.bin"), true, true, "100%");
    ASSERT_TRUE(WaitFor(
        [&] { return Browser->DownloadManager().ItemsCount() > items && Last()->Complete(); }));
    Pump(300);
    EXPECT_EQ(Browser->PageCount(), 1);
}

// A blank tab that starts several downloads in a row (a frame of a file each) closes once
// they have all arrived: the engine hands later requests of a page already destroyed a
// dangling page pointer, so closing at the first one crashed the program. The page starts
// them on its own, so each is asked for: the user says yes to each, and no to stopping them.
TEST_F(PageDownloadTest, BlankTabStartingSeveralDownloadsClosesAfterTheLast) {
    Size = 4096;
    OpenLinks();
    const int pages = Browser->PageCount();
    const int items = Browser->DownloadManager().ItemsCount();
    Browser->AddPage(ktWebKit, "about:blank", true, true, "100%");
    TBrowserPage* blank = Browser->ActivePage();
    ASSERT_TRUE(WaitFor([&] { return !blank->isLoading(); }));
    test::TDialogWatcher watcher;
    // Each dialog uses up one answer. Three downloads may bring more than three questions, so ten
    // are queued, and those left over do no harm.
    for (int i = 0; i < 10; ++i)
        watcher.Then([](QWidget* dialog) {
            // A QMessageBox is a QDialog too, so it has to be tried first; otherwise it would be
            // accepted instead of getting its No.
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                box->button(QMessageBox::No)->click();
            else if (auto* question = qobject_cast<QDialog*>(dialog))
                question->accept();
        });
    // A few hundred milliseconds apart: requests handed over in the same instant are another
    // matter (the engine now and then merges two of them).
    const std::string file = Server.Url("/big.bin");
    // The frames come after 0, 300 and 600 ms. The index is passed through setTimeout because the
    // callbacks would otherwise share one variable, which is 3 by the time they run. The queries
    // ?0 to ?2 make the addresses differ.
    blank->ExecuteJavaScript("for (var i = 0; i < 3; ++i) setTimeout(function (i) {"
                             " var f = document.createElement('iframe');"
                             " f.src = '" +
                             file +
                             "?' + i;"
                             " document.body.appendChild(f); }, 300 * i, i);");
    ASSERT_TRUE(WaitFor([&] {
        auto& m = Browser->DownloadManager();
        // Without this count the wait could end after the first download, when each item listed so
        // far is complete but others are still to come.
        if (m.ItemsCount() < items + 3) return false;
        for (int i = items; i < m.ItemsCount(); ++i)
            if (!m.GetDownloadItem(i)->Complete()) return false;
        return true;
    })) << Browser->DownloadManager().ItemsCount() - items
        << " downloads, pages " << Browser->PageCount() << " of " << pages + 1 << ", dialogs "
        << watcher.Seen.size();
    EXPECT_TRUE(WaitFor([&] { return Browser->PageCount() == pages; }))
        << "the blank tab goes once its downloads have stopped arriving";
}

TEST_F(PageDownloadTest, BlankPopupWindowDownloadsReachTheList) {
    Size = 4096;
    // The button opens a blank window and at once sends it to the file, so the download belongs to
    // a page that never shows anything.
    Server.Page("/opener.html", "<html><body><button id=b onclick=\"var w=window.open("
                                "'about:blank');w.location.href='/big.bin';\">go</button>"
                                "</body></html>");
    for (TKernelType kind : {ktWebKit, ktIE}) {
        SCOPED_TRACE(kind == ktIE ? "IE" : "WebKit");
        Browser->AddPage(kind, Server.Url("/opener.html"), true, true, "100%");
        TBrowserPage* page = Browser->ActivePage();
        ASSERT_TRUE(WaitFor([&] {
            return !page->isLoading() &&
                   page->WebPage()->url().path() == QStringLiteral("/opener.html");
        }));
        Pump(200);
        const int items = Browser->DownloadManager().ItemsCount();
        const int pages = Browser->PageCount();
        // A click, so the Chromium engine lets the page open a window.
        QWidget* view = page->View()->focusProxy() ? page->View()->focusProxy() : page->View();
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(20, 15));
        ASSERT_TRUE(WaitFor([&] {
            return Browser->DownloadManager().ItemsCount() > items && Last()->Complete();
        })) << "the pop-up's download was dropped";
        EXPECT_TRUE(SameAsPattern(Last()->FullPath(), Size));
        // The pop-up may have been given a window or a tab, so both must be gone.
        EXPECT_TRUE(WaitFor([&] {
            return TPopupWindow::OpenCount() == 0 && Browser->PageCount() <= pages;
        })) << "the blank pop-up that only started the download is gone";
    }
}

} // namespace
} // namespace ovx
