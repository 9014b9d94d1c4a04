// Content filters, the status-row switches, clearing the history and the options dialog in
// the real window.
#include "MenuFixture.h"
#include "platform/ProfileFile.h"
#include "shell/menus/DesktopCommands.h"
#include "shell/toolbar/AddressBar.h"
#include "shell/toolbar/PictureButton.h"
#include "shell/windows/frmOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace ovx {
namespace {

using test::WaitFor;

// The tests compare up to three places a switch has to reach: the window's Settings(), the
// download control flags of a page, and Config.ini.
class DesktopSettingsTest : public test::MenuFixture {
protected:
    // Makes a new TProfileFile on each call, so it checks what was stored apart from
    // Win->Settings(). A key that was never written gives "", which the tests tell apart from "0",
    // a filter switched off.
    std::string Setting(const char* key) const {
        return TProfileFile(Dir + "Config.ini").ReadString("Setting", key, "");
    }
    // Registers the page and its picture under separate paths, so Server.Hits() can count page
    // loads and picture requests independently. Call it before opening the URL it returns.
    std::string PicturePage() {
        static const QByteArray kPng =
            QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8A"
                                   "AAAMBAQDJ/pLvAAAAAElFTkSuQmCC");
        Server.Add("/pic.png", kPng, "image/png");
        Server.Add("/pic.html", "<html><head><title>Pictures</title></head><body>"
                                "<img id='i' src='/pic.png'></body></html>");
        return Server.Url("/pic.html");
    }
};

TEST_F(DesktopSettingsTest, PictureFilterReloadsWithoutPicturesAndIsStored) {
    const std::string url = PicturePage();
    Make();
    // Both pages show the same URL. The one opened last is the one the filter must change; the
    // first is there to show that other open pages are left alone.
    TBrowserPage* other = Open(ktIE, url);
    TBrowserPage* page = Open(ktIE, url);
    // Without the filter the picture must have been requested at least once; otherwise the later
    // checks for "no further request" would prove nothing.
    ASSERT_EQ(Server.Hits("/pic.png") > 0, true);
    const int pictures = Server.Hits("/pic.png");
    const int loads = Server.Hits("/pic.html");

    Item("Pictrue1")->trigger(); // ticks it
    EXPECT_TRUE(Item("Pictrue1")->isChecked());
    ASSERT_TRUE(WaitFor([&] {
        // The two pages share this address, so one hit more than before stands for a reload of one
        // page, not of both.
        return Server.Hits("/pic.html") == loads + 1 && !page->IEBrowser()->Busy();
    })) << "the page is refreshed";
    // A request that must not happen cannot be waited for, so a late one gets 300 ms to arrive
    // before the counts are compared.
    test::Pump(300);
    EXPECT_EQ(Server.Hits("/pic.png"), pictures) << "the refreshed page loads no picture";
    // The hit count alone would miss a picture taken from a cache; a natural width of 0 shows that
    // the page has no picture at all.
    EXPECT_EQ(Eval(page, "document.getElementById('i').naturalWidth"), "0");
    EXPECT_EQ(Setting("NoImage"), "1");
    EXPECT_TRUE(Win->Settings().NoImage);
    EXPECT_FALSE(page->IEBrowser()->DownloadControl() & dcDownloadImages);
    EXPECT_TRUE(other->IEBrowser()->DownloadControl() & dcDownloadImages)
        << "pages already open keep their options";

    TBrowserPage* later = Open(ktIE, url);
    EXPECT_FALSE(later->IEBrowser()->DownloadControl() & dcDownloadImages);
    test::Pump(300);
    EXPECT_EQ(Server.Hits("/pic.png"), pictures) << "new pages load without pictures too";

    // This time the reload must ask for the picture again, so the count has to rise above the
    // number taken before the filter was first ticked.
    Item("Pictrue1")->trigger(); // and off again
    EXPECT_EQ(Setting("NoImage"), "0");
    EXPECT_TRUE(WaitFor([&] { return Server.Hits("/pic.png") > pictures; }));
}

