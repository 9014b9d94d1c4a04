// Pages written for the old IE engine, on both engines: each family of the compatibility
// layer runs on a compatibility page and fails as Chromium fails on a Chromium page.
#include "pageengine/compat/IEShim.h"
#include "common/PageInput.h"
#include "common/TempDir.h"
#include "pageengine/PageTestEnv.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/compat/IEShimDialog.h"
#include "pageengine/compat/IEShimHost.h"
#include "pageengine/pages/BasicBrowser.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace ovx {
namespace {

using test::Pump;
using test::WaitFor;

// Each page leaves what it saw in window.result; a script error leaves "error:" + its name.
const char kEventsPage[] = R"P(<html><body><button id=b>b</button><input id=k>
<script>
var log = [];
try {
  var b = document.getElementById('b');
  function h(arg) {
    log.push('h:' + (this === window) + ':' + window.event.type + ':' +
             (window.event.srcElement === b) + ':' + (arg === window.event));
  }
  b.attachEvent('onclick', h);
  b.attachEvent('onclick', h);
  document.attachEvent('onclick', function () { log.push('doc'); window.event.cancelBubble = true; });
  window.attachEvent('onclick', function () { log.push('win'); });
  b.fireEvent('onclick');
  b.detachEvent('onclick', h);
  b.fireEvent('onclick');
  var k = document.getElementById('k');
  k.attachEvent('onkeydown', function () {
    log.push('key' + window.event.keyCode);
    window.event.returnValue = false;
  });
  var template = document.createEventObject();
  template.keyCode = 65;
  log.push('fired:' + k.fireEvent('onkeydown', template));
  window.attachEvent('onload', function () { window.result = log.join(','); });
} catch (e) { window.result = 'error:' + e.name; }
</script></body></html>)P";

const char kScriptObjectsPage[] = R"P(<html><body><script>
var out = [];
try {
  var x = new ActiveXObject('Microsoft.XMLHTTP');
  x.open('GET', '/data.txt', false);
  x.send(null);
  out.push(x.status + ':' + x.responseText);
  var d = new ActiveXObject('Msxml2.DOMDocument.6.0');
  d.async = false;
  out.push(d.loadXML('<r><i id="1">a</i><i id="2">b<![CDATA[<c>]]></i></r>'));
  out.push(d.selectNodes('//i').length + ':' + d.selectNodes('//i').item(0).text);
  out.push(d.selectSingleNode('/r/i[@id="2"]').text);
  out.push(d.documentElement.firstChild.xml);
  var bad = new ActiveXObject('Microsoft.XMLDOM');
  out.push(bad.loadXML('<r><open></r>') + ':' + (bad.parseError.errorCode !== 0));
  var f = new ActiveXObject('Msxml2.DOMDocument.3.0');
  f.async = false;
  f.load('/data.xml');
  out.push(f.selectSingleNode('//item[2]').text);
  try { f.load('http://localhost:1/data.xml'); out.push('cross:loaded'); }
  catch (e) { out.push('cross:' + e.message); }
  try { new ActiveXObject('ShockwaveFlash.ShockwaveFlash'); out.push('flash'); }
  catch (e) { out.push('fallback:' + e.number); }
  var a = new ActiveXObject('Msxml2.XMLHTTP.3.0');
  a.onreadystatechange = function () {
    if (a.readyState === 4) { out.push('async:' + a.responseText); window.result = out.join('|'); }
  };
  a.open('GET', '/data.txt', true);
  a.send();
} catch (e) { window.result = 'error:' + e.name; }
</script></body></html>)P";

const char kTextRangesPage[] = R"P(<html><body>
<textarea id=t>Hello world</textarea><input id=i value="abcdef">
<div id=ed contenteditable=true>one two</div>
<script>
var out = [];
try {
  var t = document.getElementById('t');
  t.focus();
  t.setSelectionRange(5, 5);
  var caret = document.selection.createRange();
  caret.moveStart('character', -t.value.length);
  out.push('caret:' + caret.text.length);
  document.selection.createRange().text = ' there';
  out.push(t.value + ':' + t.selectionStart);
  var i = document.getElementById('i');
  var r = i.createTextRange();
  r.moveStart('character', 2);
  r.moveEnd('character', -1);
  out.push(r.text);
  r.collapse(false);
  r.text = 'X';
  r.moveStart('character', -1);
  r.select();
  out.push(i.value + ':' + i.selectionStart + '-' + i.selectionEnd + ':' + document.selection.type);
  var kept = i.createTextRange();
  kept.moveStart('textedit', 1);
  out.push('end:' + kept.text.length);
  r.pasteHTML('<b>Y</b>');
  out.push(i.value);
  var ed = document.getElementById('ed');
  var er = document.body.createTextRange();
  er.moveToElementText(ed);
  er.moveStart('character', 4);
  er.collapse(true);
  er.pasteHTML('<i>new</i> ');
  out.push(ed.innerHTML);
  er.select();
  document.selection.empty();
  out.push(document.selection.type);
  window.result = out.join('|');
} catch (e) { window.result = 'error:' + e.name; }
</script></body></html>)P";

