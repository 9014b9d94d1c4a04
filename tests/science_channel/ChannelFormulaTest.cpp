// Formulas, engine scripts and editor commands of the command channel on real pages.
#include "containers/Un_PackedForm.h"
#include "containers/Un_ScriptLiteral.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "science_channel/ChannelTestEnv.h"

#include <QDir>
#include <QImage>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace ovx::test {

// One script control shared by the tests of this fixture. A test that replaces one of the engine's
// functions therefore has to put it back at its end.
std::unique_ptr<TScriptControl> TChannelTest::Msc;

namespace {

// No document type: old pages of the maker's service render in quirks mode.
const char kFormulaPage[] = R"PAGE(<html><head><title>Formula</title></head><body>
<p>Intro</p><input id="LX_MathRender" value="\frac{1}{2}+\sqrt{x}">
<input id="LX_MathRender_7" value="\sum_{k=1}^{n} k"><div id="documentComplete_7"><i>x</i></div>
<div id="LX_MathShow_7"></div>
<p id="inline">Pythagoras: $a^2+b^2=c^2$ and \[\int_0^1 x\,dx=\frac12\]</p>
<canvas id="plot" width="300" height="200" data-lx-functions="sin(x); x^2/4"></canvas>
<canvas id="construction" width="300" height="220" data-lx-draw='{"format":"glyphon-draw",
 "version":1,"width":302,"height":222,"view":{"xmin":-8,"xmax":8,"ymin":-6,"ymax":6},
 "axes":true,"grid":true,"objects":[
 {"type":"function","id":"f1","expr":"sin(x)","color":"#1f77b4"},
 {"type":"parametric","id":"c1","x":"3*cos(t)","y":"2*sin(t)","tmin":0,"tmax":6.2832},
 {"type":"point","id":"A","x":1,"y":2,"label":"A"},{"type":"point","id":"B","x":4,"y":0},
 {"type":"point","id":"C","x":2,"y":-2},{"type":"segment","id":"s1","points":["A","B"]},
 {"type":"line","id":"l1","points":["A","C"]},{"type":"circle","id":"k1","center":"A","through":"B"},
 {"type":"polygon","id":"p1","points":["A","B","C"],"fill":"#ff7f0e","fillOpacity":0.25},
 {"type":"text","id":"t1","x":-7,"y":5,"text":"y = sin x"},
 {"type":"segment","id":"s2","points":["A","Z"]},{"type":"function","id":"f3","expr":"alert(1)"}]}'></canvas>
</body></html>)PAGE";

// Follows one formula from the input element through the engine into the page, first for the plain
// element names and then for the set ending in _7.
TEST_F(TChannelTest, DocumentCompleteRendersTheFormulaAndClearsTheElement) {
    Server.Add("/f.html", kFormulaPage);
    Open("/f.html");
    // Starts before the command so that the lines logged while it is handled are caught.
    TTraceCapture trace;
    Command("about:documentComplete");
    ASSERT_TRUE(WaitForScript("document.querySelector('#LX_MathShow .katex')"));
    // The plain input stays in the page but is emptied, which marks its formula as taken.
    EXPECT_EQ(Eval("document.getElementById('LX_MathRender').value"), "");
    // KaTeX's markup: the look in HTML and the MathML inside, and its stylesheet in the page.
    EXPECT_EQ(Eval("document.querySelectorAll('#LX_MathShow .katex-html .mfrac').length>0"),
              "true");
    // One mfrac from \frac and one msqrt from \sqrt make 2.
    EXPECT_EQ(
        Eval(
            "document.querySelectorAll('#LX_MathShow math mfrac, #LX_MathShow math msqrt').length"),
        "2");
    EXPECT_EQ(Eval("!!document.getElementById('LXKatexStyle')"), "true");
    EXPECT_TRUE(trace.Contains("WebBrowserDocumentComplete.LX_MathRender:..."));
    EXPECT_TRUE(trace.Contains("WebBrowserDocumentComplete.LX_MathRender 解析后的公式:..."));
    // The fraction is drawn, not left as text: its line sits between two rows of glyphs.
    EXPECT_EQ(
        Eval("document.querySelector('#LX_MathShow .frac-line').getBoundingClientRect().width>4"),
        "true");

    // The suffix of the command picks the elements with the same suffix.
    Command("about:documentComplete_7");
    ASSERT_TRUE(WaitForScript("document.querySelector('#LX_MathShow_7 .katex')"));
    // Unlike the plain input, the numbered input and its documentComplete_7 element are removed
    // from the page, not just emptied.
    EXPECT_EQ(Eval("!document.getElementById('LX_MathRender_7')&&"
                   "!document.getElementById('documentComplete_7')"),
              "true");
    // The sum's lower and upper limits sit together in one msubsup element.
    EXPECT_EQ(Eval("document.querySelectorAll('#LX_MathShow_7 msubsup').length"), "1");
    EXPECT_TRUE(trace.Contains("WebBrowserDocumentComplete.LX_MathRender_7:..."));

    // The page as a user sees it, kept as a test artefact.
    Pump(300);
    const QString dir = QString::fromStdString(std::getenv("OVX_BUILD_DIR")) + "/artefacts";
    QDir().mkpath(dir);
    EXPECT_TRUE(Browser->grab().toImage().save(dir + "/formula_page.png"));
}

