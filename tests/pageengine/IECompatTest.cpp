// The compatibility engine's adapter against real pages served on 127.0.0.1.
#include "common/TempDir.h"
#include "pageengine/PageTestEnv.h"
#include "pageengine/compat/IECompatBrowser.h"

#include <QBuffer>
#include <QTest>
#include <QWebEngineView>
#include <QImage>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace ovx {
namespace {

using test::Pump;
using test::WaitFor;

// The tests reach these elements by id. Frame f1 starts at a command address and f2 at an ordinary
// page, so one load shows both kinds of report. The box div exists but has no value, which
// separates it from a missing id only in the page, not in what a value lookup reports.
const char kFramesPage[] = R"(<html><head><title>Frames</title></head><body>
<input id="LX_MathRender" value="x^2"><div id="box">old</div><div id="gone"><b>x</b></div>
<a id="lnk" href="about:LX_Link">command link</a>
<iframe id="f1" src="about:LX_Parsed"></iframe>
<iframe id="f2" src="/sub.html"></iframe>
</body></html>)";

// Browsers built by Make report into Docs and Status through handlers that capture the fixture.
// Both lists only grow during a test, even when it opens a second browser, so an entry means that
// something arrived at some time, not that it is current.
class IECompatTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server.Add("/frames.html", kFramesPage);
        Server.Add("/sub.html", "<html><body>sub</body></html>");
        Server.Add("/plain.html", "<html><head><title>Plain</title></head><body>p</body></html>");
        Server.Add("/opener.html",
                   "<html><body><button id=b onclick=\"window.open('/plain.html')\">o</button>"
                   "</body></html>");
        // The picture is encoded in memory, so the image test needs no file on disk. The buffer
        // writes straight into png, and it has to be open before save can write to it.
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        Server.Add("/pic.png", png, "image/png");
        // This page leaves two separate traces: a request for the picture, which the server
        // counts, and a title that only its script sets.
        Server.Add("/img.html", "<html><body><img id=i src=\"/pic.png\">"
                                "<script>document.title='scripted'</script></body></html>");
    }

    // The handlers are in place before the caller gets the browser, so no report of its first
    // navigation is missed. A test that needs other events sets them itself before it calls
    // Navigate.
    std::unique_ptr<TIECompatBrowser> Make(unsigned options = DownloadControlFromFilters({})) {
        auto b = std::make_unique<TIECompatBrowser>(test::GProfiles->IE(), options);
        b->resize(640, 480);
        b->show();
        b->OnDocumentComplete = [this](const std::string& url, bool top) {
            Docs.emplace_back(url, top);
        };
        b->OnStatusTextChange = [this](const std::string& s) { Status.push_back(s); };
        return b;
    }
    // Both the address and the top flag must match exactly. Entries are not used up, so a wait on
    // an address that was already reported succeeds at once.
    bool HasDoc(const std::string& url, bool top) const {
        for (const auto& d : Docs)
            if (d.first == url && d.second == top) return true;
        return false;
    }
    // The answer comes through a callback, so this pumps events until it has run. The found flag
    // is handed out separately because an empty string alone could not tell an empty value from a
    // missing one.
    std::string ValueOf(TIECompatBrowser& b, const std::string& id, bool* found = nullptr) {
        bool done = false, ok = false;
        std::string value;
        b.GetElementValue(id, [&](bool f, const std::string& v) {
            done = true;
            ok = f;
            value = v;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }));
        if (found) *found = ok;
        return value;
    }
    // Returning after the callback means the script has run, so callers can rely on its effects in
    // the page. A script that throws gives an empty string.
    std::string Eval(TIECompatBrowser& b, const std::string& code) {
        bool done = false;
        std::string out;
        b.ExecScript(code, [&](const std::string& v) {
            out = v;
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }));
        return out;
    }

    test::TLocalHttpServer Server;
    std::vector<std::pair<std::string, bool>> Docs;
    std::vector<std::string> Status;
};