const char kStylesPage[] = R"P(<html><head><style>#d { color: rgb(255, 0, 0); width: 80px }</style>
</head><body><div id=d>d</div><iframe src="about:blank"></iframe>
<script>
var out = [];
try {
  var d = document.getElementById('d');
  out.push(d.currentStyle.color + ':' + d.currentStyle.width);
  d.runtimeStyle.width = '50px';
  out.push(d.style.width + ':' + d.currentStyle.width);
  d.style.filter = 'alpha(opacity=40)';
  out.push(getComputedStyle(d).opacity + ':' + d.style.filter);
  d.style.filter = 'blur(2px)';
  out.push(d.style.filter);
  out.push(document.frames.length + ':' + (document.parentWindow === window));
  window.result = out.join('|');
} catch (e) { window.result = 'error:' + e.name; }
</script></body></html>)P";

// A page that sniffs for the old engine before using current interfaces.
const char kModernPage[] = R"P(<html><body><div id=box class=a></div><script>
var isOldIE = !!document.documentMode || /MSIE|Trident/.test(navigator.userAgent);
if (isOldIE) {
  window.result = 'old-ie-path';
} else {
  var box = document.getElementById('box');
  box.classList.add('b');
  box.addEventListener('click', function (e) { box.dataset.clicked = e.target.id; });
  box.click();
  fetch('/data.txt').then(function (r) { return r.text(); }).then(function (t) {
    window.result = 'modern:' + box.className + ':' + box.dataset.clicked + ':' + t;
  });
}
</script></body></html>)P";

// An exam page of the old engine's time: it starts on the window's load through attachEvent,
// fetches its question with the XML HTTP control, keeps the caret of the answer box in a text
// range, and the formula editor's result (handed in by the browser through
// RUDeduduv_insertMath) lands at that caret.
const char kExamPage[] = R"P(<html><head><title>第三单元测验</title>
<script type="text/javascript">
var http = null;
function storeCaret(box) {
  if (box.createTextRange) box.caretPos = document.selection.createRange().duplicate();
}
function RUDeduduv_insertMath(formula) {
  var box = document.getElementById('answer');
  if (box.createTextRange && box.caretPos) {
    var caretPos = box.caretPos;
    caretPos.text = formula;
    caretPos.select();
  } else {
    box.value += formula;
  }
}
function loadQuestion() {
  http = new ActiveXObject("Microsoft.XMLHTTP");
  http.onreadystatechange = function () {
    if (http.readyState != 4 || http.status != 200) return;
    var xml = new ActiveXObject("Microsoft.XMLDOM");
    xml.async = false;
    xml.loadXML(http.responseText);
    document.getElementById('stem').innerText = xml.selectSingleNode('//question/stem').text;
    document.title = 'ready';
  };
  http.open("GET", "/question.xml", true);
  http.send(null);
}
function init() {
  var box = document.getElementById('answer');
  box.attachEvent('onclick', function () { storeCaret(box); });
  box.attachEvent('onkeyup', function () { storeCaret(box); });
  box.attachEvent('onselect', function () { storeCaret(box); });
  loadQuestion();
}
window.attachEvent('onload', init);
</script></head><body>
<div id=stem></div>
<textarea id=answer cols=40 rows=4 style="position:absolute;left:10px;top:40px"></textarea>
</body></html>)P";

const char kDialogCaller[] = R"P(<html><body style="margin:0">
<button id=open style="width:200px;height:40px" onclick="openIt()">open</button>
<script>
var settings = { name: 'arg' };
function openIt() {
  window.showModalDialog('/dialog.html', settings, 'dialogWidth:300px;dialogHeight:220px',
    function (v) { document.title = 'ret:' + JSON.stringify(v); });
}
</script></body></html>)P";
const char kDialogPage[] = R"P(<html><head><script>
document.title = 'dlg:' + (window.dialogArguments ? window.dialogArguments.name : 'none');
</script></head><body style="background:#ffe9a8">dialog</body></html>)P";

