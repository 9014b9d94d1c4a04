// The multi-page control with real pages: IDs, neighbours, closed pages, state reports, zoom.
#include "common/TempDir.h"
#include "pageengine/DialogWatcher.h"
#include "pageengine/PageTestEnv.h"
#include "pageengine/pages/BasicBrowser.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"

#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

namespace ovx {
namespace {

using test::WaitFor;

// The arguments of one OnPageStateChange call. Actived tells whether the page was the active one
// at that moment, which decides if the report concerns the window's caption.
struct TStateReport {
    int PageID;
    TBrowserDataChangeKind Kind;
    std::string Value;
    bool Actived;
};

// Gives each test a new control, a local web server and a record of what the control reports. Page
// loads are asynchronous, so tests wait on these records with WaitFor and check directly only what
// happens within the call itself.
class PageControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server.Add("/a.html", "<html><head><title>Page A</title></head><body>A</body></html>");
        Server.Add("/b.html", "<html><head><title>Page B</title></head><body>B</body></html>");
        // Has no title element, for the cases where a page brings no title of its own.
        Server.Add("/untitled.html", "<html><body>no title here</body></html>");
        Browser = std::make_unique<TDcefBrowser>(*test::GProfiles, "/tmp/ovx-app/");
        Browser->resize(800, 600);
        Browser->show();
        Browser->OnPageAdd = [this](int id, bool last, const std::string& url) {
            Added.emplace_back(id, last, url);
        };
        Browser->OnPageClose = [this](int closed, int shown) {
            Closed.emplace_back(closed, shown);
        };
        Browser->OnPageStateChange = [this](int id, TBrowserDataChangeKind kind,
                                            const std::string& value, bool actived) {
            States.push_back({id, kind, value, actived});
        };
        Browser->OnTerminate = [this] { ++Terminated; };
    }
    // The hooks write into the members declared after Browser, which are destroyed before it.
    // Dropping the control here makes sure that a report sent while it closes still finds them
    // alive.
    void TearDown() override { Browser.reset(); }

    // Searches the whole record, so it stays true even if a later report has replaced the value.
    bool HasState(int id, TBrowserDataChangeKind kind, const std::string& value) const {
        for (const auto& s : States)
            if (s.PageID == id && s.Kind == kind && s.Value == value) return true;
        return false;
    }
    // The newest matching report, or null if there is none. The pointer goes into States, so use
    // it at once: the next report or a clear() makes it invalid.
    const TStateReport* LastState(int id, TBrowserDataChangeKind kind) const {
        for (auto it = States.rbegin(); it != States.rend(); ++it)
            if (it->PageID == id && it->Kind == kind) return &*it;
        return nullptr;
    }

    // Declared before Browser so that the server outlives the pages that load from it.
    test::TLocalHttpServer Server;
    std::unique_ptr<TDcefBrowser> Browser;
    std::vector<std::tuple<int, bool, std::string>> Added;
    std::vector<std::pair<int, int>> Closed;
    std::vector<TStateReport> States;
    int Terminated = 0;
};