TEST_F(IECompatTest, AboutCommandsInFramesAreCompletedDocumentsAndThePageStays) {
    auto b = Make();
    b->Navigate(Server.Url("/frames.html"));
    const std::string top = Server.Url("/frames.html");
    ASSERT_TRUE(WaitFor([&] { return HasDoc(top, true); }));
    EXPECT_TRUE(WaitFor([&] { return HasDoc("about:LX_Parsed", false); })) << "parsed frame src";
    // There is no wait here: the ordinary frame must have been reported by the time the two waits
    // above are over.
    EXPECT_TRUE(HasDoc(Server.Url("/sub.html"), false))
        << "ordinary frames report their own address";

    // Every way a page can send a frame to a command address.
    Eval(*b, "document.getElementById('f1').src='about:LX_OpenMath'");
    EXPECT_TRUE(WaitFor([&] { return HasDoc("about:LX_OpenMath", false); }));
    // The first change went through the src property; this one goes through the attribute.
    Eval(*b, "document.getElementById('f1').setAttribute('src','about:LX_getPaper')");
    EXPECT_TRUE(WaitFor([&] { return HasDoc("about:LX_getPaper", false); }));
    // Here the frame is created by the HTML parser after the page has loaded, with the command
    // address already in its markup.
    Eval(*b, "var d=document.createElement('div');"
             "d.innerHTML='<iframe src=\"about:documentComplete_77\"></iframe>';"
             "document.body.appendChild(d)");
    EXPECT_TRUE(WaitFor([&] { return HasDoc("about:documentComplete_77", false); }));
    // frames counts in document order, so index 1 is f2. It shows a page of the same server, which
    // lets the script set its location.
    Eval(*b, "frames[1].location.href='about:Complete'");
    EXPECT_TRUE(WaitFor([&] { return HasDoc("about:Complete", false); }));
    // The link and the location change below act on the page itself, so their commands are
    // expected with the top flag set.
    Eval(*b, "document.getElementById('lnk').click()");
    EXPECT_TRUE(WaitFor([&] { return HasDoc("about:LX_Link", true); }));
    Eval(*b, "location.href='about:CompleteRender'");
    EXPECT_TRUE(WaitFor([&] { return HasDoc("about:CompleteRender", true); }));

    // A repeated report cannot be waited for, so the test gives it time to arrive before counting.
    Pump(300);
    int parsed = 0;
    for (const auto& d : Docs)
        parsed += d.first == "about:LX_Parsed";
    EXPECT_EQ(parsed, 1) << "each command arrives once";
    EXPECT_EQ(b->LocationURL(), top) << "a command never replaces the page";
    EXPECT_EQ(ValueOf(*b, "LX_MathRender"), "x^2");
}

