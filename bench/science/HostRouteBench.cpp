// Formulas of a compatibility page through the host route (each formula's element and its
// "about:documentComplete_N" command, converted by the host script engine, drawn back into
// the page) against KaTeX drawing the same formulas in the same page, in alternating rounds.
//   bench_hostroute [formulas] [rounds]      (needs a display: run under xvfb-run)
#include "containers/Un_CopyFiles.h"
#include "containers/Un_ScriptEncoder.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/engine/EngineRuntime.h"
#include "science/channel/CommandChannel.h"
#include "science/script/Un_CodeHost.h"
#include "science/script/Un_ScriptControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// TestPage pastes these into a double-quoted attribute and into page text without escaping, so an
// entry must hold no double quote and no '<' or '&' sequence that HTML would read as markup.
const char* const kFormulas[] = {"\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}",
                                 "\\sum_{k=1}^{n} k^2=\\frac{n(n+1)(2n+1)}{6}",
                                 "\\int_0^1 x^2\\,dx=\\frac13",
                                 "\\lim_{x\\to0}\\frac{\\sin x}{x}=1",
                                 "\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}",
                                 "e^{i\\pi}+1=0"};

// Each formula twice: as the host route's element and command target, and as display TeX
// for KaTeX in the page.
std::string TestPage(int count) {
    std::string body;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // The list is repeated to reach any count: with 6 formulas, number 7 takes entry 1, and
        // 300 formulas use each entry 50 times.
        const std::string f = kFormulas[i % std::size(kFormulas)];
        // The number ties the three elements together: the command "about:documentComplete_7"
        // belongs to the source in LX_MathRender_7 and the drawing in LX_MathShow_7. main() finds
        // finished drawings by the LX_MathShow_ prefix.
        body += "<input id=\"LX_MathRender_" + n + "\" value=\"" + f +
                "\"><div id=\"documentComplete_" + n + "\"></div><div id=\"LX_MathShow_" + n +
                "\"></div>\n";
        // The second copy sits in a p.tex element outside the LX_ elements, so the drawings of the
        // two routes can be counted apart in the same page.
        body += "<p class=tex>$$" + f + "$$</p>\n";
    }
    // Each hidden frame navigates to a command address, and that navigation is what reaches the
    // host. main() uses sendAll only for the one warm-up command; the timed run sends its own
    // frames in portions.
    return "<html><head><title>route</title></head><body>" + body +
           "<script>function sendAll(n){for(var i=0;i<n;i++){var f=document.createElement("
           "'iframe');f.style.display='none';f.src='about:documentComplete_'+i;"
           "document.body.appendChild(f);}}</script></body></html>";
}