// AddPage returns an ID counted up from 0, while the index is the place in the list. The two agree
// only until a page is closed, which is why the test closes the middle one first.
TEST_F(PageControlTest, PageIdsNeighboursAndTermination) {
    EXPECT_EQ(Browser->AddPage(ktWebKit, "about:blank", true, true, "100%"), 0);
    EXPECT_EQ(Browser->AddPage(ktIE, "about:blank", true, true, "100%"), 1);
    EXPECT_EQ(Browser->AddPage(ktWebKit, "about:blank", true, true, "100%"), 2);
    EXPECT_EQ(Browser->PageIndexToID(1), 1);
    // An index past the end gives -1, the same value that stands for no page elsewhere.
    EXPECT_EQ(Browser->PageIndexToID(3), -1);
    EXPECT_EQ(Browser->ActivePageID(), 2);

    // Middle page: the neighbour is the one after it, and it is shown.
    EXPECT_EQ(Browser->ClosePage(1, true), 2);
    ASSERT_EQ(Closed.size(), 1u);
    EXPECT_EQ(Closed[0], std::make_pair(1, 2));
    EXPECT_EQ(Browser->ActivePageID(), 2);
    // With page 1 gone the list is 0, 2, so ID 2 moved from index 2 to index 1.
    EXPECT_EQ(Browser->PageIDToIndex(2), 1);

    // IDs are never reused.
    Browser->AddPage(ktWebKit, "about:blank", false, true, "100%");
    // The list is now 0, 2, 3: the new page got ID 3 although only two pages were left.
    EXPECT_EQ(Browser->PageIndexToID(2), 3);
    EXPECT_EQ(Browser->ActivePageID(), 2) << "a page added without showing keeps the active one";

    // Last page of the list: the neighbour is the one before it.
    EXPECT_EQ(Browser->ClosePage(3, true), 2);
    // An unknown ID gives -1 and reports nothing, so the record still holds two closings.
    EXPECT_EQ(Browser->ClosePage(99, true), -1);
    EXPECT_EQ(Closed.size(), 2u);

    EXPECT_EQ(Browser->ClosePage(2, true), 0);
    EXPECT_EQ(Terminated, 0);
    // Here -1 means that no neighbour is left. Unlike the unknown ID above, this closing is
    // reported, as the pair 0 and -1.
    EXPECT_EQ(Browser->ClosePage(0, true), -1);
    EXPECT_EQ(Closed.back(), std::make_pair(0, -1));
    EXPECT_EQ(Terminated, 1) << "closing the only page ends the program";
    EXPECT_EQ(Browser->PageCount(), 0);

    // With this option off, an empty control is allowed: closing the last page below must leave
    // the count at 1.
    Browser->Options().TerminateAppWhenAllPageClosed = false;
    Browser->AddPage(ktIE, "about:blank", true, true, "100%");
    // The counter goes on even after the list was empty, so the fifth page gets ID 4 at index 0.
    EXPECT_EQ(Browser->PageIndexToID(0), 4);
    Browser->ClosePage(4, true);
    EXPECT_EQ(Terminated, 1);
}

TEST_F(PageControlTest, EmptyAddressOpensDefaultButReportsEmpty) {
    Browser->SetDefaultURL(Server.Url("/a.html"));
    Browser->AddPage(ktWebKit, "", true, true, "100%");
    ASSERT_EQ(Added.size(), 1u);
    // The report carries the address as it was asked for, not the default page that is really
    // opened; the address checks below show the real one.
    EXPECT_EQ(std::get<2>(Added[0]), "");
    EXPECT_TRUE(WaitFor([&] { return HasState(0, BrowserDataChange_Title, "Page A"); }));
    EXPECT_EQ(Browser->LocationUrl(), Server.Url("/a.html"));
    EXPECT_EQ(Browser->LocationName(), "Page A");
}

