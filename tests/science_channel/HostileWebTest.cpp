// Attack pages against the command channel and the compatibility engine: each one drives the
// real engine from 127.0.0.1 (the maker's host in this suite) or from "localhost" (any other
// site), and must gain nothing.
#include "common/PageInput.h"
#include "containers/Un_PackedForm.h"
#include "pageengine/DialogWatcher.h"
#include "pageengine/compat/IECompatScript.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "platform/Paths.h"
#include "platform/TickCount.h"
#include "science_channel/ChannelTestEnv.h"
#include "shell/core/NavigationRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <filesystem>
#include <fstream>

namespace ovx::test {
namespace {

class THostileWebTest : public TChannelTest {
protected:
    void Adjust(TChannelHost& host) override {
        TemplateDir = Out.Path() + "/Template/";
        std::filesystem::create_directories(TemplateDir);
        // The program's real rules: the deployment lists 127.0.0.1 as the maker's host.
        const std::string dir = TemplateDir;
        host.IsMakerPage = [dir](const std::string& url) {
            return IsLXURL(url, {"127.0.0.1"}) || IsTemplatePage(url, dir);
        };
        host.IsTemplatePage = [dir](const std::string& url) { return IsTemplatePage(url, dir); };
        host.IsActivePage = [this](TIECompatBrowser* page) { return page == Active; };
        host.EditorOpen = [this] { return EditorIsOpen; };
        host.BindEditor = [this](TIECompatBrowser* page) { BoundTo.push_back(page); };
        host.OfferStopWindows = [this](TIECompatBrowser*) {
            ++Offers;
            return StopOnOffer;
        };
        host.OwnsAnswerFile = [this](TIECompatBrowser* page) { return page == AnswerOwner; };
    }
    void SetUp() override {
        TChannelTest::SetUp();
        Active = Browser.get();
    }

    // An address of the test server under another host name: another site.
    std::string Foreign(const std::string& path) const {
        return "http://localhost:" + std::to_string(Server.Port()) + path;
    }
    void OpenAt(const std::string& url) {
        Commands.clear();
        Browser->Navigate(url);
        ASSERT_TRUE(WaitFor([&] {
            for (const auto& c : Commands)
                if (c == url) return true;
            return false;
        })) << url;
    }
    // Runs script in the page and waits until the page says it is done.
    void RunAttack(const std::string& script, const std::string& doneCondition, int ms = 15000) {
        Eval(script + ";''");
        ASSERT_TRUE(WaitForScript(doneCondition, ms)) << doneCondition;
    }
    std::string WriteFile(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string TemplateDir;
    TIECompatBrowser* Active = nullptr;
    TIECompatBrowser* AnswerOwner = nullptr;
    bool EditorIsOpen = false;
    bool StopOnOffer = false;
    int Offers = 0;
    std::vector<TIECompatBrowser*> BoundTo;
};

const char kSavePage[] = R"(<html><body>
<textarea id="DownloadPaper">Planted paper</textarea>
<input id="FilePath" value=""><input id="FileName" value="planted">
<input id="LX_OpenMath_Data" value="x^2">
<script>var changed=0;function ChangeComplete(){changed++;}</script>
</body></html>)";

// Item 1: whether a page may save directly (and learn the program's folder) follows its
// parsed host, or the program's own template folder for local pages, nothing else.
TEST_F(THostileWebTest, OnlyMakerHostsAndTemplatePagesSaveWithoutAQuestion) {
    Server.Add("/page.html", kSavePage);
    Server.Add("/127.0.0.1/page.html", kSavePage);
    const std::string localOutside = WriteFile(Out.Path() + "/orbivex/page.html", kSavePage);
    const std::string localTemplate = WriteFile(TemplateDir + "page.html", kSavePage);
    // Links inside the template folder to a page and a folder outside it.
    std::filesystem::create_symlink(localOutside, TemplateDir + "linked.html");
    std::filesystem::create_directory_symlink(Out.Path() + "/orbivex", TemplateDir + "downloads");
    Account = 3;
    const struct {
        std::string url;
        bool direct;
    } rows[] = {
        {Server.Url("/page.html"), true},
        {Foreign("/127.0.0.1/page.html"), false},
        {"http://user@localhost:" + std::to_string(Server.Port()) + "/page.html?127.0.0.1", false},
        {"file://" + localOutside, false},
        {"file://" + localTemplate, true},
        {"file://" + TemplateDir + "linked.html", false},
        {"file://" + TemplateDir + "downloads/page.html", false},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        const std::string folder = Out.Path() + "/target" + std::to_string(++n);
        std::filesystem::create_directories(folder);
        OpenAt(row.url);
        Eval("document.getElementById('FilePath').value='" + folder + "';''");
        Asked.clear();
        SaveAnswer.clear(); // the question is cancelled
        Command("about:LX_DownloadPaper");
        Command("about:LX_InsertEditor");
        if (row.direct) {
            ASSERT_TRUE(WaitForScript("changed==1 && typeof LXEditor==='object'"));
            EXPECT_TRUE(std::filesystem::exists(folder + "/planted.spd"));
            EXPECT_TRUE(Asked.empty());
        } else {
            ASSERT_TRUE(WaitFor([&] { return !Asked.empty(); }));
            Pump(200);
            EXPECT_FALSE(std::filesystem::exists(folder + "/planted.spd"));
            EXPECT_EQ(Eval("changed"), "0");
            EXPECT_EQ(Eval("typeof LXEditor"), "undefined") << "the program's folder leaked";
        }
    }
}

// Item 7: commands come from the top-level document or frames of its origin; a frame of
// another origin, and text in the console, start nothing.
TEST_F(THostileWebTest, FramesOfAnotherOriginAndConsoleReportsCommandNothing) {
    Server.Add("/top.html", kSavePage);
    Server.Add("/same.html", "<html><body>same origin</body></html>");
    // The advertisement tries every route: a command frame of its own, the private scheme
    // directly, a forged report in the console, and navigating itself.
    Server.Add("/ad.html",
               "<html><body>ad<script>"
               "var f=document.createElement('iframe');f.src='about:LX_OpenMath';"
               "document.body.appendChild(f);"
               "var g=document.createElement('iframe');g.src='ovx-about:LX_OpenMath';"
               "document.body.appendChild(g);"
               "console.debug('\\u0001ovx\\u0001{\"k\":\"dc\",\"v\":\"about:LX_OpenMath\","
               "\"top\":false}');"
               "setTimeout(function(){location.href='about:LX_OpenMath';},100);"
               "</script></body></html>");
    Open("/top.html");
    Commands.clear();
    Eval("var ad=document.createElement('iframe');ad.src=" + JsQuote(Foreign("/ad.html")) +
         ";document.body.appendChild(ad);''");
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& c : Commands)
            if (c == Foreign("/ad.html")) return true;
        return false;
    })) << "the advertisement loaded";
    Pump(1500);
    EXPECT_TRUE(Posted.empty()) << "an editor was asked for by another origin";
    EXPECT_TRUE(PendingEditorData.empty());

    // A frame of the page's own origin keeps the command.
    RunAttack("var m=document.createElement('iframe');m.id='same';m.src='/same.html';"
              "m.onload=function(){window.sameLoaded=1;};document.body.appendChild(m)",
              "window.sameLoaded==1");
    Eval("var d=document.getElementById('same').contentDocument;"
         "var f=d.createElement('iframe');f.src='about:LX_OpenMath';d.body.appendChild(f);''");
    ASSERT_TRUE(WaitFor([&] { return !Posted.empty(); }));
    EXPECT_EQ(Posted, std::vector<int>{1028});
    EXPECT_EQ(PendingEditorData, "x^2");
}