const char kWindowsPage[] = R"P(<html><body style="margin:0">
<button id=act style="width:200px;height:40px" onclick="act()">act</button>
<script>
var action = function () {};
function act() { window.lastAct = action(); }
</script></body></html>)P";

class IEShimTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The layer comes from the program folder the build assembles.
        const char* program = std::getenv("OVX_PROGRAM_DIR");
        ASSERT_NE(program, nullptr) << "run through ctest (OVX_PROGRAM_DIR)";
        setenv("ORBIVEX_PROGRAM_DIR", program, 1);
        ASSERT_FALSE(IEShimScript().empty());
        Server.Add("/events.html", kEventsPage);
        Server.Add("/objects.html", kScriptObjectsPage);
        Server.Add("/ranges.html", kTextRangesPage);
        Server.Add("/styles.html", kStylesPage);
        Server.Add("/modern.html", kModernPage);
        Server.Add("/exam.html", kExamPage);
        Server.Add("/caller.html", kDialogCaller);
        Server.Add("/dialog.html", kDialogPage);
        Server.Add("/windows.html", kWindowsPage);
        Server.Add("/plain.html", "<html><head><title>plain</title></head><body>p</body></html>");
        Server.Add("/data.txt", "plain text", "text/plain");
        Server.Add("/data.xml", "<list><item>first</item><item>second</item></list>", "text/xml");
        Server.Add("/question.xml",
                   "<?xml version=\"1.0\"?><question><stem>求 x 的值</stem></question>",
                   "text/xml");
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmIEDialog")) delete w;
        unsetenv("ORBIVEX_PROGRAM_DIR");
    }

    // A page of either engine, shown and loaded.
    struct TView {
        std::unique_ptr<TIECompatBrowser> IE;
        std::unique_ptr<TBasicBrowser> Chromium;
        QWebEnginePage* Page() const { return IE ? IE->Page() : Chromium->page(); }
        QWebEngineView* View() const { return IE ? IE->View() : Chromium.get(); }
    };
    TView Open(bool compat, const std::string& path) {
        TView v;
        QWidget* w;
        if (compat) {
            v.IE = std::make_unique<TIECompatBrowser>(test::GProfiles->IE(),
                                                      DownloadControlFromFilters({}));
            w = v.IE.get();
        } else {
            v.Chromium = std::make_unique<TBasicBrowser>(test::GProfiles->Chromium(), 1, "");
            w = v.Chromium.get();
        }
        w->resize(640, 480);
        w->show();
        // Clicks and keys reach a page only in the active window; a window of an earlier
        // test that has just closed leaves none active.
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        bool loaded = false;
        QObject::connect(v.Page(), &QWebEnginePage::loadFinished, v.Page(),
                         [&loaded](bool ok) { loaded = loaded || ok; });
        v.Page()->load(QUrl(QString::fromStdString(Server.Url(path))));
        EXPECT_TRUE(WaitFor([&] { return loaded; })) << path;
        QObject::disconnect(v.Page(), &QWebEnginePage::loadFinished, nullptr, nullptr);
        return v;
    }
    static bool WaitFirstPaint(QWebEnginePage* page) {
        return WaitFor([&] {
            return Eval(page, "String(performance.getEntriesByType('paint').length > 0)") == "true";
        });
    }
    static std::string Eval(QWebEnginePage* page, const std::string& code) {
        bool done = false;
        std::string out;
        page->runJavaScript(QString::fromStdString(code), [&](const QVariant& v) {
            out = v.isValid() && !v.isNull() ? v.toString().toStdString() : "";
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }));
        return out;
    }
    // Waits for the page's window.result and returns it ("" if it never came).
    static std::string Result(QWebEnginePage* page) {
        std::string r;
        WaitFor([&] {
            r = Eval(page, "window.result === undefined ? '' : String(window.result)");
            return !r.empty();
        });
        return r;
    }
    // A real click of the user at a point of the page.
    static void Click(QWebEngineView* view, QPoint at) {
        QWidget* target = view->focusProxy() ? view->focusProxy() : view;
        EXPECT_TRUE(test::WaitForPageInput(view->page(), target)) << "the page takes no input";
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
    }
    static TIEShimDialog* OpenDialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmIEDialog") && w->isVisible())
                return static_cast<TIEShimDialog*>(w);
        return nullptr;
    }

    test::TLocalHttpServer Server;
};