TEST_F(DesktopSettingsTest, EachFilterSwitchesItsOptionsOnACompatibilityPage) {
    Server.Add("/p.html", "<html><head><title>P</title></head><body>p</body></html>");
    Make();
    TBrowserPage* page = Open(ktIE, Server.Url("/p.html"));
    struct Row {
        const char* item;
        const char* setting;
        // The flags work in two directions. The dcDownload ones are permissions that a filter
        // clears, the dcDont ones are bans that it sets; removes says which check applies to the
        // row.
        unsigned optionsWhenOn; // what the filter puts in or takes out
        bool removes;
    } rows[] = {
        {"Pictrue1", "NoImage", dcDownloadImages, true},
        {"Video1", "NoVideo", dcDownloadVideos, true},
        {"Sound1", "NoBgsound", dcDownloadBGSounds, true},
        {"Java1", "NoJava", dcDontExecuteJava, false},
        {"Script1", "NoScript", dcDontExecuteScripts, false},
        {"Activex1", "NoActivex", dcDontDownloadActiveX | dcDontExecuteActiveX, false},
    };
    for (const Row& r : rows) {
        // Nothing is switched off between rows, so the filters add up and all six are on after the
        // loop.
        Item(r.item)->trigger();
        const unsigned options = page->IEBrowser()->DownloadControl();
        if (r.removes)
            EXPECT_EQ(options & r.optionsWhenOn, 0u) << r.item;
        else
            EXPECT_EQ(options & r.optionsWhenOn, r.optionsWhenOn) << r.item;
        // For Activex1 the mask holds two flags. Comparing with the whole mask, not just with
        // non-zero, makes the row fail if only one of them is set.
        EXPECT_EQ(Setting(r.setting), "1") << r.item;
        // The next filter is triggered only once the page is idle again, so the rows do not run
        // into each other's reloads.
        ASSERT_TRUE(WaitFor([&] { return !page->IEBrowser()->Busy(); }));
    }
    // With all six filters on, the flags reached step by step must equal those worked out in one
    // go, which also catches a filter that undoes an earlier one.
    EXPECT_EQ(page->IEBrowser()->DownloadControl(),
              DownloadControlFromFilters({true, true, true, true, true, true}));
}

TEST_F(DesktopSettingsTest, ChromiumPagesRefuseFiltersAndSwitches) {
    Server.Add("/p.html", "<html><head><title>P</title></head><body>p</body></html>");
    Make();
    TBrowserPage* page = Open(ktWebKit, Server.Url("/p.html"));
    const QString refused = QStringLiteral("提示|对不起，暂时不支持WebKit内核的页面！");
    for (const char* item : {"Pictrue1", "Script1"}) {
        // Cleared for each item, so the size of 1 below means one notice per click.
        Informed.clear();
        Item(item)->trigger();
        ASSERT_EQ(Informed.size(), 1u) << item;
        EXPECT_EQ(Informed[0], refused);
        EXPECT_FALSE(Item(item)->isChecked()) << "the check mark goes back";
    }
    EXPECT_FALSE(Win->Settings().NoImage);
    // Empty, not "0": the refusal must come before anything is written.
    EXPECT_EQ(Setting("NoImage"), "") << "Config.ini is not touched";
    Informed.clear();
    Win->btnAdClick();
    Win->btnSoundClick();
    EXPECT_EQ(Informed, std::vector<QString>({refused, refused}));
    EXPECT_FALSE(Win->Settings().KillPopupAD);
    EXPECT_FALSE(Win->Settings().NoBgsound);
    EXPECT_EQ(Setting("KillPopupAD"), "");
    EXPECT_TRUE(page->isLoading() == false);

    // On a compatibility page both switches act and are stored.
    TBrowserPage* ie = Open(ktIE, Server.Url("/p.html"));
    // The same handlers that were refused above now act, because the page opened last is a
    // compatibility page.
    Win->btnAdClick();
    EXPECT_TRUE(Win->Settings().KillPopupAD);
    EXPECT_EQ(Setting("KillPopupAD"), "1");
    EXPECT_TRUE(Win->MyBrowser1->Options().KillPopupAD) << "compatibility pages follow it";
    Win->btnSoundClick();
    EXPECT_TRUE(Win->Settings().NoBgsound);
    // The sound button and the Sound1 menu item share one setting, so the item must show the tick
    // although it was not clicked.
    EXPECT_TRUE(Item("Sound1")->isChecked());
    EXPECT_EQ(Setting("NoBgsound"), "1");
    EXPECT_FALSE(ie->IEBrowser()->DownloadControl() & dcDownloadBGSounds);
}