TEST_F(IECompatTest, StatusTextElementsAndScripts) {
    auto b = Make();
    std::string title;
    b->OnTitleChange = [&](const std::string& t) { title = t; };
    // Only a minimum is checked for both counters, so extra pairs caused by the frames do not fail
    // the test.
    int begins = 0, completes = 0;
    b->OnDownloadBegin = [&] { ++begins; };
    b->OnDownloadComplete = [&] { ++completes; };
    b->Navigate(Server.Url("/frames.html"));
    ASSERT_TRUE(WaitFor([&] { return HasDoc(Server.Url("/frames.html"), true); }));
    EXPECT_EQ(title, "Frames");
    EXPECT_EQ(b->LocationName(), "Frames");
    EXPECT_GE(begins, 1);
    EXPECT_GE(completes, 1);
    EXPECT_FALSE(b->Busy());

    Eval(*b, "window.status='正在计算 1/2'");
    // The emptiness check comes first because back() on an empty vector is undefined. The Chinese
    // text also checks that UTF-8 survives the way out of the page.
    ASSERT_TRUE(WaitFor([&] { return !Status.empty() && Status.back() == "正在计算 1/2"; }));
    EXPECT_EQ(Eval(*b, "window.status"), "正在计算 1/2");

    bool found = false;
    EXPECT_EQ(ValueOf(*b, "LX_MathRender", &found), "x^2");
    EXPECT_TRUE(found);
    ValueOf(*b, "nothing", &found);
    EXPECT_FALSE(found);
    ValueOf(*b, "box", &found);
    EXPECT_FALSE(found) << "an element without a value";

    bool wrote = false;
    // A quote, a closing script tag and a newline would each break a value pasted unescaped into
    // script or markup. A single-line input drops line breaks, so the value read back below lacks
    // the final newline.
    b->SetElementValue("LX_MathRender", "a\"b</script>\n", [&](bool f) { wrote = f; });
    ASSERT_TRUE(WaitFor([&] { return wrote; }));
    EXPECT_EQ(ValueOf(*b, "LX_MathRender"), "a\"b</script>");

    bool set = false;
    b->SetElementInnerHTML("box", "<i>new</i>", [&](bool f) { set = f; });
    ASSERT_TRUE(WaitFor([&] { return set; }));
    std::string html;
    bool read = false;
    b->GetElementInnerHTML("box", [&](bool f, const std::string& h) {
        read = f;
        html = h;
    });
    ASSERT_TRUE(WaitFor([&] { return read; }));
    EXPECT_EQ(html, "<i>new</i>");

    // removedAgain starts as true so that only the callback can make it false. As the second
    // removal should report false, that flag cannot end the wait, and done does so instead.
    bool removed = false, removedAgain = true;
    b->RemoveElement("gone", [&](bool f) { removed = f; });
    ASSERT_TRUE(WaitFor([&] { return removed; }));
    bool done = false;
    b->RemoveElement("gone", [&](bool f) {
        removedAgain = f;
        done = true;
    });
    ASSERT_TRUE(WaitFor([&] { return done; }));
    EXPECT_FALSE(removedAgain);

    // Declarations stay in the page's global scope; errors are swallowed.
    Eval(*b, "var RUDeduduv={version:\"1.0\"};");
    EXPECT_EQ(Eval(*b, "RUDeduduv.version"), "1.0");
    // The evaluation after this one shows that a thrown error does not stop later scripts.
    EXPECT_EQ(Eval(*b, "throw new Error('x')"), "");
    EXPECT_EQ(Eval(*b, "1+1"), "2");

    bool zoomSet = false;
    b->SetBodyZoom("150%", [&](bool ok) { zoomSet = ok; });
    ASSERT_TRUE(WaitFor([&] { return zoomSet; }));
    std::string zoom;
    b->GetBodyZoom([&](bool, const std::string& z) { zoom = z; });
    ASSERT_TRUE(WaitFor([&] { return !zoom.empty(); }));
    EXPECT_EQ(zoom, "150%");

    bool bodySet = false;
    b->SetBodyInnerHTML("<p id=\"fresh\">f</p>", [&](bool ok) { bodySet = ok; });
    ASSERT_TRUE(WaitFor([&] { return bodySet; }));
    // Removing the new paragraph by id succeeds only if the body text was parsed into elements.
    bool removedFresh = false;
    b->RemoveElement("fresh", [&](bool f) { removedFresh = f; });
    EXPECT_TRUE(WaitFor([&] { return removedFresh; }));
}

TEST_F(IECompatTest, DownloadControlBlocksImagesAndScripts) {
    auto b = Make(DownloadControlFromFilters({.NoImage = true, .NoScript = true}));
    b->Navigate(Server.Url("/img.html"));
    ASSERT_TRUE(WaitFor([&] { return HasDoc(Server.Url("/img.html"), true); }));
    // Blocked requests leave nothing to wait for, so a late one gets time to reach the server.
    Pump(200);
    EXPECT_EQ(Server.Hits("/pic.png"), 0);
    EXPECT_NE(b->LocationName(), "scripted");

    // The control case: without filters the same page runs its script and fetches the picture.
    // Docs already holds this address from the first browser, so the wait is on the title. One hit
    // in total also confirms that the first browser made none.
    auto open = Make();
    open->Navigate(Server.Url("/img.html"));
    ASSERT_TRUE(WaitFor([&] { return open->LocationName() == "scripted"; }));
    EXPECT_TRUE(WaitFor([&] { return Server.Hits("/pic.png") == 1; }));
}