// One page per family: what the compatibility engine gives it, and the script error a Chromium
// page (which has none of these interfaces) stops with.
TEST_F(IEShimTest, EachFamilyRunsOnTheCompatibilityEngineAndFailsOnChromium) {
    struct TCase {
        const char* Path;
        std::string Compat, Chromium;
    };
    const TCase cases[] = {
        {"/events.html", "h:true:click:true:true,doc,doc,key65,fired:false", "error:TypeError"},
        {"/objects.html",
         "200:plain text|true|2:a|b<c>|<i id=\"1\">a</i>|false:true|second|cross:Access is "
         "denied.|fallback:-2146827859|async:plain text",
         "error:ReferenceError"},
        {"/ranges.html",
         "caret:5|Hello there world:11|cde|abcdeXf:5-6:Text|end:0|abcdeYf|one <i>new</i> two|None",
         "error:TypeError"},
        {"/styles.html", "rgb(255, 0, 0):80px|50px:50px|0.4:alpha(opacity=40)|blur(2px)|1:true",
         "error:TypeError"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        TView ie = Open(true, c.Path);
        EXPECT_EQ(Result(ie.Page()), c.Compat);
        TView chromium = Open(false, c.Path);
        EXPECT_EQ(Result(chromium.Page()), c.Chromium);
    }
}

TEST_F(IEShimTest, ChromiumPagesStayStandard) {
    TView chromium = Open(false, "/plain.html");
    EXPECT_EQ(Eval(chromium.Page(),
                   "[typeof ActiveXObject, typeof attachEvent, typeof document.selection,"
                   " typeof showModalDialog, typeof clipboardData, typeof external.AddFavorite,"
                   " String(document.body.currentStyle)].join()"),
              "undefined,undefined,undefined,undefined,undefined,undefined,undefined");
}

// The compatibility engine does not claim to be the old engine: pages that sniff for it take
// their current path, and current interfaces work beside the layer.
TEST_F(IEShimTest, DetectionReportsNoOldEngineAndModernPagesWork) {
    for (const bool compat : {true, false}) {
        SCOPED_TRACE(compat ? "compatibility" : "chromium");
        TView v = Open(compat, "/modern.html");
        EXPECT_EQ(Result(v.Page()), "modern:a b:box:plain text");
        EXPECT_EQ(Eval(v.Page(), "String(document.documentMode)"), "undefined");
        EXPECT_EQ(Eval(v.Page(), "/MSIE|Trident/.test(navigator.userAgent)"), "false");
    }
}

TEST_F(IEShimTest, OldExamPageInsertsTheEditorsFormulaAtTheCaret) {
    for (const bool compat : {true, false}) {
        SCOPED_TRACE(compat ? "compatibility" : "chromium");
        TView v = Open(compat, "/exam.html");
        QWebEnginePage* page = v.Page();
        if (!compat) {
            // attachEvent is missing: the page never starts, its question never arrives.
            Pump(500);
            EXPECT_EQ(Eval(page, "document.getElementById('stem').innerText"), "");
            EXPECT_NE(page->title(), QStringLiteral("ready"));
            continue;
        }
        ASSERT_TRUE(WaitFor([&] { return page->title() == QStringLiteral("ready"); }));
        EXPECT_EQ(Eval(page, "document.getElementById('stem').innerText"), "求 x 的值");
        // The user clicks into the answer, types, and moves the caret back over two letters.
        Click(v.View(), QPoint(30, 50));
        ASSERT_TRUE(WaitFor([&] { return Eval(page, "document.activeElement.id") == "answer"; }));
        QWidget* input = v.View()->focusProxy();
        QTest::keyClicks(input, "x=ab");
        QTest::keyClick(input, Qt::Key_Left);
        QTest::keyClick(input, Qt::Key_Left);
        ASSERT_TRUE(WaitFor([&] {
            return Eval(page, "var b=document.getElementById('answer');"
                              "b.caretPos?b.value+':'+b.caretPos.text.length+':'+"
                              "b.selectionStart:''") == "x=ab:0:2";
        }));
        // Focus goes to the editor window; its result comes back through the browser.
        Eval(page, "document.getElementById('answer').blur()");
        Eval(page, "RUDeduduv_insertMath('\\\\frac{1}{2}')");
        EXPECT_EQ(Eval(page, "document.getElementById('answer').value"), "x=\\frac{1}{2}ab");
        EXPECT_EQ(Eval(page, "document.getElementById('answer').selectionStart"), "13");
        // Typing goes on after the formula.
        QTest::keyClicks(input, "+");
        EXPECT_TRUE(WaitFor([&] {
            return Eval(page, "document.getElementById('answer').value") == "x=\\frac{1}{2}+ab";
        }));
    }
}

TEST_F(IEShimTest, ModalDialogShowsThePageAndHandsBackItsReturnValue) {
    TView caller = Open(true, "/caller.html");
    Click(caller.View(), QPoint(50, 20));
    ASSERT_TRUE(WaitFor([] { return OpenDialog() != nullptr; }));
    TIEShimDialog* dialog = OpenDialog();
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->size(), QSize(300, 220));
    EXPECT_LE((dialog->geometry().center() - caller.View()->window()->geometry().center())
                  .manhattanLength(),
              10)
        << "centred over the caller's window";
    TIECompatBrowser* inside = dialog->Browser();
    ASSERT_TRUE(WaitFor([&] { return inside->LocationName() == "dlg:arg"; }))
        << "dialogArguments of a same-origin dialog";
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("dlg:arg"));
    EXPECT_EQ(Eval(inside->Page(), "String(window.opener)"), "null");
    // The dialog draws the page (its background colour), not an empty window.
    ASSERT_TRUE(WaitFirstPaint(inside->Page()));
    EXPECT_TRUE(WaitFor([&] {
        const QImage shot = dialog->grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2) == QColor(0xff, 0xe9, 0xa8);
    })) << "centre pixel "
        << dialog->grab().toImage().pixelColor(150, 110).name().toStdString();

    // The dialog opens nothing further: no window, no nested dialog.
    Eval(inside->Page(), "window.open('/plain.html'); showModalDialog('/plain.html')");
    Pump(500);
    int dialogs = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        dialogs += w->isVisible() && (w->objectName() == QLatin1String("frmIEDialog") ||
                                      qobject_cast<TIECompatBrowser*>(w));
    EXPECT_EQ(dialogs, 2) << "the caller and its dialog only";

    inside->ExecScript("window.returnValue = {ok: 1, f: 'x^2'}; window.close();");
    ASSERT_TRUE(WaitFor(
        [&] { return caller.Page()->title() == QStringLiteral("ret:{\"ok\":1,\"f\":\"x^2\"}"); }));
    EXPECT_EQ(OpenDialog(), nullptr);

    // Closed by the user without a returnValue: the callback gets undefined.
    caller.IE->WindowFlood().Reset(); // the flood guard has a test of its own
    Click(caller.View(), QPoint(50, 20));
    ASSERT_TRUE(WaitFor([] { return OpenDialog() != nullptr; }));
    OpenDialog()->close();
    EXPECT_TRUE(WaitFor([&] { return caller.Page()->title() == QStringLiteral("ret:undefined"); }));
}