TEST_F(PageControlTest, ClosedPagesReopenOldestFirstAndCopyOfIEPageOpensDefault) {
    const std::string a = Server.Url("/a.html"), b = Server.Url("/b.html");
    Browser->AddPage(ktWebKit, a, true, true, "100%");
    Browser->AddPage(ktIE, b, true, true, "150%");
    Browser->AddPage(ktWebKit, "about:blank", true, true, "100%");
    // Both pages need their final address before they are closed, since the addresses are what the
    // closed list is checked for.
    ASSERT_TRUE(WaitFor([&] {
        return Browser->GetPageByID(0)->URL() == a &&
               Browser->GetPageByID(1)->IEBrowser()->LocationURL() == b;
    }));
    // The page has loaded one address only, so there is nothing to go back to.
    EXPECT_FALSE(Browser->GetPageByID(1)->canGoBack());

    Browser->SetDefaultURL(Server.Url("/untitled.html"));
    Browser->CopyPage(ktWebKit, 1, false);
    // IDs 0 to 2 are taken, so the copy must be page 3.
    TBrowserPage* copy = Browser->GetPageByID(3);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::get<2>(Added.back()), "");
    // The copy takes the zoom of the page it was made from, "150%" and its index 3, although it
    // opens the default address.
    EXPECT_EQ(copy->sZoom(), "150%");
    EXPECT_EQ(copy->iZoom(), 3);
    EXPECT_TRUE(WaitFor([&] { return copy->URL() == Server.Url("/untitled.html"); }));
    // Copying an unknown ID does nothing: the three pages and the first copy still make 4.
    Browser->CopyPage(ktWebKit, 77, true);
    EXPECT_EQ(Browser->PageCount(), 4);

    Browser->ClosePage(0, true); // A
    Browser->ClosePage(1, true); // B
    ASSERT_EQ(Browser->ClosedPageCount(), 2);
    EXPECT_EQ(Browser->ClosedPageURLs()[0], a);
    EXPECT_EQ(Browser->ClosedPageURLs()[1], b);
    // Takes the front entry, A, which was closed first, and leaves B as the one remaining.
    Browser->ReOpenClosedPage();
    EXPECT_EQ(Browser->ClosedPageCount(), 1);
    // A reopened page goes to the end of the list with a new ID, so it is found by its index and
    // not by its old ID 0.
    TBrowserPage* reopened = Browser->GetPageByIndex(Browser->PageCount() - 1);
    EXPECT_EQ(reopened->KernelType(), ktWebKit);
    EXPECT_EQ(Browser->ActivePageID(), reopened->PageID());
    EXPECT_TRUE(WaitFor([&] { return reopened->URL() == a; }));
}

TEST_F(PageControlTest, StateReportsOfBothEnginesAndBackgroundTitles) {
    Browser->AddPage(ktWebKit, Server.Url("/a.html"), true, true, "100%");
    // Creating a shown Chromium page reports its placeholder title and address at once.
    ASSERT_GE(States.size(), 2u);
    // Checked without waiting: these two reports are made inside AddPage, title first and address
    // second.
    EXPECT_EQ(States[0].Value, "正在加载");
    EXPECT_EQ(States[1].Kind, BrowserDataChange_Address);
    EXPECT_TRUE(States[1].Actived);

    Browser->AddPage(ktWebKit, Server.Url("/untitled.html"), false, true, "100%");
    ASSERT_TRUE(WaitFor([&] { return LastState(1, BrowserDataChange_Title) != nullptr; }));
    EXPECT_FALSE(LastState(1, BrowserDataChange_Title)->Actived)
        << "a title of a background page must not reach the caption";
    ASSERT_TRUE(WaitFor([&] { return HasState(0, BrowserDataChange_Title, "Page A"); }));
    EXPECT_TRUE(LastState(0, BrowserDataChange_Title)->Actived);

    Browser->AddPage(ktIE, Server.Url("/b.html"), true, true, "100%");
    ASSERT_TRUE(WaitFor([&] { return HasState(2, BrowserDataChange_Title, "Page B"); }));
    EXPECT_EQ(Browser->GetPageByID(2)->Caption(), "Page B");
    ASSERT_TRUE(
        WaitFor([&] { return HasState(2, BrowserDataChange_Address, Server.Url("/b.html")); }));

    // Showing a page reports its title and address as the active one.
    States.clear();
    // The record was cleared just before and no events are processed in between, so the two
    // reports can come only from this call.
    Browser->ShowPage(0);
    EXPECT_EQ(Browser->ActivePageID(), 0);
    ASSERT_EQ(States.size(), 2u);
    EXPECT_EQ(States[0].Value, "Page A");
    EXPECT_EQ(States[1].Value, Server.Url("/a.html"));
    EXPECT_TRUE(States[0].Actived && States[1].Actived);
}