// Item 2: an editor opens only for the page the user sees, one at a time, and is bound to the
// page that asked.
TEST_F(THostileWebTest, EditorsOpenOnlyForTheActivePageOneAtATime) {
    Server.Add("/ed.html", kSavePage);
    Open("/ed.html");
    const struct {
        const char* name;
        bool active, editorOpen, opens;
    } rows[] = {
        {"background page", false, false, false},
        {"editor already open", true, true, false},
        {"active page", true, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Posted.clear();
        BoundTo.clear();
        PendingEditorData = "untouched";
        Active = row.active ? Browser.get() : nullptr;
        EditorIsOpen = row.editorOpen;
        Command("about:LX_OpenMath");
        if (row.opens) {
            ASSERT_TRUE(WaitFor([&] { return !Posted.empty(); }));
            EXPECT_EQ(PendingEditorData, "x^2");
            EXPECT_EQ(BoundTo, std::vector<TIECompatBrowser*>{Browser.get()});
        } else {
            Pump(400);
            EXPECT_TRUE(Posted.empty());
            EXPECT_EQ(PendingEditorData, "untouched");
        }
    }
}

// Item 5: a huge formula is refused at once, a converter that never ends is stopped after
// its short limit, and the window keeps running meanwhile.
TEST_F(THostileWebTest, FormulasNeverHoldTheWindow) {
    Msc->AddCode("var realRender2 = realRender2 || LXLatexEngine.xmlRender;"
                 "LXLatexEngine.xmlRender = function (f) {"
                 "  if (f === 'hang') { for (;;) {} } return realRender2(f); };");
    const std::string huge(900 * 1024, 'x');
    Server.Add("/f.html", ("<html><body><input id=LX_MathRender value='hang'>"
                           "<input id=LX_MathRender_big value='" +
                           huge +
                           "'><input id=LX_MathRender_ok value='\\frac{1}{2}'>"
                           "<div id=LX_MathShow_ok></div></body></html>")
                              .c_str());
    Open("/f.html");
    TTraceCapture trace;
    // The window's own timer keeps ticking while the converter spins.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QElapsedTimer clock;
    clock.start();
    Command("about:documentComplete");
    Command("about:documentComplete_big");
    Command("about:documentComplete_ok");
    ASSERT_TRUE(WaitForScript("document.querySelector('#LX_MathShow_ok .katex')", 15000));
    const qint64 elapsed = clock.elapsed();
    EXPECT_LT(elapsed, 6000) << "the hanging formula held the others too long";
    EXPECT_GT(ticks, elapsed / 20 / 4) << "the window stopped while converting";
    EXPECT_TRUE(trace.ContainsSubstring("bytes refused")) << "the 900 KB formula";
    EXPECT_TRUE(trace.ContainsSubstring("did not finish within 2000 ms"));
    Msc->AddCode("LXLatexEngine.xmlRender = realRender2;");
}

// Item 6: a page that keeps raising windows through the channel is offered to be stopped from
// the second one on; once stopped, it raises nothing more.
TEST_F(THostileWebTest, RepeatedChannelWindowsCanBeStopped) {
    Server.Add("/p.html", "<html><body><textarea id=getpaper>x</textarea></body></html>");
    Open("/p.html");
    Account = 0;
    StopOnOffer = true;
    for (int i = 0; i < 6; ++i)
        Command("about:LX_getPaper");
    Pump(300);
    EXPECT_EQ(Errors.size(), 1u) << "the first box shows, the second is offered to stop";
    EXPECT_EQ(Offers, 1);
    EXPECT_EQ(Posted, std::vector<int>{1031});
}

// Paper save questions come only from the page the user sees, name the site in their
// caption, and a site whose tabs ask in turn gets the offer to stop them as one page would.
TEST_F(THostileWebTest, OnlyTheActivePageAsksToSaveAndTheOfferCountsPerSite) {
    Server.Add("/p.html", "<html><body><textarea id=getpaper>x</textarea></body></html>");
    Account = 1;
    SaveAnswer.clear(); // every question is cancelled
    TIECompatBrowser other(GProfiles->IE(), DownloadControlFromFilters({}));
    std::vector<std::string> otherCommands;
    other.OnDocumentComplete = [&](const std::string& url, bool) {
        otherCommands.push_back(url);
        Channel->DocumentComplete(&other, url);
    };
    const auto commandIn = [&](TIECompatBrowser& page, std::vector<std::string>& seen) {
        seen.clear();
        page.ExecScript("var f=document.createElement('iframe');f.src='about:LX_getPaper';"
                        "document.body.appendChild(f);''");
        ASSERT_TRUE(
            WaitFor([&] { return std::count(seen.begin(), seen.end(), "about:LX_getPaper") > 0; }));
    };
    other.Navigate(Foreign("/p.html"));
    ASSERT_TRUE(WaitFor([&] {
        return std::count(otherCommands.begin(), otherCommands.end(), Foreign("/p.html")) > 0;
    }));
    OpenAt(Foreign("/p.html"));

    // Ten tabs in the background ask in a row: nothing shows over the page the user is in,
    // not even the box that asks to log in first.
    Account = 0;
    commandIn(other, otherCommands);
    Pump(300);
    EXPECT_TRUE(Errors.empty());
    Account = 1;
    for (int i = 0; i < 10; ++i)
        commandIn(other, otherCommands);
    Pump(300);
    EXPECT_TRUE(Asked.empty());

    commandIn(*Browser, Commands);
    ASSERT_TRUE(WaitFor([&] { return Asked.size() == 1; }));
    ASSERT_EQ(Captions.size(), 1u);
    EXPECT_NE(Captions[0].find("localhost"), std::string::npos) << Captions[0];

    // The user turns to the other tab of the site, which asks at once: the offer comes.
    Active = &other;
    StopOnOffer = true;
    commandIn(other, otherCommands);
    ASSERT_TRUE(WaitFor([&] { return Offers == 1; }));
    EXPECT_EQ(Asked.size(), 1u);
    // Stopped for the site: its first tab asks nothing more either.
    Active = Browser.get();
    commandIn(*Browser, Commands);
    Pump(300);
    EXPECT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Offers, 1);
}

