// The address bar's searches and suggestions, the history the pages leave, its window, and
// clearing it, with the real menu wiring and pages on 127.0.0.1.
#include "MenuFixture.h"
#include "platform/ProfileFile.h"
#include "shell/history/History.h"
#include "shell/toolbar/AddressBar.h"
#include "shell/toolbar/ChromeTabs.h"
#include "shell/windows/frmHistory.h"
#include "shell/windows/frmOptions.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <QUrlQuery>

namespace ovx {
namespace {

using test::WaitFor;

class SearchAndHistoryTest : public test::MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        Server.Add("/a.html", "<html><head><title>Exam page</title></head><body>A</body></html>");
        Server.Add("/b.html", "<html><head><title>Quadratic notes</title></head><body>B</body>"
                              "</html>");
        Server.Add("/search", "<html><head><title>Results</title></head><body>R</body></html>");
        SearchURL = Server.Url("/search?q={searchTerms}");
        WriteFile("Config.ini", "[Setting]\nDirCloseForm=0\nFormHeight=700\nFormWidth=1000\n"
                                "[Search]\nURL=" +
                                    SearchURL + "\n");
        Store = std::make_unique<THistory>(Dir + "History.db");
        History = Store.get();
    }
    void TearDown() override {
        MenuFixture::TearDown();
        Store.reset();
    }

    void Enter(const std::string& text) {
        Win->cbURL->SetText(text);
        Win->cbURLEnter();
    }
    std::string Address(TBrowserPage* page) const {
        return page->KernelType() == ktWebKit ? page->URL() : page->IEBrowser()->LocationURL();
    }
    // The search terms of a page showing the search engine's results, decoded.
    std::string SearchedFor(TBrowserPage* page) const {
        const QUrl url(QString::fromStdString(Address(page)));
        if (url.path() != QStringLiteral("/search")) return {};
        return QUrlQuery(url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).toStdString();
    }
    void Type(const QString& text) {
        Win->cbURL->SetText("");
        Win->cbURL->setFocus();
        QTest::keyClicks(Win->cbURL->lineEdit(), text);
    }
    std::vector<THistoryVisit> Visits() {
        Store->Flush();
        return Store->Visits(0, THistory::Now() + 1000, "", 100);
    }

    std::string SearchURL;
    std::unique_ptr<THistory> Store;
};

TEST_F(SearchAndHistoryTest, WordsSearchOnChromiumAndTheCompatibilityPageStays) {
    Make({Server.Url("/a.html")});
    TBrowserPage* exam = Active();
    ASSERT_EQ(exam->KernelType(), ktIE);
    ASSERT_TRUE(WaitFor([&] { return Address(exam) == Server.Url("/a.html"); }));

    // On a compatibility page: a new Chromium tab; the exam page keeps its address.
    Enter("quadratic formula");
    ASSERT_EQ(Pages(), 2);
    TBrowserPage* results = Active();
    EXPECT_EQ(results->KernelType(), ktWebKit);
    EXPECT_TRUE(WaitFor([&] { return SearchedFor(results) == "quadratic formula"; }));
    EXPECT_TRUE(WaitFor([&] { return results->WebPage()->title() == QStringLiteral("Results"); }));
    EXPECT_EQ(Address(exam), Server.Url("/a.html"));

    // On a Chromium page: in place, the terms encoded as UTF-8.
    Enter("二次 方程 a+b");
    EXPECT_EQ(Pages(), 2);
    EXPECT_TRUE(WaitFor([&] { return SearchedFor(results) == "二次 方程 a+b"; }));
    // Searches are not typed addresses, and the search engine's host is not remembered.
    for (const std::string& typed : Win->cbURL->TypedAddresses())
        EXPECT_EQ(typed.find("/search"), std::string::npos) << typed;
    EXPECT_FALSE(TProfileFile(Dir + "Config.ini")
                     .ValueExists("URL", "127.0.0.1:" + std::to_string(Server.Port())));

    // An address that cannot be loaded shows the engine's error page, not a blank one.
    Enter("http://127.0.0.1:1/");
    EXPECT_TRUE(WaitFor([&] { return !results->isLoading(); }));
    EXPECT_TRUE(WaitFor([&] { return !Eval(results, "document.body.innerText").empty(); }));
}