// A load that brings no new title (a reload, the same address again, a link that turns into a
// download) keeps the page's title: no placeholder title replaces it.
TEST_F(PageControlTest, ChromiumTitleSurvivesLoadsWithoutNewTitle) {
    // Served as a plain byte stream, which Chromium downloads instead of showing, so the page
    // keeps its old document.
    Server.Add("/file.bin", QByteArray(4096, 'x'), "application/octet-stream");
    const std::string a = Server.Url("/a.html");
    int loadEnds = 0;
    // Adds 1 only for the page at index 0.
    Browser->OnLoadEnd = [&](int index, int) { loadEnds += index == 0; };
    Browser->AddPage(ktWebKit, a, true, true, "100%");
    TBrowserPage* page = Browser->ActivePage();
    // Waits for the load end as well as the title, so that no report of the first load falls into
    // the first step.
    ASSERT_TRUE(
        WaitFor([&] { return HasState(0, BrowserDataChange_Title, "Page A") && loadEnds; }));
    // Each step has its name for failure messages, the action, and the server path that shows
    // whether the request was really made.
    const struct {
        const char* name;
        std::function<void()> act;
        QByteArray path;
    } steps[] = {
        {"reload", [&] { page->Reload(); }, "/a.html"},
        {"same address again", [&] { Browser->Load(a); }, "/a.html"},
        // Typed, as a download the page starts on its own would be asked for.
        {"download address", [&] { Browser->Load(Server.Url("/file.bin")); }, "/file.bin"},
    };
    for (const auto& step : steps) {
        States.clear();
        // Both counts are taken before the action. Waiting for both to grow shows that the server
        // was asked again and that a load ended after the action began.
        const int ends = loadEnds, hits = Server.Hits(step.path);
        step.act();
        ASSERT_TRUE(WaitFor([&] { return loadEnds > ends && Server.Hits(step.path) > hits; }))
            << step.name;
        test::Pump(300); // a late title report would come now
        // A step may report no title at all; what is ruled out is a report with any other value.
        // The name the control shows is checked separately below.
        for (const TStateReport& s : States)
            if (s.Kind == BrowserDataChange_Title) EXPECT_EQ(s.Value, "Page A") << step.name;
        EXPECT_EQ(Browser->LocationName(), "Page A") << step.name;
    }
}

TEST_F(PageControlTest, ChromiumZoomLevelsAndFactors) {
    Browser->AddPage(ktWebKit, Server.Url("/a.html"), true, true, "100%");
    TBrowserPage* page = Browser->ActivePage();
    ASSERT_TRUE(WaitFor([&] { return !page->isLoading(); }));
    EXPECT_EQ(Browser->ZoomLevel(), "100%");
    // Sets the zoom index first and the text second; "150" without a percent sign must still read
    // back as "150%".
    page->SetiZoom(3);
    page->SetZoom("150");
    EXPECT_EQ(page->ZoomLevel(), "150%");
    EXPECT_DOUBLE_EQ(page->View()->zoomFactor(), 1.5) << "the factor matches the shown text";
    // 2.5 is a level and not a factor. It matches no named step, so the text shows the bare level
    // instead of a percentage.
    page->WebKitBrowser()->SetZoomLevel(2.5);
    EXPECT_EQ(page->ZoomLevel(), "2.5");
    // Level 9 lies beyond the largest step, so stepping up lands on the last one, "500%". In the
    // same way -6 stepped down gives "25%", and one step up from there gives "33%".
    page->WebKitBrowser()->SetZoomLevel(9);
    Browser->AddZoomLevel();
    EXPECT_EQ(page->ZoomLevel(), "500%");
    page->WebKitBrowser()->SetZoomLevel(-6);
    Browser->ReduceZoomLevel();
    EXPECT_EQ(page->ZoomLevel(), "25%");
    Browser->AddZoomLevel();
    EXPECT_EQ(page->ZoomLevel(), "33%");
    Browser->ResetZoomLevel();
    EXPECT_EQ(page->ZoomLevel(), "100%");

    // Compatibility pages keep their zoom text and have no zoom level.
    Browser->AddPage(ktIE, Server.Url("/b.html"), true, true, "200%");
    TBrowserPage* ie = Browser->ActivePage();
    // The index follows from the text: "200%" is 5, as "150%" was 3 for the copied page above.
    EXPECT_EQ(ie->iZoom(), 5);
    EXPECT_EQ(ie->ZoomLevel(), "");
    ASSERT_TRUE(WaitFor([&] { return ie->View()->zoomFactor() == 2.0; }))
        << "the zoom text is applied when the document completes";
}