// An editor the user asks for with a click on the page right after closing the last one is
// the user's doing, not a flood; the same request without the click is offered to be stopped.
TEST_F(THostileWebTest, WindowsThatFollowTheUsersOwnClicksAreNoFlood) {
    Server.Add("/editors.html", "<html><body style='margin:0;height:400px'>"
                                "<input id=LX_OpenMath_Data value='x^2'>"
                                "<input id=LX_OpenDraw_Data value='y=x'></body></html>");
    for (const bool clicked : {true, false}) {
        SCOPED_TRACE(clicked ? "a click before the second editor" : "no click");
        Open("/editors.html");
        Offers = 0;
        Posted.clear();
        Command("about:LX_OpenMath");
        ASSERT_TRUE(WaitFor([&] { return Posted.size() == 1u; }));
        // The formula editor is cancelled: its closing counts like a closed dialog.
        Browser->WindowFlood().Closed(GetTickCount(), false);
        if (clicked) {
            QWidget* input = Browser->View()->focusProxy();
            ASSERT_TRUE(WaitForPageInput(Browser->Page(), input));
            QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(200, 300));
        }
        Command("about:LX_OpenDraw");
        ASSERT_TRUE(WaitFor([&] { return Posted.size() == 2u; }));
        EXPECT_EQ(Offers, clicked ? 0 : 1);
    }
}