// ExecScript answers through a callback, so this turns it into a plain call by running the Qt
// event loop until the answer is in. The callback writes to locals of this function, which is why
// it must not return before done is set. Other browser events, such as OnDocumentComplete, are
// handled inside this loop too.
std::string Eval(ovx::TIECompatBrowser& b, const std::string& code) {
    bool done = false;
    std::string out;
    b.ExecScript(code, [&](const std::string& v) {
        out = v;
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return out;
}

void WaitUntil(ovx::TIECompatBrowser& b, const std::string& condition) {
    QElapsedTimer limit;
    limit.start();
    // The double negation turns any script value, such as an element or null, into a boolean, so
    // the answer can be compared with the text "true".
    while (Eval(b, "!!(" + condition + ")") != "true") {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        // The limit of 120 seconds is checked only after a failed test, so a condition that has
        // just come true still counts. A timeout ends the whole benchmark, because a partial time
        // would spoil the medians.
        if (limit.elapsed() > 120000) {
            std::fprintf(stderr, "timed out waiting for %s\n", condition.c_str());
            std::exit(1);
        }
    }
}

// Works on its own copy, so the caller's order is kept. Needs at least one value; with an even
// number it takes the upper of the middle two, so {1, 2, 3, 4} gives 3.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string LoadAverage() {
    // The first three fields are the load averages over 1, 5 and 15 minutes; they show whether
    // other work disturbed the figures.
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

} // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1, so there is at least one formula to
    // wait for.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    // At least one round keeps both result lists filled, which Median needs.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    setenv("ORBIVEX_PROGRAM_DIR", OVX_PROGRAM_DIR, 1);
    // Declared before the profiles and the browser, so it is destroyed after them: the page and
    // the engine's profile folder live in this directory, which is removed with the object.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("route.html"));
    {
        // The inner block closes the stream, so the whole page is on disk before the browser loads
        // it.
        std::ofstream out(file.toStdString());
        out << TestPage(count);
    }
    ovx::PrepareChromiumRuntime({});
    QApplication app(argc, argv);
    ovx::TEngineProfiles profiles(dir.filePath(QStringLiteral("engine")));
    ovx::TScriptControl engine;
    ovx::CodeHost(engine);
    ovx::TChannelHost host;
    // The channel gets a pointer to the local engine, so the engine must be declared before the
    // channel and outlive it.
    host.ScriptEngine = [&engine] { return &engine; };
    host.PackEntry = [](const std::string& e) { return ovx::DecodeScript(ovx::GetCodeFromDat(e)); };
    // Every page counts as a maker page and none as a template page, so the answer does not depend
    // on the temporary file's address.
    host.IsMakerPage = [](const std::string&) { return true; };
    host.IsTemplatePage = [](const std::string&) { return false; };
    host.AppPath = OVX_PROGRAM_DIR;
    ovx::TCommandChannel channel(std::move(host));
    ovx::TIECompatBrowser browser(profiles.IE(), 0);
    browser.resize(1000, 700);
    browser.show();
    std::string lastDocument;
    QElapsedTimer sinceSend;
    double lastCommandMs = 0;
    // With 300 formulas this is "about:documentComplete_299", the address of the last frame sent.
    const std::string lastCommand = "about:documentComplete_" + std::to_string(count - 1);
    std::vector<double> commandsIn;
    // Runs for the page itself and for the command frames. The time of the last command is taken
    // before the channel handles it, so it tells how long the command took to arrive and leaves
    // out its own drawing.
    browser.OnDocumentComplete = [&](const std::string& url, bool) {
        if (url == lastCommand) lastCommandMs = double(sinceSend.nsecsElapsed()) / 1e6;
        lastDocument = url;
        channel.DocumentComplete(&browser, url);
    };
    const std::string url = QUrl::fromLocalFile(file).toString().toStdString();
    // Brings the page to the same starting state before each measurement: freshly loaded, engine
    // scripts present, formula 0 drawn and the rest untouched.
    auto load = [&] {
        // Without clearing, the completion of the previous load of the same address would end the
        // wait below at once.
        lastDocument.clear();
        browser.Navigate(url);
        while (lastDocument != url)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // The engine scripts come with the first command; bring them in before timing.
        Eval(browser, "document.getElementById('LX_MathRender_0').value='x';''");
        // One command for formula 0, now the short text 'x', makes the host bring in its scripts;
        // the wait after it ends when that formula is drawn.
        Eval(browser, "sendAll(1);''");
        WaitUntil(browser, "document.querySelector('#LX_MathShow_0 .katex')");
    };
    // KaTeX wraps each drawn formula in one element of class katex, so this number is the count of
    // formulas finished by the host route.
    const std::string shown = "document.querySelectorAll('[id^=LX_MathShow_] .katex').length";
    std::vector<double> route, inPage;
    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < 2; ++k) {
            // The order swaps each round: round 0 runs the host route first, round 1 the page
            // first. Neither route gains from always coming second.
            const bool viaHost = (r + k) % 2 == 0;
            load();
            // Started after load(), so loading the page and the warm-up stay out of both routes'
            // times.
            QElapsedTimer t;
            t.start();
            if (viaHost) {
                sinceSend.start();
                // The warm-up formula 0 is drawn already: the others go now, 50 a turn of the
                // page's event loop (a burst of more than the 256 the browser keeps waiting
                // per page would lose the rest).
                Eval(browser, "(function send(i){for(var k=0;k<50&&i<" + std::to_string(count) +
                                  ";k++,i++){var f=document.createElement('iframe');"
                                  "f.style.display='none';f.src='about:documentComplete_'+i;"
                                  "document.body.appendChild(f);}if(i<" +
                                  std::to_string(count) + ")setTimeout(send,0,i);})(1);''");
                // The count includes formula 0 from the warm-up: for 300 formulas, 299 are sent
                // here and the wait ends at 300.
                WaitUntil(browser, shown + ">=" + std::to_string(count));
                route.push_back(double(t.nsecsElapsed()) / 1e6);
                commandsIn.push_back(lastCommandMs);
            } else {
                // Draws the p.tex paragraphs by a direct call in the page. LXLatexEngine is there
                // because the warm-up command brought it in.
                Eval(browser, "LXLatexEngine.Rendering(window,{});''");
                WaitUntil(browser, "document.querySelectorAll('p.tex .katex').length>=" +
                                       std::to_string(count));
                inPage.push_back(double(t.nsecsElapsed()) / 1e6);
            }
        }
    std::printf("%d display formulas, %d rounds (load %s)\n", count, rounds, LoadAverage().c_str());
    std::printf("  KaTeX in the page:  median %.0f ms\n", Median(inPage));
    // The ratio is host time over page time, so 2.00 means the host route took twice as long. The
    // arrival figure splits the host time: what comes after it is work left once the last command
    // was in.
    std::printf("  host route:         median %.0f ms (%.2f x in the page); the page's last "
                "command arrived after %.0f ms\n",
                Median(route), Median(route) / Median(inPage), Median(commandsIn));
    return 0;
}