// A dialog is a window the page opens: the pop-up rule and the scheme rules of the page hold,
// and the dialog has no command channel.
TEST_F(IEShimTest, DialogsObeyThePopupAndSchemeRules) {
    TView caller = Open(true, "/windows.html");
    caller.Page()->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    EXPECT_EQ(Eval(caller.Page(), "String(showModalDialog('/dialog.html'))"), "undefined");
    Pump(300);
    EXPECT_EQ(OpenDialog(), nullptr) << "no dialog without the user's action";

    // A modeless dialog from a click; it does not keep the user off the page.
    Eval(caller.Page(),
         "action = function () { return String(showModelessDialog('/dialog.html', {name: 'm'}) "
         "!== undefined); }");
    Click(caller.View(), QPoint(50, 20));
    ASSERT_TRUE(WaitFor([] { return OpenDialog() != nullptr; }));
    EXPECT_EQ(OpenDialog()->windowModality(), Qt::NonModal);
    EXPECT_EQ(Eval(caller.Page(), "window.lastAct"), "true") << "the dialog's window";
    ASSERT_TRUE(WaitFor([&] { return OpenDialog()->Browser()->LocationName() == "dlg:m"; }));

    delete OpenDialog();

    // A local file stays out of reach of a web page's dialog.
    test::TTempDir dir;
    const std::string file = dir.Path() + "/secret.txt";
    std::ofstream(file) << "S3CR3T-CONTENT";
    Eval(caller.Page(), "action = function () { showModalDialog('file://" + file + "'); }");
    Click(caller.View(), QPoint(50, 20));
    Pump(1500);
    if (TIEShimDialog* d = OpenDialog()) {
        EXPECT_EQ(Eval(d->Browser()->Page(), "document.documentElement.innerText").find("S3CR3T"),
                  std::string::npos);
    }
}