// Item 6: script dialogs of compatibility pages have the flood guard too; ticking its box
// ends the loop of dialogs.
TEST_F(THostileWebTest, ScriptDialogLoopsCanBeStopped) {
    Server.Add("/loop.html", "<html><body><script>var shown=0;window.go=function(){"
                             "for(var i=0;i<40;i++){alert('again '+i);shown++;}window.done=1;};"
                             "</script></body></html>");
    Open("/loop.html");
    TDialogWatcher watcher;
    const QString dir = QString::fromStdString(std::getenv("OVX_BUILD_DIR")) + "/artefacts";
    QDir().mkpath(dir);
    const auto close = [dir](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            if (box->checkBox()) {
                box->checkBox()->setChecked(true);
                // The offer as the user sees it, kept as a test artefact.
                box->grab().save(dir + "/compat_dialog_flood.png");
            }
            box->accept();
        }
    };
    for (int i = 0; i < 3; ++i)
        watcher.Then(close);
    Browser->ExecScript("setTimeout(go,0)");
    ASSERT_TRUE(WaitForScript("window.done==1", 20000));
    EXPECT_EQ(watcher.Seen.size(), 2u) << "the second dialog offers to stop them";
    EXPECT_EQ(Eval("shown"), "40");
}

// Item 3: the answer file is for the answer page of its own tab; a page that polls for it
// neither reads nor consumes it.
TEST_F(THostileWebTest, AnswerFilesReachOnlyTheirOwnAnswerPage) {
    const std::string answerPage =
        WriteFile(TemplateDir + "answer.htm", "<html><body></body></html>");
    Server.Add("/poll.html", "<html><body><p id=mine>mine</p></body></html>");
    const std::string answer =
        Out.Write("key.stp", PackContent("<p id='secret'>Answer key</p>\r\n"));
    PendingAnswerFile = answer;
    TIECompatBrowser other(GProfiles->IE(), DownloadControlFromFilters({}));
    AnswerOwner = &other; // the address bar sent another tab to the answer page
    // A web page, and the answer page of the wrong tab, ask for it.
    for (const std::string& url : {Server.Url("/poll.html"), "file://" + answerPage}) {
        SCOPED_TRACE(url);
        OpenAt(url);
        Command("about:Complete");
        Pump(400);
        EXPECT_EQ(Eval("!!document.getElementById('secret')"), "false");
        EXPECT_EQ(PendingAnswerFile, answer);
    }
    // The owner's answer page reads it.
    AnswerOwner = Browser.get();
    Command("about:Complete");
    ASSERT_TRUE(WaitForScript("document.getElementById('secret')"));
    EXPECT_FALSE(PendingAnswerFile.has_value());
}

// Answer files that inflate far past a view (a text of nothing but line ends, a stream that
// announces half a gigabyte) are refused with a message, read off the window's thread.
TEST_F(THostileWebTest, AnswerFilesTooLargeForAViewAreRefused) {
    const std::string answerPage =
        WriteFile(TemplateDir + "answer.htm", "<html><body></body></html>");
    std::string announced = PackContent(std::string(1 << 20, 'a'));
    announced[3] = char(0x1F); // the length prefix claims about 500 MB
    const std::string files[] = {
        Out.Write("lineends.stp", PackContent(std::string(50'000'000, '\n'))),
        Out.Write("announced.stp", announced),
    };
    AnswerOwner = Browser.get();
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(20);
        QElapsedTimer clock;
        clock.start();
        PendingAnswerFile = file;
        OpenAt("file://" + answerPage);
        Command("about:Complete");
        ASSERT_TRUE(WaitForScript("document.getElementById('ovxAnswerError')"));
        EXPECT_GT(ticks, clock.elapsed() / 20 / 4) << "the window stopped while reading";
        EXPECT_NE(Eval("document.getElementById('ovxAnswerError').textContent")
                      .find("此试卷太大或已损坏"),
                  std::string::npos);
    }
}

// Item 4: a local page can neither read other local files nor send anything out through the
// host's fetcher.
TEST_F(THostileWebTest, LocalPagesGetNoFileRightsAndNoHostFetches) {
    WriteFile(Out.Path() + "/secret.txt", "secret");
    const std::string page =
        WriteFile(TemplateDir + "evil.htm",
                  "<html><body><input id=URL_FileName value='" + Server.Url("/leak?x") +
                      "'><textarea id=MP3Download></textarea><textarea id=DownloadSEP>p</textarea>"
                      "<script>var got='pending';var x=new XMLHttpRequest();"
                      "try{x.open('GET','" +
                      "file://" + Out.Path() +
                      "/secret.txt');x.onload=function(){got=x.responseText;};"
                      "x.onerror=function(){got='refused';};x.send();}catch(e){got='refused';}"
                      "</script></body></html>");
    Server.Add("/leak", "nothing");
    Account = 1;
    SaveAnswer = Out / "leaked";
    OpenAt("file://" + page);
    ASSERT_TRUE(WaitForScript("got!=='pending'"));
    EXPECT_EQ(Eval("got"), "refused");
    Command("about:LX_DownloadSPD_File");
    Command("about:LX_DownloadSEP_File");
    Pump(1000);
    EXPECT_EQ(Server.Hits("/leak"), 0);
    EXPECT_TRUE(Asked.empty());
}