TEST_F(IECompatTest, NewWindowAndWindowClosingRequests) {
    auto b = Make();
    std::unique_ptr<TIECompatBrowser> popup;
    // The test keeps ownership of the popup and the opener gets only a plain pointer. Taking over
    // the opener's download control gives the new window the same filters.
    b->OnNewWindow = [&]() -> TIECompatBrowser* {
        popup = std::make_unique<TIECompatBrowser>(test::GProfiles->IE(), b->DownloadControl());
        return popup.get();
    };
    int closing = 0;
    b->OnWindowClosing = [&] { ++closing; };
    b->Navigate(Server.Url("/opener.html"));
    ASSERT_TRUE(WaitFor([&] { return HasDoc(Server.Url("/opener.html"), true); }));
    // A script alone may not open windows; the user's click may.
    Eval(*b, "window.open('/plain.html')");
    Pump(300);
    EXPECT_FALSE(popup) << "a pop-up without a gesture";
    // Pinning the button to the top left corner at 200 by 100 pixels makes the click at (50, 50)
    // land on it whatever the page layout.
    Eval(*b, "document.getElementById('b').style.cssText="
             "'position:fixed;left:0;top:0;width:200px;height:100px'");
    Pump(100);
    // The click goes to the focus proxy, the inner widget through which the web view takes its
    // input.
    QTest::mouseClick(b->View()->focusProxy(), Qt::LeftButton, {}, QPoint(50, 50));
    ASSERT_TRUE(
        WaitFor([&] { return popup && popup->LocationURL() == Server.Url("/plain.html"); }));
    Eval(*b, "window.close()");
    EXPECT_TRUE(WaitFor([&] { return closing == 1; }));
}

// A sign-in address carries a password-equivalent value. A plain navigation to a cacheable
// page leaves its address in a file of the profile folder (the control row, which shows the
// search finds it); an uncached one must not. A later page's entry showing up in the cache
// tells that the cache has written what it was going to write.
TEST_F(IECompatTest, UncachedNavigationLeavesNoAddressInTheProfileFolder) {
    Server.AddCacheable("/VXAutoLogin.asp", "<html><body>signed in</body></html>");
    Server.AddCacheable("/after.html", "<html><body>after</body></html>");
    // Searches the raw bytes of each regular file, whatever its format. A folder that cannot be
    // opened counts as holding nothing instead of throwing.
    auto filesHold = [](const std::string& folder, const std::string& text) {
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            if (bytes.find(text) != std::string::npos) return true;
        }
        return false;
    };
    for (const bool uncached : {false, true}) {
        SCOPED_TRACE(uncached ? "uncached" : "plain");
        // Each round gets a new folder, so the address left by the plain round cannot be found in
        // the uncached one. It is declared outside the inner block so that the browser and then
        // the profiles are destroyed before the folder object.
        test::TTempDir dir;
        const std::string secret = uncached ? "Q7uncachedZ9" : "Q7plainZ9";
        const std::string marker = uncached ? "M3uncachedK5" : "M3plainK5";
        {
            TEngineProfiles profiles(QString::fromStdString(dir.Path()));
            TIECompatBrowser b(profiles.IE(), DownloadControlFromFilters({}));
            b.resize(320, 240);
            b.show();
            std::string done;
            b.OnDocumentComplete = [&](const std::string& url, bool top) {
                if (top) done = url;
            };
            const std::string signIn = Server.Url("/VXAutoLogin.asp?EncryptionStr=%20" + secret);
            if (uncached)
                b.NavigateUncached(signIn);
            else
                b.Navigate(signIn);
            // Only the secret is looked for, so the test does not depend on how the rest of the
            // address, such as the encoded space, is reported.
            ASSERT_TRUE(WaitFor([&] { return done.find(secret) != std::string::npos; })) << done;
            EXPECT_EQ(Eval(b, "document.body.innerText"), "signed in");
            const std::string after = Server.Url("/after.html?m=" + marker);
            b.Navigate(after);
            ASSERT_TRUE(WaitFor([&] { return done == after; }));
            // Cache files are written some time after the page completes; checking for the secret
            // before the marker shows up could pass merely because nothing was written yet.
            ASSERT_TRUE(WaitFor([&] { return filesHold(dir.Path(), marker); }));
            // The plain round must find the secret and the uncached round must not, so one line
            // states both expectations.
            EXPECT_EQ(filesHold(dir.Path(), secret), !uncached);
            // Two pages were visited, so an ordinary sign-in would leave an entry to go back to.
            if (uncached) {
                // Gone from the page's history too.
                EXPECT_FALSE(b.Page()->history()->canGoBack());
                for (const auto& item : b.Page()->history()->items())
                    EXPECT_FALSE(item.url().toString().contains(QString::fromStdString(secret)));
            }
        }
    }
}

} // namespace
} // namespace ovx