TEST_F(TChannelTest, EmptyFormulaDoesNothingAndQuotesReachTheConverterIntact) {
    Server.Add("/e.html", "<html><body><input id=LX_MathRender value=''></body></html>");
    Open("/e.html");
    // Wraps the converter to record each formula it receives. The var is hoisted, so realRender is
    // undefined on the first run and takes the original; if the code is added again it keeps that
    // original and does not wrap the wrapper.
    Msc->AddCode("var seen = []; var realRender = realRender || LXLatexEngine.xmlRender;"
                 "LXLatexEngine.xmlRender = function (f) { seen.push(f); return realRender(f); };");
    TTraceCapture trace;
    Command("about:documentComplete");
    // Nothing is expected to happen, so there is no condition to wait for, only time to let pass.
    Pump(500);
    EXPECT_EQ(Msc->Eval("seen.length"), "0");
    EXPECT_FALSE(trace.ContainsSubstring("LX_MathRender"));
    // An empty formula does not even create the element that would show it.
    EXPECT_EQ(Eval("!!document.getElementById('LX_MathShow')"), "false");

    const std::string formula = "\\text{\"quoted\"} \\\\ a\\b";
    // The closing '' makes the script's result an empty string.
    Eval("document.getElementById('LX_MathRender').value=" + JsStringLiteral(formula) + ";''");
    // Makes sure the page holds the exact formula first, so that a difference further on comes
    // from the channel.
    ASSERT_EQ(Eval("document.getElementById('LX_MathRender').value"), formula);
    Command("about:documentComplete");
    ASSERT_TRUE(WaitFor([&] { return Msc->Eval("seen.length") == "1"; }));
    EXPECT_EQ(Msc->Eval("seen[0]"), formula);
    ASSERT_TRUE(WaitForScript("document.querySelector('#LX_MathShow .katex')"));
    // KaTeX keeps the TeX source in the annotation element, which lets the page side be compared
    // as text too.
    EXPECT_EQ(Eval("document.querySelector('#LX_MathShow annotation').textContent"), formula);
    // Msc outlives this test, so the recording wrapper must not stay in it.
    Msc->AddCode("LXLatexEngine.xmlRender = realRender;");
}

// Three passes over the same page: no answer file, a good one and a missing one. Each command
// depends on the state the one before it left in PendingAnswerFile.
TEST_F(TChannelTest, CompleteShowsThePendingAnswerFileOnceAndRendersThePage) {
    Server.Add("/Template/f.html", kFormulaPage);
    Open("/Template/f.html");
    TTraceCapture trace;
    // Without a pending answer file: the engine scripts are injected and the page rendered.
    Command("about:Complete");
    // Two formulas in the paragraph: one between dollar signs, one between \[ and \].
    ASSERT_TRUE(WaitForScript("document.querySelectorAll('#inline .katex').length==2"))
        << Eval("document.getElementById('inline').innerHTML");
    EXPECT_EQ(Eval("document.getElementById('LXMathRender').tagName+'/'+"
                   "document.getElementById('LXCanvas').tagName"),
              "SCRIPT/SCRIPT");
    EXPECT_EQ(Eval("LXLatexEngine.LastRendering.type"), "documentComplete");
    // The list "sin(x); x^2/4" holds two functions. The construction below lists twelve objects;
    // s2 names a point Z that does not exist and f3 is alert(1), so 10 are drawn.
    EXPECT_EQ(Eval("document.getElementById('plot').getAttribute('data-lx-drawn')"), "2");
    // A graph editor construction: every object it can read, none that names a missing point
    // or is not an expression.
    EXPECT_EQ(Eval("document.getElementById('construction').getAttribute('data-lx-drawn')"), "10");
    EXPECT_TRUE(trace.Contains("WebBrowserDocumentComplete about:Complete:注入LaTeXEngine.dat，"
                               "LXCanvas.dat成功, LXLatexEngine.Rendering(window,{})"));

    // With one: its lines replace the body; the next Complete finds it cleared.
    const std::string answer =
        Out.Write("answer.stp", PackContent("<p id='a1'>Answer one</p>\r\n<p id='a2'>$x^2$</p>"));
    PendingAnswerFile = answer;
    Command("about:Complete");
    // Waits for the formula of the second line, which needs both the new body and a rendering
    // after it.
    ASSERT_TRUE(WaitForScript("document.getElementById('a2') && "
                              "document.querySelector('#a2 .katex')"));
    EXPECT_EQ(Eval("document.getElementById('a1').textContent"), "Answer one");
    // The old paragraph is gone: the answer replaces the body and is not added to it.
    EXPECT_EQ(Eval("!!document.getElementById('inline')"), "false");
    // Taken once, so that a later Complete does not show the same answer again.
    EXPECT_FALSE(PendingAnswerFile.has_value());

    PendingAnswerFile = Out / "missing.stp";
    Command("about:CompleteNoRender");
    // The command should leave the file alone, so there is only a fixed time to wait.
    Pump(300);
    EXPECT_TRUE(PendingAnswerFile.has_value()); // only about:Complete consumes it
    Command("about:Complete");
    // A missing file leaves no blank page: the body says which file is missing.
    ASSERT_TRUE(WaitForScript("document.getElementById('ovxAnswerError')"));
    EXPECT_NE(Eval("document.getElementById('ovxAnswerError').textContent").find("missing.stp"),
              std::string::npos);
    // A file that cannot be found is dropped after the error is shown, the same as one that was
    // displayed.
    EXPECT_FALSE(PendingAnswerFile.has_value());
}