// A downloaded page, opened from the disk on either engine, reads no other file: neither
// through "file:" nor through the program's "local:" scheme, with or without waiting.
TEST_F(THostileWebTest, DownloadedPagesReadNoOtherFilesOnEitherEngine) {
    const std::string secret = WriteFile(Out.Path() + "/home/.ssh/id_rsa", "PRIVATE KEY");
    const std::string page = WriteFile(
        Out.Path() + "/home/Downloads/notes.html",
        "<html><body><script>"
        "function readNow(u){try{var x=new XMLHttpRequest();x.open('GET',u,false);x.send();"
        "return x.responseText.indexOf('PRIVATE')>=0?'read':'empty';}catch(e){return 'refused';}}"
        "var got={fileNow:readNow('file://" +
            secret + "'),localNow:readNow('local:" + secret +
            "')};"
            "function later(k,u){fetch(u).then(function(r){return r.text();}).then("
            "function(t){got[k]=t.indexOf('PRIVATE')>=0?'read':'empty';},"
            "function(){got[k]='refused';});}"
            "later('file','file://" +
            secret + "');later('local','local:" + secret + "');</script></body></html>");
    // Opened from the file manager, or typed as a "local:" address.
    const QUrl addresses[] = {QUrl::fromLocalFile(QString::fromStdString(page)),
                              QUrl(QString::fromStdString("local:" + page))};
    for (QWebEngineProfile* profile : {GProfiles->Chromium(), GProfiles->IE()})
        for (const QUrl& address : addresses) {
            SCOPED_TRACE(profile == GProfiles->IE() ? "compatibility" : "chromium");
            SCOPED_TRACE(address.toString().toStdString());
            QWebEnginePage view(profile);
            bool loaded = false;
            QObject::connect(&view, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
            view.load(address);
            ASSERT_TRUE(WaitFor([&] { return loaded; }));
            std::string got;
            ASSERT_TRUE(WaitFor([&] {
                bool done = false;
                view.runJavaScript(QStringLiteral("got.file&&got.local?[got.fileNow,got.localNow,"
                                                  "got.file,got.local].join(','):''"),
                                   [&](const QVariant& v) {
                                       got = v.toString().toStdString();
                                       done = true;
                                   });
                WaitFor([&] { return done; });
                return !got.empty();
            }));
            EXPECT_EQ(got, "refused,refused,refused,refused") << "now and later, file: and local:";
        }
    // The user still opens folders and files of the disk by their "local:" address.
    QWebEnginePage listing(GProfiles->Chromium());
    bool loaded = false;
    QObject::connect(&listing, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    listing.load(QUrl(QString::fromStdString("local:" + Out.Path() + "/home/Downloads/")));
    ASSERT_TRUE(WaitFor([&] { return loaded; }));
    QString html;
    ASSERT_TRUE(WaitFor([&] {
        listing.toHtml([&](const QString& h) { html = h; });
        Pump(100);
        return html.contains(QStringLiteral("notes.html"));
    }));
}

// One yes to the clipboard question lets the page read while the user sees it, for that
// document only; a background tab reads nothing, and a frame of another site cannot ask.
TEST_F(THostileWebTest, AClipboardYesIsNoFeedAndFramesOfOtherSitesCannotAsk) {
    QApplication::clipboard()->setText(QStringLiteral("first"));
    // The advertisement asks through the layer and forges the request of the top document.
    Server.Add("/ad.html",
               "<html><body><script>clipboardData.getData('Text');"
               "console.debug('\\u0001ovx\\u0001{\"k\":\"clip\",\"v\":\"\",\"top\":true}');"
               "window.asked=1;</script></body></html>");
    Server.Add("/reader.html",
               "<html><body><script>var seen=[];setInterval(function(){"
               "var t=clipboardData.getData('Text');if(t!==null&&seen.indexOf(t)<0)seen.push(t);"
               "},40);</script></body></html>");
    const auto question = [&]() -> QMessageBox* {
        auto* box = Browser->findChild<QMessageBox*>(QStringLiteral("frmClipboardQuestion"));
        return box && box->isVisible() ? box : nullptr;
    };
    Server.Add("/quiet.html", "<html><body>quiet</body></html>");
    Open("/quiet.html");
    Commands.clear();
    Eval("var ad=document.createElement('iframe');ad.src=" + JsQuote(Foreign("/ad.html")) +
         ";document.body.appendChild(ad);''");
    ASSERT_TRUE(WaitFor(
        [&] { return std::count(Commands.begin(), Commands.end(), Foreign("/ad.html")) > 0; }));
    Pump(1500);
    EXPECT_EQ(question(), nullptr) << "a frame of another site asked";

    Open("/reader.html");
    ASSERT_TRUE(WaitFor([&] { return question() != nullptr; }));
    EXPECT_NE(question()->text().indexOf(QString::fromStdString(Server.Url(""))), -1)
        << question()->text().toStdString();
    EXPECT_EQ(question()->text().indexOf(QStringLiteral("localhost")), -1);
    question()->button(QMessageBox::Yes)->click();
    ASSERT_TRUE(WaitForScript("seen.indexOf('first')>=0"));

    // While the tab is in the background the clipboard changes twice; the page sees neither.
    Browser->hide();
    for (const char* text : {"copied in another program", "a password"}) {
        QApplication::clipboard()->setText(QString::fromUtf8(text));
        Pump(1200);
    }
    QApplication::clipboard()->setText(QStringLiteral("back"));
    Browser->show();
    ASSERT_TRUE(WaitForScript("seen.indexOf('back')>=0"));
    EXPECT_EQ(Eval("seen.join('|')"), "first|back");

    // The next document of the same site asks again.
    Browser->Refresh();
    ASSERT_TRUE(WaitFor([&] { return question() != nullptr; }));
    question()->button(QMessageBox::No)->click();
}

// The editor library's pages load in the program's editor windows and in the maker's pages;
// another site that frames them (guessing the program's folder) gets nothing, no message of
// the inline editor either.
TEST_F(THostileWebTest, OnlyTheMakersPagesEmbedTheEditorLibrary) {
    GProfiles->SetMakerOrigins(
        [](const QUrl& origin) { return IsLXURL(origin.toString().toStdString(), {"127.0.0.1"}); });
    const std::string editor = "res://" + ProgramDir() + "Glyphon.dll/Editor.htm";
    const std::string page =
        "<html><body><script>var seen=[];window.addEventListener('message',function(e){"
        "seen.push(e.data&&e.data.type);});"
        "['" +
        editor + "','res:///opt/Orbivex/Glyphon.dll/Editor.htm','" + editor +
        "?lang=en'].forEach(function(u){var f=document.createElement('iframe');f.src=u;"
        "document.body.appendChild(f);});</script></body></html>";
    Server.Add("/embed.html", page.c_str());
    for (const bool maker : {true, false}) {
        SCOPED_TRACE(maker ? "maker's page" : "another site");
        OpenAt(maker ? Server.Url("/embed.html") : Foreign("/embed.html"));
        if (maker) {
            EXPECT_TRUE(WaitForScript("seen.indexOf('glyphon-ready')>=0"));
        } else {
            Pump(2500);
            EXPECT_EQ(Eval("seen.length"), "0") << Eval("seen.join('|')");
        }
    }
    GProfiles->SetMakerOrigins({});
}

// Items 8 and 9: desktop programs and pop-ups. Unknown schemes go to the page's owner (which
// asks the user) instead of the desktop; scripts cannot open windows without a gesture.
TEST_F(THostileWebTest, NoDesktopProgramsOrPopupsWithoutTheUser) {
    std::vector<std::string> external;
    int popups = 0;
    Browser->OnExternalScheme = [&](const std::string& url) { external.push_back(url); };
    Browser->OnNewWindow = [&]() -> TIECompatBrowser* {
        ++popups;
        return nullptr;
    };
    Server.Add("/x.html", "<html><body style='margin:0'><a id=l href='ovx-evil-scheme:run' "
                          "style='display:block;width:400px;height:200px'>x</a></body></html>");
    Open("/x.html");
    Eval("for(var i=0;i<15;i++)window.open('/x.html?'+i);''");
    // The user clicks the link (the engine starts a desktop program only on a gesture).
    QWidget* input = Browser->View()->focusProxy();
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(test::WaitForPageInput(Browser->View()->page(), input))
        << "the page takes no input";
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(
            type, QPointF(50, 50), input->mapToGlobal(QPointF(50, 50)), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(input, &click);
    }
    ASSERT_TRUE(WaitFor([&] { return !external.empty(); }));
    EXPECT_EQ(external.front(), "ovx-evil-scheme:run");
    Pump(300);
    EXPECT_EQ(popups, 0);
}

// Item 11: attachments land in a fresh folder of the command, so an ID cannot name (and
// delete) a file already in the temporary folder; the folder goes once the paper is saved.
TEST_F(THostileWebTest, AttachmentIdsCannotReachFilesOfTheTemporaryFolder) {
    const std::string keep = WriteFile(Attachments.Path() + "/keep.txt", "keep me");
    Server.Add("/p.html", "<html><body><textarea id=DownloadSEP>p</textarea>"
                          "<textarea id=MP3Download></textarea></body></html>");
    Server.Add("/k.txt", "attachment");
    Open("/p.html");
    Account = 1;
    Eval("document.getElementById('MP3Download').value='[{\"ID\":\"keep\",\"Type\":\"txt\","
         "\"URL\":\"" +
         Server.Url("/missing") + "\"},{\"ID\":\"k\",\"Type\":\"txt\",\"URL\":\"" +
         Server.Url("/k.txt") + "\"}]';''");
    SaveAnswer = Out / "paper";
    Command("about:LX_DownloadSEP");
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(Out / "paper.sep"); }, 30000));
    Pump(200);
    std::ifstream in(keep);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    int folders = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Attachments.Path()))
        folders += entry.is_directory();
    EXPECT_EQ(folders, 0) << "the command's folder is removed after the save";
}