TEST_F(IEShimTest, AddFavoriteOpensTheBrowsersDialogOnlyForTheUsersAction) {
    TView v = Open(true, "/windows.html");
    std::vector<std::pair<std::string, std::string>> asked;
    v.IE->OnAddFavorite = [&](const std::string& url, const std::string& title) {
        asked.emplace_back(url, title);
    };
    // From script alone: nothing.
    Eval(v.Page(), "external.AddFavorite('/plain.html', 'Plain')");
    Pump(300);
    EXPECT_TRUE(asked.empty());

    struct TCase {
        const char* Call;
        std::string Url, Title; // empty Url: refused
    };
    const TCase cases[] = {
        {"external.AddFavorite('/plain.html', '  Plain\\n page ')", Server.Url("/plain.html"),
         "Plain page"},
        {"window.external.addFavorite('http://example.invalid/x')", "http://example.invalid/x", ""},
        {"external.AddFavorite('file:///etc/passwd', 'p')", "", ""},
        {"external.AddFavorite('javascript:alert(1)', 'j')", "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Call);
        asked.clear();
        v.IE->WindowFlood().Reset(); // the flood guard has a test of its own
        Eval(v.Page(), std::string("action = function () { ") + c.Call + "; }");
        Click(v.View(), QPoint(50, 20));
        if (c.Url.empty()) {
            Pump(400);
            EXPECT_TRUE(asked.empty());
        } else {
            ASSERT_TRUE(WaitFor([&] { return !asked.empty(); }));
            EXPECT_EQ(asked[0].first, c.Url);
            EXPECT_EQ(asked[0].second, c.Title);
        }
    }
    // One click, one dialog: a page cannot raise a second one from the same action.
    asked.clear();
    Eval(v.Page(), "action = function () { external.AddFavorite('/a'); "
                   "setTimeout(function () { external.AddFavorite('/b'); }, 50); }");
    Click(v.View(), QPoint(50, 20));
    ASSERT_TRUE(WaitFor([&] { return !asked.empty(); }));
    Pump(400);
    EXPECT_EQ(asked.size(), 1u);
}

// Every window of the layer counts toward the page's window-flood guard: from the second that
// follows another closely, the user is offered to stop the page's windows; once stopped, none
// of them shows until the page is loaded again.
const char kFloodPage[] = R"P(<html><body style="margin:0">
<button style="width:200px;height:40px" onclick="act()">act</button>
<script>
var raise = {
  modal: function () { showModalDialog('/dialog.html', null, '', function (v) { window.ended = (window.ended || 0) + 1; }); },
  modeless: function () { showModelessDialog('/dialog.html'); },
  favorite: function () { external.AddFavorite('/plain.html', 'p'); },
  clipboard: function () { clipboardData.getData('Text'); }
};
var kinds = [];
function act() { raise[kinds.shift() || 'modal'](); }
</script></body></html>)P";