// Runs one page through two loads and a step back, then opens and closes the developer tools.
TEST_F(PageControlTest, LoadingStateAndDeveloperTools) {
    int loadEnds = 0;
    Browser->OnLoadEnd = [&](int index, int status) {
        // Counts only loads that ended with HTTP status 200 on the first page, so a failed load
        // cannot pass for a finished one.
        if (index == 0 && status == 200) ++loadEnds;
    };
    Browser->Load(Server.Url("/a.html")); // no pages yet: opens a Chromium page
    ASSERT_EQ(Browser->PageCount(), 1);
    EXPECT_EQ(Browser->ActivePage()->KernelType(), ktWebKit);
    ASSERT_TRUE(WaitFor([&] { return loadEnds == 1; }));
    Browser->Load(Server.Url("/b.html"));
    // The history may be updated apart from the load end, so both are waited for before the way
    // forward is checked.
    ASSERT_TRUE(WaitFor([&] { return loadEnds == 2 && Browser->canGoBack(); }));
    EXPECT_FALSE(Browser->canGoForward());
    Browser->GoBack();
    ASSERT_TRUE(WaitFor([&] { return Browser->LocationUrl() == Server.Url("/a.html"); }));
    ASSERT_TRUE(WaitFor([&] { return Browser->canGoForward(); }));

    TBrowserPage* page = Browser->ActivePage();
    // The same call opens and closes the tools: it acts as a switch, and the page tells which
    // state it is in.
    Browser->DebugTool();
    EXPECT_TRUE(page->DebugToolOpen());
    Browser->DebugTool();
    EXPECT_FALSE(page->DebugToolOpen());
}

// Printing on both engines, answered in the print dialog as a user with no printer does: into
// a PDF file. The file must be a PDF with a page in it.
TEST_F(PageControlTest, PrintOfBothEnginesWritesThePageThroughThePrintDialog) {
    test::TTempDir dir;
    for (const TKernelType kind : {ktWebKit, ktIE}) {
        // Both engines run through the same lines, so the trace tells which one a failure belongs
        // to.
        SCOPED_TRACE(kind == ktWebKit ? "Chromium" : "compatibility");
        Browser->AddPage(kind, Server.Url("/a.html"), true, true, "100%");
        TBrowserPage* page = Browser->ActivePage();
        // Looks for the title under this page's own ID, because the second round still has the
        // reports of the first in the record.
        ASSERT_TRUE(WaitFor([&] {
            return HasState(page->PageID(), BrowserDataChange_Title, "Page A") &&
                   !page->isLoading();
        }));
        // Each engine gets its own file; with a shared name the second round would find the first
        // one's file and pass without printing.
        const std::string pdf = dir / (kind == ktWebKit ? "chromium.pdf" : "compat.pdf");
        test::TDialogWatcher dialogs;
        // The answer is set up before Print is called, so that it is ready when the dialog opens.
        dialogs.Then([&](QWidget* d) {
            auto* print = qobject_cast<QPrintDialog*>(d);
            // In a lambda an ASSERT leaves only the lambda. The test itself goes on and then fails
            // at the wait for the file.
            ASSERT_NE(print, nullptr) << d->metaObject()->className();
            // With no printer the dialog offers a PDF file; the user names it.
            auto* name = print->findChild<QLineEdit*>(QStringLiteral("filename"));
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(pdf));
            print->accept();
        });
        page->Print();
        // The file can exist before it is filled, so its size is part of the condition.
        ASSERT_TRUE(WaitFor([&] {
            return std::filesystem::exists(pdf) && std::filesystem::file_size(pdf) > 1000;
        }));
        // Gives the writer time to finish: more than 1000 bytes does not yet mean the whole file.
        test::Pump(500);
        std::ifstream in(pdf, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // PDF header.
        EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
        // A PDF without pages would have a valid header too; a page object shows that something
        // was printed.
        EXPECT_NE(bytes.find("/Type /Page"), std::string::npos);
    }
}

} // namespace
} // namespace ovx