TEST_F(DesktopSettingsTest, ClearingTheHistoryEmptiesBothCookieStores) {
    Server.Add("/c.html", "<html><head><title>C</title></head><body>c</body></html>");
    Make();
    const QUrl origin(QString::fromStdString(Server.Url("/")));
    // The cookie's domain and path must match the served page or document.cookie would not show
    // it. The expiry a day ahead makes it a lasting cookie, not a session one.
    auto setCookie = [&](QWebEngineProfile* profile, const char* name) {
        QNetworkCookie cookie(name, "1");
        cookie.setDomain(QStringLiteral("127.0.0.1"));
        cookie.setPath(QStringLiteral("/"));
        cookie.setExpirationDate(QDateTime::currentDateTime().addDays(1));
        profile->cookieStore()->setCookie(cookie, origin);
    };
    setCookie(test::GProfiles->Chromium(), "chromium");
    setCookie(test::GProfiles->IE(), "compat");
    TBrowserPage* ie = Open(ktIE, Server.Url("/c.html"));
    TBrowserPage* chromium = Open(ktWebKit, Server.Url("/c.html"));
    // Setting a cookie is asynchronous, hence the wait. Each store got a different name, so an
    // exact match also shows that the engines do not share cookies.
    ASSERT_TRUE(WaitFor([&] { return Eval(ie, "document.cookie") == "compat=1"; }));
    ASSERT_TRUE(WaitFor([&] { return Eval(chromium, "document.cookie") == "chromium=1"; }));
    // Gives the clearing a typed address to remove; without it the check for an empty list at the
    // end would pass anyway.
    Win->cbURL->RememberTyped("http://typed.example/");

    // The answer has to be queued before the command is triggered, as the question is asked while
    // it runs.
    Answers.push_back(false); // No: nothing goes
    Trigger("miClearHis");
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0], QStringLiteral("确定要删除浏览的历史记录吗？"));
    EXPECT_TRUE(Informed.empty());
    ie->Reload();
    ASSERT_TRUE(WaitFor([&] { return !ie->IEBrowser()->Busy(); }));
    EXPECT_EQ(Eval(ie, "document.cookie"), "compat=1");

    Answers.push_back(true);
    Trigger("miClearHis");
    ASSERT_EQ(Informed.size(), 1u);
    EXPECT_EQ(Informed[0], QStringLiteral("提示|浏览的历史记录已删除。"));
    // The pages are not reloaded here: document.cookie reads the current store, and the wait
    // allows for the deletion finishing later.
    EXPECT_TRUE(WaitFor([&] { return Eval(ie, "document.cookie").empty(); }));
    EXPECT_TRUE(WaitFor([&] { return Eval(chromium, "document.cookie").empty(); }));
    EXPECT_TRUE(Win->cbURL->TypedAddresses().empty());
    EXPECT_FALSE(Hkcu.KeyExists("Software\\Microsoft\\Internet Explorer\\TypedURLs"));
}

TEST_F(DesktopSettingsTest, OptionsDialogStoresWhatTheUserChanged) {
    WriteFile("Config.ini", "[Setting]\nDirCloseForm=0\n[URL]\na.example=Webkit\nb.example=IE\n");
    Make();
    // Plays the user: it changes the controls and returns Accepted, so the checks after Trigger
    // see what the window does with an accepted dialog.
    OnExec = [&](QDialog* dialog) {
        auto* options = dynamic_cast<TfrmOptions*>(dialog);
        EXPECT_NE(options, nullptr);
        if (!options) return int(QDialog::Rejected);
        EXPECT_EQ(options->lbEngineMemory->count(), 2);
        // On loopback: later windows of this test binary open the stored start page.
        options->edStartPage->setText(QStringLiteral("http://127.0.0.1:9/start.html"));
        options->edDownloadPath->setText(QString::fromStdString(Dir));
        options->cbAutoDown->setChecked(false);
        options->cbDefaultEngine->setCurrentIndex(1);
        // Of the two remembered hosts only the first, a.example, is selected and removed.
        options->lbEngineMemory->item(0)->setSelected(true);
        options->btnRemoveHost->click();
        options->cbFilters[4]->setChecked(true); // 禁止Scripts
        options->cbRemoteDebugging->setChecked(true);
        EXPECT_EQ(options->cbFormulaDelimiters->currentText(), QStringLiteral("\\( … \\)（括号）"));
        options->cbFormulaDelimiters->setCurrentIndex(2);
        options->cbFormulaAsMathML->setChecked(true);
        return int(QDialog::Accepted);
    };
    Trigger("miOption");
    EXPECT_EQ(Hkcu.ReadString("Software\\Microsoft\\Internet Explorer\\Main\\", "Start Page"),
              "http://127.0.0.1:9/start.html");
    Hkcu.DeleteValue("Software\\Microsoft\\Internet Explorer\\Main\\", "Start Page");
    EXPECT_EQ(Setting("AutoDown"), "0");
    EXPECT_EQ(Setting("DefaultEngine"), "Webkit");
    EXPECT_EQ(Setting("NoScript"), "1");
    EXPECT_EQ(Setting("RemoteDebugging"), "1");
    EXPECT_EQ(Setting("FormulaDelimiters"), "2") << "the inserted formulas' delimiters";
    EXPECT_EQ(Setting("FormulaAsMathML"), "1");
    // "gone" is the default for a missing key; if the host were still remembered, this would read
    // "Webkit".
    EXPECT_EQ(TProfileFile(Dir + "Config.ini").ReadString("URL", "a.example", "gone"), "gone");
    // From here on the running window is checked, not the file: accepted changes must take effect
    // without a restart.
    EXPECT_TRUE(Item("Script1")->isChecked());
    EXPECT_TRUE(Win->MyBrowser1->ContentFilters.NoScript);
    EXPECT_FALSE(Win->MyBrowser1->Options().AutoDown);
    EXPECT_EQ(Win->MyBrowser1->Options().DownLoadPath(), Dir);
    // A host with no remembered engine falls back to the default, which the dialog changed to
    // Webkit.
    EXPECT_EQ(Win->EngineMemory().EngineChoice("http://unknown.example/"), ktWebKit);
}

} // namespace
} // namespace ovx
