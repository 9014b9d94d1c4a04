// Text encodings of pages on both engines: unlabelled UTF-8 and GBK over http and from file:,
// declared charsets, and an encoding a user forces on a page.
#include "common/TempDir.h"
#include "pageengine/PageTestEnv.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "platform/CodePage.h"

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace ovx {
namespace {

using test::WaitFor;

// Long enough to be a real sentence of a teacher's page, short enough to be typical.
const std::string kText = "数学与科学是每个学生都应该学习的课程，老师们准备了练习题。";

std::string Html(const std::string& body, const std::string& meta = {}) {
    return "<html><head>" + meta + "<title>t</title></head><body><p>" + body + "</p></body></html>";
}

class EncodingTest : public ::testing::TestWithParam<TKernelType> {
protected:
    void SetUp() override {
        Gbk = Utf8ToAnsi(kText);
        ASSERT_NE(Gbk, kText);
        Files["utf8.html"] = Html(kText);
        Files["gbk.html"] = Html(Gbk);
        Files["declared-gbk.html"] = Html(Gbk, "<meta charset=\"gbk\">");
        Files["declared-utf8.html"] = Html(kText, "<meta charset=\"utf-8\">");
        for (const auto& [name, bytes] : Files) {
            Server.Add(QByteArray::fromStdString("/" + name), QByteArray::fromStdString(bytes),
                       "text/html");
            Dir.Write(name, bytes);
        }
        // A server that labels GBK bytes as UTF-8: only a forced encoding shows it right.
        Server.Add("/mislabelled.html", QByteArray::fromStdString(Html(Gbk)),
                   "text/html; charset=utf-8");
        Browser = std::make_unique<TDcefBrowser>(*test::GProfiles, "/tmp/ovx-app/");
        Browser->resize(800, 600);
        Browser->show();
    }
    void TearDown() override { Browser.reset(); }

    // Opens url in a new page and waits for its first load to end.
    TBrowserPage* Open(const std::string& url) {
        const int id = Browser->AddPage(GetParam(), url, true, true, "100%");
        TBrowserPage* page = Browser->GetPageByID(id);
        bool finished = false;
        auto c = QObject::connect(page->WebPage(), &QWebEnginePage::loadFinished,
                                  [&](bool) { finished = true; });
        EXPECT_TRUE(WaitFor([&] { return finished; })) << url;
        QObject::disconnect(c);
        return page;
    }
    void WaitForLoad(TBrowserPage* page, const std::function<void()>& start) {
        bool finished = false;
        auto c = QObject::connect(page->WebPage(), &QWebEnginePage::loadFinished,
                                  [&](bool) { finished = true; });
        start();
        EXPECT_TRUE(WaitFor([&] { return finished; }));
        QObject::disconnect(c);
    }
    // The page's text, read in the application world so page scripts play no part.
    static std::string Text(TBrowserPage* page) {
        std::string text;
        bool done = false;
        page->WebPage()->runJavaScript(QStringLiteral("document.body.textContent"),
                                       QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
                                           text = v.toString().toStdString();
                                           done = true;
                                       });
        WaitFor([&] { return done; });
        return text;
    }
    std::string FileUrl(const std::string& name) const {
        return QUrl::fromLocalFile(QString::fromStdString(Dir / name)).toString().toStdString();
    }

    std::string Gbk;
    std::map<std::string, std::string> Files;
    test::TTempDir Dir;
    test::TLocalHttpServer Server;
    std::unique_ptr<TDcefBrowser> Browser;
};

TEST_P(EncodingTest, UnlabelledAndDeclaredPagesShowRightOverHttpAndFromFiles) {
    for (const char* name : {"utf8.html", "gbk.html", "declared-gbk.html", "declared-utf8.html"})
        for (const std::string& url : {Server.Url(std::string("/") + name), FileUrl(name)}) {
            SCOPED_TRACE(url);
            EXPECT_EQ(Text(Open(url)), kText);
        }
}

TEST_P(EncodingTest, ForcedEncodingReloadsAndOverridesTheServersLabelUntilAutomatic) {
    TBrowserPage* page = Open(Server.Url("/mislabelled.html"));
    const std::string shown = Text(page);
    EXPECT_NE(shown, kText); // the server's label wins while the choice is automatic

    const int hits = Server.Hits("/mislabelled.html");
    WaitForLoad(page, [&] { page->SetTextEncoding("GBK"); });
    EXPECT_GT(Server.Hits("/mislabelled.html"), hits); // the choice reloads the page
    EXPECT_EQ(page->TextEncoding(), "GBK");
    EXPECT_TRUE(WaitFor([&] { return Text(page) == kText; }, 5000)) << Text(page);

    WaitForLoad(page, [&] { page->SetTextEncoding(""); });
    test::Pump(300); // time for a rewrite that must not come
    EXPECT_EQ(Text(page), shown);
}

TEST_P(EncodingTest, ForcedEncodingAppliesToUnlabelledFiles) {
    // Compatibility pages may not read file: addresses, so there the host reads the file.
    TBrowserPage* page = Open(FileUrl("utf8.html"));
    ASSERT_EQ(Text(page), kText);
    WaitForLoad(page, [&] { page->SetTextEncoding("GBK"); });
    // UTF-8 bytes read as GBK: the user asked for it and gets it ("数学" becomes "鏁板").
    EXPECT_TRUE(WaitFor([&] { return Text(page).rfind("鏁板", 0) == 0; }, 5000)) << Text(page);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, EncodingTest, ::testing::Values(ktWebKit, ktIE),
                         [](const auto& info) {
                             return std::string(info.param == ktIE ? "IE" : "WebKit");
                         });

} // namespace
} // namespace ovx