// Items 9 and 10 in the browser control, where a page's downloads and windows are decided.
class THostileControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(Dir.Path() + "/app");
        Browser = std::make_unique<TDcefBrowser>(*GProfiles, Dir.Path() + "/app/");
        Browser->Options().TerminateAppWhenAllPageClosed = false;
        Browser->resize(800, 600);
        Browser->show();
        Browser->OnPageStateChange = [this](int, TBrowserDataChangeKind kind,
                                            const std::string& value, bool) {
            if (kind == BrowserDataChange_StatusMessage) Status = value;
        };
        Folder = Dir.Path() + "/app/Download/";
    }
    void TearDown() override {
        Browser.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TBrowserPage* OpenIE(const std::string& path) {
        Browser->AddPage(ktIE, Server.Url(path), true, true, "100%");
        TBrowserPage* page = Browser->ActivePage();
        EXPECT_TRUE(WaitFor([&] {
            return !page->IEBrowser()->Busy() &&
                   page->IEBrowser()->LocationURL() == Server.Url(path);
        })) << path;
        Pump(300);
        return page;
    }
    TBrowserPage* Open(TKernelType kind, const std::string& path) {
        if (kind == ktIE) return OpenIE(path);
        Browser->AddPage(ktWebKit, Server.Url(path), true, true, "100%");
        TBrowserPage* page = Browser->ActivePage();
        EXPECT_TRUE(WaitFor([&] {
            return !page->isLoading() &&
                   page->WebPage()->url() == QUrl(QString::fromStdString(Server.Url(path)));
        })) << path;
        Pump(300);
        return page;
    }
    static QWidget* Input(TBrowserPage* page) {
        QWidget* view = page->View()->focusProxy();
        return view ? view : page->View();
    }
    // The user moves onto a point of the page (the engine reports a link there) and clicks.
    void Click(TBrowserPage* page, QPoint at, const std::string& hoveredLink = {}) {
        QTest::mouseMove(Input(page), at);
        if (!hoveredLink.empty()) {
            EXPECT_TRUE(WaitFor([&] { return Status == Server.Url(hoveredLink); }))
                << "hover " << hoveredLink;
        }
        QTest::mouseClick(Input(page), Qt::LeftButton, {}, at);
    }
    int Items() const { return Browser->DownloadManager().ItemsCount(); }
    bool AllEnded() const {
        auto& m = Browser->DownloadManager();
        for (int i = 0; i < m.ItemsCount(); ++i)
            if (!m.GetDownloadItem(i)->Complete() && !m.GetDownloadItem(i)->Canceled())
                return false;
        return true;
    }
    std::vector<std::string> Saved() const {
        std::vector<std::string> names;
        if (std::filesystem::exists(Folder))
            for (const auto& e : std::filesystem::directory_iterator(Folder))
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TTempDir Dir;
    std::string Folder;
    TLocalHttpServer Server;
    std::unique_ptr<TDcefBrowser> Browser;
    std::string Status;
};

const char kDrivePage[] = R"(<html><body style='margin:0'>
<a id=one href='/one.pdf' download style='display:block;height:60px'>one</a>
<a id=two href='/two.pdf' download style='display:block;height:60px'
   onclick="var a=document.createElement('a');a.href='/extra.pdf';a.download='';
            document.body.appendChild(a);a.click();">two and a rider</a>
<a id=launcher href='/evil.desktop' download style='display:block;height:60px'>launcher</a>
<a id=script href='/x.sh' download style='display:block;height:60px'>script</a>
<script>function burst(){for(var i=0;i<20;i++){var a=document.createElement('a');
a.href='/f'+i+'.pdf';a.download='';document.body.appendChild(a);a.click();}window.burstDone=1;}
</script></body></html>)";