TEST_F(IEShimTest, TheLayersWindowsCountTowardTheFloodGuard) {
    Server.Add("/flood.html", kFloodPage);
    struct TOpen {
        TView V;
        int Favorites = 0;
    };
    const auto open = [&]() {
        auto o = std::make_unique<TOpen>();
        o->V = Open(true, "/flood.html");
        // Pop-ups on a user's action only, as the browser's pop-up rule has it.
        o->V.Page()->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        o->V.IE->OnAddFavorite = [f = &o->Favorites](const std::string&, const std::string&) {
            ++*f;
        };
        return o;
    };
    const auto offer = [](TIECompatBrowser* b) -> QMessageBox* {
        auto* box = b->findChild<QMessageBox*>(QStringLiteral("ovxStopPageWindows"));
        return box && box->isVisible() ? box : nullptr;
    };
    const auto question = [](TIECompatBrowser* b) -> QMessageBox* {
        auto* box = b->findChild<QMessageBox*>(QStringLiteral("frmClipboardQuestion"));
        return box && box->isVisible() ? box : nullptr;
    };
    // The page raises a window of that kind from the user's click.
    const auto act = [&](TOpen& o, const char* kind) {
        Eval(o.V.Page(), std::string("kinds.push('") + kind + "'); ''");
        Click(o.V.View(), QPoint(50, 20));
    };
    // Waits until the window of that kind is up, then ends it as the user would.
    const auto shown = [&](TOpen& o, const std::string& kind, int favoritesBefore) {
        if (kind == "modal" || kind == "modeless") {
            if (!WaitFor([] { return OpenDialog() != nullptr; })) return false;
            if (kind == "modal") delete OpenDialog();
            return true;
        }
        if (kind == "favorite") return WaitFor([&] { return o.Favorites > favoritesBefore; });
        if (!WaitFor([&] { return question(o.V.IE.get()) != nullptr; })) return false;
        question(o.V.IE.get())->button(QMessageBox::No)->click();
        return true;
    };

    // Two windows in a row, of every kind after every other: a second the page raises on its
    // own comes with the offer, and declining it shows the window; a second that follows the
    // user's own click is the user's doing and shows at once. (A favorite needs the click.)
    const char* kinds[] = {"modal", "modeless", "favorite", "clipboard"};
    const struct {
        const char* Kind;
        bool ByClick;
    } seconds[] = {{"modal", false}, {"modal", true}, {"favorite", true}};
    for (const char* first : kinds) {
        for (const auto& second : seconds) {
            SCOPED_TRACE(std::string(first) + " then " + second.Kind +
                         (second.ByClick ? " on a click" : " on its own"));
            auto o = open();
            TIECompatBrowser* b = o->V.IE.get();
            act(*o, first);
            ASSERT_TRUE(shown(*o, first, 0));
            EXPECT_EQ(offer(b), nullptr) << "the first window comes without the offer";
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("frmIEDialog")) delete w;
            const int favorites = o->Favorites;
            if (second.ByClick) {
                act(*o, second.Kind);
                EXPECT_TRUE(shown(*o, second.Kind, favorites));
                EXPECT_EQ(offer(b), nullptr);
            } else {
                // The engine's pop-up rule would hold back a window the page opens on its own.
                o->V.Page()->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows,
                                                      true);
                Eval(o->V.Page(), std::string("raise.") + second.Kind + "(); ''");
                ASSERT_TRUE(WaitFor([&] { return offer(b) != nullptr; }));
                EXPECT_EQ(OpenDialog(), nullptr) << "the window waits for the answer";
                EXPECT_NE(offer(b)->text().indexOf(QStringLiteral("127.0.0.1")), -1);
                offer(b)->button(QMessageBox::No)->click();
                EXPECT_TRUE(shown(*o, second.Kind, favorites));
            }
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("frmIEDialog")) delete w;
        }
    }

    // A page that reopens its modal dialog each time it ends, and the user who stops it.
    auto o = open();
    TIECompatBrowser* b = o->V.IE.get();
    act(*o, "modal");
    ASSERT_TRUE(shown(*o, "modal", 0));
    ASSERT_TRUE(WaitFor([&] { return Eval(b->Page(), "String(window.ended)") == "1"; }));
    b->Page()->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    Eval(b->Page(), "raise.modal(); ''");
    ASSERT_TRUE(WaitFor([&] { return offer(b) != nullptr; }));
    offer(b)->button(QMessageBox::Yes)->click();
    EXPECT_TRUE(WaitFor([&] { return Eval(b->Page(), "String(window.ended)") == "2"; }))
        << "the refused dialog hands back no value";
    // Stopped: no window of any kind, and no further offer.
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        act(*o, kind);
        Pump(600);
        EXPECT_EQ(OpenDialog(), nullptr);
        EXPECT_EQ(offer(b), nullptr);
        EXPECT_EQ(question(b), nullptr);
        EXPECT_EQ(o->Favorites, 0);
    }
    // The next document may raise windows again, a modal dialog too.
    bool reloaded = false;
    QObject::connect(b->Page(), &QWebEnginePage::loadFinished, b->Page(),
                     [&reloaded](bool ok) { reloaded = reloaded || ok; });
    b->Refresh();
    ASSERT_TRUE(WaitFor([&] { return reloaded; }));
    QObject::disconnect(b->Page(), &QWebEnginePage::loadFinished, nullptr, nullptr);
    act(*o, "modal");
    EXPECT_TRUE(shown(*o, "modal", 0)) << "the refused dialog no longer holds the modal place";

    // Many dialogs at once from one script, without the pop-up rule: the first shows, the
    // second brings the offer, the rest are refused while it is up; none becomes a pop-up.
    auto loop = open();
    TIECompatBrowser* lb = loop->V.IE.get();
    lb->Page()->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    int popups = 0;
    lb->OnNewWindow = [&]() -> TIECompatBrowser* {
        ++popups;
        return nullptr;
    };
    Eval(lb->Page(), "for (var i = 0; i < 6; ++i) showModelessDialog('/dialog.html'); ''");
    ASSERT_TRUE(WaitFor([&] { return offer(lb) != nullptr; }));
    Pump(500);
    int dialogs = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        dialogs += w->isVisible() && w->objectName() == QLatin1String("frmIEDialog");
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(popups, 0);
    offer(lb)->button(QMessageBox::Yes)->click();
}