TEST_F(TChannelTest, EditorAndPageScriptCommands) {
    Server.Add("/maker/ed.html",
               "<html><body>"
               "<input id=LX_OpenMath_Data value='x^2'>"
               "<textarea id=LX_OpenDraw_Data>{\"a\":1}</textarea>"
               "<script>var shown=0;function LXEditor_ShowMath(){shown++;}</script>"
               "</body></html>");
    Open("/maker/ed.html");
    TTraceCapture trace;
    Command("about:LX_OpenMath");
    // Posted collects the message numbers and PendingEditorData the text for the editor. The text
    // is checked as soon as the number appears, so it has to be in place by then.
    ASSERT_TRUE(WaitFor([&] { return !Posted.empty(); }));
    EXPECT_EQ(Posted, std::vector<int>{1028});
    EXPECT_EQ(PendingEditorData, "x^2");
    EXPECT_TRUE(trace.Contains("WebBrowserDocumentComplete.LX_OpenMath:..."));
    Command("about:LX_OpenDraw");
    // The second command adds to the list, and its text comes from a textarea and replaces the
    // first one.
    ASSERT_TRUE(WaitFor([&] { return Posted.size() == 2; }));
    EXPECT_EQ(Posted.back(), 1029);
    EXPECT_EQ(PendingEditorData, "{\"a\":1}");

    Command("about:LX_InsertEditor");
    // The command brings the LXEditor object into a page that did not have it.
    ASSERT_TRUE(WaitForScript("typeof LXEditor==='object'"));
    EXPECT_EQ(Eval("LXEditor.path"), "/opt/ovx/Glyphon.dll/Editor.htm");
    // Calls the function of that name defined by the page itself, which counts its calls in shown.
    Command("about:LXEditor_ShowMath");
    ASSERT_TRUE(WaitForScript("shown==1"));
    Command("about:RUDeduduv");
    ASSERT_TRUE(WaitForScript("typeof RUDeduduv==='object'&&RUDeduduv.version==='1.0'"));
    // Commands match letter case exactly.
    Posted.clear();
    // The lower-case form of the command that posted 1028 above must now post nothing.
    Command("about:lx_openmath");
    Pump(300);
    EXPECT_TRUE(Posted.empty());
}

TEST_F(TChannelTest, ChromiumPagesHaveNoCommandChannel) {
    Server.Add("/f.html", kFormulaPage);
    // Uses its own browser control with a Chromium page instead of the one the fixture's commands
    // go to.
    TDcefBrowser control(*GProfiles, "/tmp/ovx-app/");
    control.resize(800, 500);
    control.show();
    int reports = 0;
    // Counts reports of a completed command; for this kind of page the count must stay at 0.
    control.OnIEDocumentComplete = [&](TBrowserPage*, const std::string&, bool) { ++reports; };
    control.AddPage(ktWebKit, Server.Url("/f.html"), true, true, "100%");
    TBrowserPage* page = control.GetPageByIndex(0);
    ASSERT_NE(page, nullptr);
    // Being idle alone does not show that this page is the one loaded, so the address is checked
    // with it.
    ASSERT_TRUE(
        WaitFor([&] { return !page->isLoading() && page->URL() == Server.Url("/f.html"); }));
    // A frame pointed at an about: address is how a page sends a command; SendBurst below does the
    // same.
    page->ExecuteJavaScript("var f=document.createElement('iframe');f.src='about:documentComplete';"
                            "document.body.appendChild(f);");
    Pump(1500);
    EXPECT_EQ(reports, 0);
    // The formula is where the page left it.
    bool done = false;
    QString value;
    // The result arrives later through the callback, hence the wait on done before value is read.
    page->View()->page()->runJavaScript("document.getElementById('LX_MathRender').value",
                                        [&](const QVariant& v) {
                                            value = v.toString();
                                            done = true;
                                        });
    ASSERT_TRUE(WaitFor([&] { return done; }));
    // Where the channel is active, the same command empties this input; here the formula must be
    // unchanged.
    EXPECT_EQ(value.toStdString(), "\\frac{1}{2}+\\sqrt{x}");
}

} // namespace
} // namespace ovx::test

