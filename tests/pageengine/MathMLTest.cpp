// MathML on both engines: a page with <math> is drawn by the bundle in the program folder, out
// of the page's own reach; a page without it gets nothing.
#include "pageengine/PageTestEnv.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace ovx {
namespace {

using test::WaitFor;

// Loads small pages from a local HTTP server into a real browser widget, once per engine, and
// judges the outcome by scripts run inside the page. The fixture puts the environment and the
// browser in place, Open returns a page once its load has finished, and Run turns an asynchronous
// script call into a plain return value. Which script world a probe runs in matters: the page's
// elements can be read from the main world, while the renderer's own object is looked for in the
// application world.
const char kFractionPage[] = R"P(<html><head><title>m</title></head><body style="font-size:16px">
<p><span id=line>x</span> and
<math id=m display="block"><mfrac><mrow><mi>a</mi><mo>+</mo><mi>x</mi></mrow><mi>b</mi></mfrac></math></p>
<p id=tex>$$a^2$$ and \(b\) \begin{equation}c\end{equation}</p>
</body></html>)P";

class MathMLTest : public ::testing::TestWithParam<TKernelType> {
protected:
    // A failed ASSERT here ends SetUp early and gtest skips the test body, but TearDown still
    // runs, with Browser empty.
    void SetUp() override {
        const char* program = std::getenv("OVX_PROGRAM_DIR");
        ASSERT_NE(program, nullptr) << "run through ctest (OVX_PROGRAM_DIR)";
        // Set before the browser is constructed, so the folder is known by the time any engine
        // code could ask for it.
        setenv("ORBIVEX_PROGRAM_DIR", program, 1);
        Server.Add("/fraction.html", kFractionPage);
        Server.Add("/plain.html",
                   "<html><head><title>p</title></head><body>no maths</body></html>");
        Browser = std::make_unique<TDcefBrowser>(*test::GProfiles, "/tmp/ovx-app/");
        Browser->resize(800, 600);
        Browser->show();
    }
    void TearDown() override {
        // The browser goes first, while the variable is still set and Server, a member destroyed
        // later, is still alive.
        Browser.reset();
        unsetenv("ORBIVEX_PROGRAM_DIR");
    }

    // The flag carried by loadFinished is ignored, so a failed load also ends the wait; the checks
    // on the page's content have to catch that.
    TBrowserPage* Open(const std::string& path) {
        const std::string url = Server.Url(path);
        const int id = Browser->AddPage(GetParam(), url, true, true, "100%");
        TBrowserPage* page = Browser->GetPageByID(id);
        bool finished = false;
        auto c = QObject::connect(page->WebPage(), &QWebEnginePage::loadFinished,
                                  [&](bool) { finished = true; });
        EXPECT_TRUE(WaitFor([&] { return finished; })) << url;
        // The lambda writes to a local by reference, so the connection must not outlive this call;
        // a later load of the same page would write to a dead variable.
        QObject::disconnect(c);
        return page;
    }
    static QVariant Run(TBrowserPage* page, const QString& script, quint32 world) {
        QVariant result;
        bool done = false;
        // runJavaScript returns at once and hands over the value later through the callback, hence
        // the wait on done.
        page->WebPage()->runJavaScript(script, world, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        WaitFor([&] { return done; });
        return result;
    }

    test::TLocalHttpServer Server;
    std::unique_ptr<TDcefBrowser> Browser;
};

TEST_P(MathMLTest, AFractionIsDrawnTallerThanALineOutOfThePagesReach) {
    TBrowserPage* page = Open("/fraction.html");
    // Yields 0 until a container with an svg inside exists, so "not drawn yet" and "never drawn"
    // both stay under the threshold. A formula 45 pixels high beside an 18 pixel line gives 2.5.
    const QString heights =
        QStringLiteral("(function () { var c = document.querySelector('mjx-container');"
                       " if (!c || !c.querySelector('svg')) return 0;"
                       " return c.querySelector('svg').getBoundingClientRect().height /"
                       "   document.getElementById('line').getBoundingClientRect().height; })()");
    double ratio = 0;
    // Drawing goes on after loadFinished, so the ratio is polled; it lives outside the lambda so
    // that the last value can be printed on failure.
    EXPECT_TRUE(WaitFor([&] {
        ratio = Run(page, heights, QWebEngineScript::MainWorld).toDouble();
        return ratio > 1.5;
    })) << "formula height / line height: "
        << ratio;
    // Only <math> is drawn: TeX in the page's text stays text.
    EXPECT_EQ(Run(page, "document.getElementById('tex').textContent", QWebEngineScript::MainWorld)
                  .toString(),
              "$$a^2$$ and \\(b\\) \\begin{equation}c\\end{equation}");
    // The page holds a single <math>; any TeX that was drawn as well would raise this count.
    EXPECT_EQ(
        Run(page, "document.querySelectorAll('mjx-container').length", QWebEngineScript::MainWorld)
            .toInt(),
        1);
    // The renderer lives in the application world: the page's scripts see no MathJax to
    // drive or to read from.
    EXPECT_EQ(Run(page, "typeof window.MathJax", QWebEngineScript::MainWorld).toString(),
              "undefined");
    // The counterpart of the check above: without it, "undefined" could also mean that no renderer
    // was loaded at all.
    EXPECT_EQ(Run(page, "typeof window.MathJax", QWebEngineScript::ApplicationWorld).toString(),
              "object");
}

TEST_P(MathMLTest, APageWithoutMathsGetsNoRenderer) {
    TBrowserPage* page = Open("/plain.html");
    // The query that decides runs after the load; give it the time a drawing page needs.
    test::WaitFor([] { return false; }, 1500);
    // Asked in the application world, because the main world answers "undefined" even on a page
    // that is drawn.
    EXPECT_EQ(Run(page, "typeof window.MathJax", QWebEngineScript::ApplicationWorld).toString(),
              "undefined");
}

INSTANTIATE_TEST_SUITE_P(BothEngines, MathMLTest, ::testing::Values(ktWebKit, ktIE),
                         [](const auto& info) {
                             return std::string(info.param == ktIE ? "Compat" : "Chromium");
                         });

} // namespace
} // namespace ovx
