// Menu commands that must work whatever the page does: the encoding submenu, and the host's
// reads of compatibility pages with the script filter on.
#include "MenuFixture.h"
#include "pageengine/pages/BrowserPage.h"
#include "platform/CodePage.h"
#include "shell/menus/PageCommands.h"
#include "shell/menus/PageProperties.h"

#include <QActionGroup>

namespace ovx {
namespace {

using test::WaitFor;

class PageMenusTest : public test::MenuFixture {
protected:
    // Needs Make first, as Menu is null until then.
    TPageCommands* Commands() const { return Menu->PageCommands(); }
    // Yields an empty string while the document has no body, so it can be polled during a reload.
    std::string Text(TBrowserPage* page) {
        return Eval(page, "document.body ? document.body.textContent : ''");
    }
};

// The server's header contradicts the bytes, so the text is garbled until the GBK item is
// triggered. Each engine goes through the same steps in a tab of its own.
TEST_F(PageMenusTest, EncodingItemsReloadTheShownPageAndShowTheChoice) {
    const std::string text = "第一章 函数与方程的练习题";
    // GBK bytes that the server calls UTF-8.
    Server.Add("/wrong.html",
               QByteArray::fromStdString("<html><body>" + Utf8ToAnsi(text) + "</body></html>"),
               "text/html; charset=utf-8");
    Make();
    // A missing item gives a null menu, which the next line reports instead of crashing.
    QMenu* encodings = Item("miEncoding") ? Item("miEncoding")->menu() : nullptr;
    ASSERT_NE(encodings, nullptr);
    QStringList names;
    for (QAction* a : encodings->actions())
        names << a->objectName();
    // Pins both the set of items and their order.
    EXPECT_EQ(names.join(QLatin1Char(',')).toStdString(),
              "miEncAuto,miEncUtf8,miEncGbk,miEncGb18030,miEncBig5,miEncShiftJis,miEncWestern");

    for (TKernelType kernel : {ktWebKit, ktIE}) {
        SCOPED_TRACE(kernel == ktIE ? "IE" : "WebKit");
        TBrowserPage* page = Open(kernel, Server.Url("/wrong.html"));
        EXPECT_NE(Text(page), text);
        // Stands in for opening the submenu, so that check marks updated on this signal are
        // current when read.
        emit encodings->aboutToShow();
        // Also holds in the second round: the GBK choice made in the WebKit tab must not carry
        // over to the new IE tab.
        EXPECT_TRUE(Item("miEncAuto")->isChecked());
        Trigger("miEncGbk");
        EXPECT_TRUE(WaitFor([&] { return Text(page) == text; })) << Text(page);
        emit encodings->aboutToShow();
        EXPECT_TRUE(Item("miEncGbk")->isChecked());
        EXPECT_FALSE(Item("miEncAuto")->isChecked());
    }
}

TEST_F(PageMenusTest, HostReadsWorkWithTheScriptFilterOn) {
    Server.Add("/quiet.html", "<html><head><title>Quiet page</title></head>"
                              "<body><p id=p>words</p></body></html>");
    Make();
    // Set after Make, which creates the window, and before Open, so that the page loads with the
    // filter on. The assertion on DownloadControl proves it took effect; without that the reads
    // below would show nothing.
    Win->MyBrowser1->ContentFilters.NoScript = true;
    TBrowserPage* page = Open(ktIE, Server.Url("/quiet.html"));
    ASSERT_TRUE(page->IEBrowser()->DownloadControl() & dcDontExecuteScripts);

    // A placeholder that differs from an empty name, so the wait ends on any call of OnSourceSaved
    // that reports another value.
    QString saved = QStringLiteral("-");
    Commands()->OnSourceSaved = [&](const QString& f) { saved = f; };
    Trigger("miSource");
    ASSERT_TRUE(WaitFor([&] { return saved != QStringLiteral("-"); }));
    QFile source(saved);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // The page was served with id=p unquoted. The quotes expected here show that the saved source
    // is written out from the parsed document, not copied from the served bytes.
    EXPECT_TRUE(source.readAll().contains("<p id=\"p\">words</p>"));

    QStringList values;
    // The values are copied while the dialog is still alive; dialogs of other types are accepted
    // without being read.
    OnExec = [&](QDialog* dialog) {
        if (auto* props = dynamic_cast<TfrmPageProperties*>(dialog)) values = props->Values();
        return int(QDialog::Accepted);
    };
    Trigger("miProperty");
    ASSERT_TRUE(WaitFor([&] { return !values.isEmpty(); }));
    EXPECT_EQ(values[0], QStringLiteral("Quiet page"));
    EXPECT_NE(values[3], QStringLiteral("0 字节"));

    Trigger("miMode");
    // The outer wait repeats the question until the mode has changed; the inner one gives each
    // answer up to 3 seconds. The mode starts empty each round, so an unanswered question counts
    // as not on.
    EXPECT_TRUE(WaitFor([&] {
        std::string mode;
        bool done = false;
        page->IEBrowser()->ExecHostScript("document.designMode", [&](const std::string& m) {
            mode = m;
            done = true;
        });
        WaitFor([&] { return done; }, 3000);
        return mode == "on";
    }));
}

} // namespace
} // namespace ovx