TEST_F(IEShimTest, ClipboardWritesOnTheUsersActionAndReadsOnlyAfterTheUsersYes) {
    QApplication::clipboard()->setText(QStringLiteral("before"));
    TView v = Open(true, "/windows.html");
    EXPECT_EQ(Eval(v.Page(), "String(clipboardData.setData('Text', 'from script'))"), "false");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    Eval(v.Page(), "action = function () { return clipboardData.setData('Text', '公式 x^2'); }");
    Click(v.View(), QPoint(50, 20));
    ASSERT_TRUE(WaitFor([] { return QApplication::clipboard()->text() == "公式 x^2"; }));

    auto question = [&]() -> QMessageBox* {
        return v.IE->findChild<QMessageBox*>(QStringLiteral("frmClipboardQuestion"));
    };
    auto answer = [&](QMessageBox::StandardButton b) {
        ASSERT_TRUE(WaitFor([&] { return question() && question()->isVisible(); }));
        question()->button(b)->click();
        ASSERT_TRUE(WaitFor([&] { return question() == nullptr; }));
    };
    // The first read asks; until the user says yes the page reads nothing.
    EXPECT_EQ(Eval(v.Page(), "String(clipboardData.getData('Text'))"), "null");
    answer(QMessageBox::No);
    EXPECT_EQ(Eval(v.Page(), "String(clipboardData.getData('Text'))"), "null");
    Pump(300);
    EXPECT_EQ(question(), nullptr) << "a refusal is not asked again";

    TView other = Open(true, "/windows.html");
    auto otherQuestion = [&]() -> QMessageBox* {
        return other.IE->findChild<QMessageBox*>(QStringLiteral("frmClipboardQuestion"));
    };
    EXPECT_EQ(Eval(other.Page(), "String(clipboardData.getData('Text'))"), "null");
    ASSERT_TRUE(WaitFor([&] { return otherQuestion() && otherQuestion()->isVisible(); }));
    EXPECT_NE(otherQuestion()->text().indexOf(QStringLiteral("127.0.0.1")), -1);
    otherQuestion()->button(QMessageBox::Yes)->click();
    EXPECT_TRUE(
        WaitFor([&] { return Eval(other.Page(), "clipboardData.getData('text')") == "公式 x^2"; }));
    QApplication::clipboard()->setText(QStringLiteral("later"));
    EXPECT_TRUE(
        WaitFor([&] { return Eval(other.Page(), "clipboardData.getData('Text')") == "later"; }));
    EXPECT_EQ(Eval(other.Page(), "String(clipboardData.getData('image/png'))"), "null");
}

TEST(IEShimRules, DialogAndFavoriteRequests) {
    const std::string id = "0123456789abcdef01234567";
    struct TCase {
        std::string Value;
        bool Ok;
        bool Modal = false;
        int Width = 0, Height = 0;
    };
    const TCase cases[] = {
        {id + ";1;300;220", true, true, 300, 220},
        {id + ";0;10;99999", true, false, 120, 1200}, // kept on the screen
        {id + ";1;300", false},
        {id + ";2;300;200", false},
        {"0123;1;300;200", false},
        {id + ";1;30x;200", false},
        {id + ";1;300;200;9", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value);
        const auto r = ParseIEDialogRequest(c.Value);
        ASSERT_EQ(r.has_value(), c.Ok);
        if (!r) continue;
        EXPECT_EQ(r->Id, id);
        EXPECT_EQ(r->Modal, c.Modal);
        EXPECT_EQ(r->Width, c.Width);
        EXPECT_EQ(r->Height, c.Height);
    }
    const auto fav = ParseIEFavoriteRequest(R"(["http://a/b","标题"])");
    ASSERT_TRUE(fav);
    EXPECT_EQ(fav->Url, "http://a/b");
    EXPECT_EQ(fav->Title, "标题");
    for (const char* bad : {"[1,2]", "[\"a\"]", "{}", "not json"})
        EXPECT_FALSE(ParseIEFavoriteRequest(bad)) << bad;
}

} // namespace
} // namespace ovx