namespace ovx::test {
namespace {

// A page with n numbered formulas x_{i}; formula big (if any) is past the size limit.
std::string BurstPage(int n, int big = -1) {
    // Each formula gets its own input, documentComplete and show elements with the same number.
    // With big at -1 no index matches, so all formulas are short; a matching one is a single byte
    // over the limit.
    std::string body;
    for (int i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        const std::string f = i == big ? std::string(kMaxFormulaBytes + 1, 'x') : "x_{" + k + "}";
        body += "<input id=\"LX_MathRender_" + k + "\" value=\"" + f +
                "\"><div id=\"documentComplete_" + k + "\"></div><div id=\"LX_MathShow_" + k +
                "\"></div>";
    }
    return "<html><body>" + body + "</body></html>";
}

// Adds all n frames in one script run, so the commands arrive as a burst. The closing '' keeps the
// script's result an empty string.
std::string SendBurst(int n) {
    return "for(var i=0;i<" + std::to_string(n) +
           ";i++){var f=document.createElement('iframe');f.style.display='none';"
           "f.src='about:documentComplete_'+i;document.body.appendChild(f);}''";
}

// Every formula of the burst is in its own element, and it is that formula.
std::string DrawnInPlace(int n) {
    // Compares the TeX source kept in each annotation with the expected number, so a formula that
    // is missing or has landed in another element gives false.
    return "(function(){for(var i=0;i<" + std::to_string(n) +
           ";i++){var a=document.querySelector('#LX_MathShow_'+i+' annotation');"
           "if(!a||a.textContent!=='x_{'+i+'}')return false;}return true;})()";
}

// Formula 57 is oversized, so 119 of 120 are drawn. One refused formula must neither hold up the
// rest nor shift them into the wrong elements.
TEST_F(TChannelTest, ABurstOfFormulasIsDrawnEachInItsPlaceWithTheLimitsKept) {
    Server.Add("/burst.html", QByteArray::fromStdString(BurstPage(120, 57)));
    Open("/burst.html");
    TTraceCapture trace;
    Eval(SendBurst(120));
    ASSERT_TRUE(
        WaitForScript("document.querySelectorAll('[id^=LX_MathShow_] .katex').length==119", 30000))
        << Eval("document.querySelectorAll('[id^=LX_MathShow_] .katex').length");
    // The same check as DrawnInPlace, but it passes over 57 and names the first wrong index, which
    // a plain false would not.
    EXPECT_EQ(Eval("(function(){for(var i=0;i<120;i++){if(i==57)continue;"
                   "var a=document.querySelector('#LX_MathShow_'+i+' annotation');"
                   "if(!a||a.textContent!=='x_{'+i+'}')return 'wrong at '+i;}return 'ok';})()"),
              "ok");
    EXPECT_TRUE(trace.Contains("WebBrowserDocumentComplete.LX_MathRender_57:formula of " +
                               std::to_string(kMaxFormulaBytes + 1) + " bytes refused"));
    EXPECT_EQ(Eval("!!document.getElementById('LX_MathRender_3')"), "false")
        << "each element is taken as before";
}

TEST_F(TChannelTest, ABatchTheEngineCannotConvertAtOnceGoesOneByOne) {
    // Makes the batch function throw, so the formulas can only be drawn through single
    // conversions. realAll keeps the original in the same way as realRender above.
    Msc->AddCode("var realAll = realAll || LXLatexEngine.xmlRenderAll;"
                 "LXLatexEngine.xmlRenderAll = function () { throw new Error('no batch'); };");
    Server.Add("/burst.html", QByteArray::fromStdString(BurstPage(40)));
    Open("/burst.html");
    Eval(SendBurst(40));
    // EXPECT and not ASSERT: the test must go on to the last line, which restores the shared
    // engine, even when the drawing fails.
    EXPECT_TRUE(WaitForScript(DrawnInPlace(40), 30000))
        << Eval("document.querySelectorAll('[id^=LX_MathShow_] .katex').length");
    Msc->AddCode("LXLatexEngine.xmlRenderAll = realAll;");
}

} // namespace
} // namespace ovx::test