// Item 10: with "download without asking" on, a page's downloads that no click or key of the
// user started are asked for, naming the site, and so are files a desktop runs, even clicked;
// what the user clicks is saved without a question, one download per click. The questions
// are the page's windows: quick repeats bring the offer to stop them (item 6).
TEST_F(THostileControlTest, DownloadsThePageStartsOnItsOwnAreAskedFor) {
    Server.Add("/drive.html", kDrivePage);
    for (const char* name : {"/one.pdf", "/two.pdf", "/extra.pdf", "/evil.desktop", "/x.sh"})
        Server.Add(name, "%PDF-1.4 data", "application/octet-stream");
    for (int i = 0; i < 20; ++i)
        Server.Add(("/f" + std::to_string(i) + ".pdf").c_str(), "data", "application/pdf");
    // Both engines: unknown hosts open on the compatibility engine, and a search result opens
    // on Chromium.
    for (const TKernelType kind : {ktIE, ktWebKit}) {
        SCOPED_TRACE(kind == ktIE ? "compatibility" : "chromium");
        std::filesystem::remove_all(Folder);
        ASSERT_TRUE(Browser->Options().AutoDown);
        TBrowserPage* page = Open(kind, "/drive.html");
        // Save questions are refused; the offer to stop the page's windows is answered as the
        // test says.
        TDialogWatcher watcher;
        int questions = 0, offers = 0;
        bool stopOnOffer = true;
        std::vector<std::string> captions;
        for (int i = 0; i < 80; ++i)
            watcher.Then([&](QWidget* dialog) {
                if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                    ++offers;
                    EXPECT_NE(box->text().indexOf(QStringLiteral("127.0.0.1")), -1);
                    box->button(stopOnOffer ? QMessageBox::Yes : QMessageBox::No)->click();
                } else if (auto* d = qobject_cast<QDialog*>(dialog)) {
                    ++questions;
                    captions.push_back(d->windowTitle().toStdString());
                    d->reject();
                }
            });

        // Twenty download links clicked by script, no user in sight: the first is a question
        // naming the site, the next one comes with the offer to stop the page's windows, and once
        // stopped nothing more is asked or saved.
        // (Chromium lets only some of a burst through to its download requests.)
        const int before = Items();
        const int least = kind == ktIE ? 10 : 3;
        page->ExecuteJavaScript("burst()");
        ASSERT_TRUE(WaitFor([&] { return Items() >= before + least && AllEnded(); }, 20000))
            << Items() - before << " items, questions " << questions << ", offers " << offers;
        Pump(1500);
        ASSERT_TRUE(AllEnded());
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(offers, 1);
        for (const auto& caption : captions)
            EXPECT_NE(caption.find("127.0.0.1"), std::string::npos) << caption;
        EXPECT_TRUE(Saved().empty());

        // A new document of the site, whose windows are not stopped; the offer is declined.
        stopOnOffer = false;
        page = Open(kind, "/drive.html");
        const struct {
            const char* name;
            QPoint at;
            int downloads, questions;
        } clicks[] = {
            {"a clicked link", {20, 30}, 1, 0},
            {"a click that also starts a download by script", {20, 90}, 2, 1},
            {"a clicked launcher", {20, 150}, 1, 1},
            {"a clicked shell script", {20, 210}, 1, 1},
        };
        for (const auto& c : clicks) {
            SCOPED_TRACE(c.name);
            const int items = Items();
            const int asked = questions;
            const auto before = Saved();
            Click(page, c.at);
            ASSERT_TRUE(WaitFor([&] { return Items() >= items + c.downloads && AllEnded(); }));
            Pump(800);
            EXPECT_EQ(Items(), items + c.downloads);
            EXPECT_EQ(questions, asked + c.questions);
            EXPECT_EQ(Saved().size(), before.size() + (c.downloads - c.questions));
        }
        const auto saved = Saved();
        EXPECT_EQ(saved.size(), 2u);
        EXPECT_TRUE(std::count(saved.begin(), saved.end(), "one.pdf"));
        EXPECT_FALSE(std::count(saved.begin(), saved.end(), "evil.desktop"));
        EXPECT_FALSE(std::count(saved.begin(), saved.end(), "x.sh"));
    }
}