TEST_F(SearchAndHistoryTest, PagesOfBothEnginesAreKeptWithTitleAndEngine) {
    Make({"about:blank"});
    Open(ktIE, Server.Url("/a.html"));
    Open(ktWebKit, Server.Url("/b.html"));
    Open(ktWebKit, Server.Url("/b.html"));
    std::vector<THistoryVisit> visits;
    ASSERT_TRUE(WaitFor([&] {
        visits = Visits();
        return visits.size() == 3 && visits[2].Title == "Exam page";
    })) << visits.size();
    EXPECT_EQ(visits[0].URL, Server.Url("/b.html"));
    EXPECT_EQ(visits[0].Engine, int(ktWebKit));
    EXPECT_EQ(visits[0].Title, "Quadratic notes");
    EXPECT_EQ(visits[2].URL, Server.Url("/a.html"));
    EXPECT_EQ(visits[2].Engine, int(ktIE));
    const auto pages = Store->Suggest("127.0.0.1", 20);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].VisitCount, 2); // b.html, visited twice, ranks first
}

TEST_F(SearchAndHistoryTest, SuggestionsWhileTyping) {
    WriteFile("Favorites/Exam board.url", "[InternetShortcut]\nURL=https://board.example/\n");
    Store->AddVisit("https://www.example.org/maths", "Quadratic formula", THistory::Now(), 1);
    Store->AddVisit("https://www.example.org/maths", "Quadratic formula", THistory::Now(), 1);
    Store->AddVisit("https://exams.test/p1", "Paper one", THistory::Now(), 0);
    Store->Flush();
    Make({"about:blank"});
    Win->cbURL->RememberTyped("http://exam.school.cn/");

    Type(QStringLiteral("exa"));
    QAbstractItemView* list = Win->cbURL->SuggestionList();
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
    std::vector<std::string> urls;
    for (const TSuggestion& line : Win->cbURL->Suggestions())
        urls.push_back(line.URL);
    const std::vector<std::string> expected{"http://exam.school.cn/", "https://board.example/",
                                            "https://www.example.org/maths",
                                            "https://exams.test/p1", "exa"};
    EXPECT_EQ(urls, expected);
    EXPECT_EQ(list->model()->rowCount(), 5);
    // The typed host is completed in place, the completion selected for overtyping.
    QLineEdit* edit = Win->cbURL->lineEdit();
    EXPECT_EQ(edit->text(), QStringLiteral("exam.school.cn"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("m.school.cn"));
    // Deleting the completion does not bring it back.
    QTest::keyClick(list, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("exa"));

    // Arrows walk the lines and put each into the box; Shift+Delete removes a visited page.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(edit->text(), QStringLiteral("https://www.example.org/maths"));
    QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(list->model()->rowCount(), 4);
    EXPECT_EQ(edit->text(), QStringLiteral("exa"));
    Store->Flush();
    EXPECT_TRUE(Store->Suggest("example.org", 5).empty());

    // Enter on the search line searches for the text, though it could be a host.
    QTest::keyClick(list, Qt::Key_Up);
    ASSERT_EQ(list->currentIndex().row(), 3);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    ASSERT_EQ(Pages(), 2);
    EXPECT_TRUE(WaitFor([&] { return SearchedFor(Active()) == "exa"; }));

    // An address is offered no search for it.
    Win->cbURL->RememberTyped("http://127.0.0.1:8765/");
    Type(QStringLiteral("127.0.0.1:8765/"));
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
    std::vector<int> kinds;
    for (const TSuggestion& line : Win->cbURL->Suggestions())
        kinds.push_back(int(line.Kind));
    EXPECT_EQ(kinds, std::vector<int>{int(TSuggestion::Typed)});
}

TEST_F(SearchAndHistoryTest, HistoryWindowListsSearchesOpensAndDeletes) {
    const int64_t now = THistory::Now();
    const int64_t dayMs = 24 * 3600 * 1000;
    Store->AddVisit(Server.Url("/a.html"), "Exam page", now - 2 * dayMs, 1);
    Store->AddVisit(Server.Url("/b.html"), "Quadratic notes", now - 2 * dayMs + 1000, 1);
    Store->AddVisit("https://old.example/", "Old", now - 5 * dayMs, 1);
    Make({"about:blank"});
    Open(ktWebKit, Server.Url("/a.html")); // today

    // Ctrl+H in a page opens it, as does the menu item.
    QTest::keyClick(Active()->View()->focusProxy(), Qt::Key_H, Qt::ControlModifier);
    auto* form = dynamic_cast<TfrmHistory*>(Win->findChild<QWidget*>(QStringLiteral("frmHistory")));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    form->hide();
    Trigger("miViewHis");
    EXPECT_TRUE(form->isVisible());

    QTreeWidget* tree = form->tvHistory;
    ASSERT_TRUE(WaitFor([&] {
        form->Reload();
        return tree->topLevelItemCount() == 3;
    }));
    EXPECT_TRUE(tree->topLevelItem(0)->text(0).startsWith(QStringLiteral("今天")));
    EXPECT_EQ(tree->headerItem()->text(1), QStringLiteral("网址"));
    EXPECT_GE(tree->header()->sectionSize(1), 300) << "the address column keeps its room";
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), QStringLiteral("Quadratic notes"));

    form->edSearch->setText(QStringLiteral("quadratic"));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
    tree->topLevelItem(0)->child(0)->setSelected(true);
    form->OpenSelected();
    ASSERT_TRUE(WaitFor([&] { return Address(Active()) == Server.Url("/b.html"); }));
    ASSERT_TRUE(WaitFor([&] { return Visits().size() == 5; })); // that visit is kept too

    // Deleting an entry, then a whole day.
    form->edSearch->clear();
    tree->clearSelection();
    tree->topLevelItem(1)->child(0)->setSelected(true);
    form->DeleteSelected();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 1);
    tree->clearSelection();
    tree->topLevelItem(2)->setSelected(true);
    form->DeleteSelected();
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_TRUE(Store->Suggest("old.example", 5).empty());

    // Clearing the browsing history empties it too, and the open window shows that.
    Answers.push_back(true);
    Trigger("miClearHis");
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_TRUE(Visits().empty());

    // Esc closes the window, from the search box as from the list.
    for (QWidget* focus : {static_cast<QWidget*>(form->edSearch), static_cast<QWidget*>(tree)}) {
        Trigger("miViewHis");
        ASSERT_TRUE(form->isVisible());
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_FALSE(form->isVisible()) << focus->objectName().toStdString();
    }
}

TEST_F(SearchAndHistoryTest, OptionsDialogEditsTheSearchAddress) {
    Make({"about:blank"});
    QString shown;
    OnExec = [&](QDialog* dialog) {
        auto* options = static_cast<TfrmOptions*>(dialog);
        shown = options->edSearchURL->text();
        options->edSearchURL->setText(QStringLiteral("https://s.test/find?w={searchTerms}"));
        return int(QDialog::Accepted);
    };
    Trigger("miOption");
    EXPECT_EQ(shown.toStdString(), SearchURL);
    EXPECT_EQ(TProfileFile(Dir + "Config.ini").ReadString("Search", "URL", ""),
              "https://s.test/find?w={searchTerms}");
    // Emptied: the default comes back.
    OnExec = [&](QDialog* dialog) {
        static_cast<TfrmOptions*>(dialog)->edSearchURL->clear();
        return int(QDialog::Accepted);
    };
    Trigger("miOption");
    EXPECT_EQ(TProfileFile(Dir + "Config.ini").ReadString("Search", "URL", ""), kDefaultSearchURL);
}

} // namespace
} // namespace ovx