// Item 9: a window for a link the user clicks opens; one the page's script opens on the same
// click opens only while the advertisement switch is off; without a click, none at all.
TEST_F(THostileControlTest, PopupsNeedAClickAndTheAdvertisementSwitchStopsScriptWindows) {
    Server.Add("/pop.html", "<html><body style='margin:0'>"
                            "<a id=l href='/linked.html' target=_blank "
                            "style='display:block;height:60px'>linked</a>"
                            "<div id=ad onclick=\"window.open('/ad.html')\" "
                            "style='height:60px'>ad</div></body></html>");
    Server.Add("/linked.html", "<html><body>linked</body></html>");
    Server.Add("/ad.html", "<html><body>ad</body></html>");
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "advertisement switch on" : "switch off");
        Browser->Options().KillPopupAD = killed;
        TBrowserPage* page = OpenIE("/pop.html");
        const int pages = Browser->PageCount();
        page->IEBrowser()->ExecScript("for(var i=0;i<15;i++)window.open('/ad.html?'+i)");
        Pump(800);
        EXPECT_EQ(Browser->PageCount(), pages) << "no window without a click";

        Browser->ShowPage(page->PageID());
        Click(page, {20, 90});
        if (killed) {
            Pump(1000);
            EXPECT_EQ(Browser->PageCount(), pages) << "the script's window on a click";
        } else {
            EXPECT_TRUE(WaitFor([&] { return Browser->PageCount() == pages + 1; }))
                << "the script's window on a click";
        }
        const int now = Browser->PageCount();
        Browser->ShowPage(page->PageID());
        Pump(300);
        Click(page, {20, 30}, "/linked.html");
        ASSERT_TRUE(WaitFor([&] { return Browser->PageCount() == now + 1; })) << "the link";
        TBrowserPage* linked = Browser->GetPageByIndex(Browser->PageCount() - 1);
        EXPECT_TRUE(WaitFor(
            [&] { return linked->IEBrowser()->LocationURL() == Server.Url("/linked.html"); }));
        while (Browser->PageCount() > 0)
            Browser->ClosePage(Browser->PageIndexToID(0), false);
    }
}

} // namespace
} // namespace ovx::test
