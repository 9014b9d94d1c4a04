// What drawing MathML costs a page without maths: the same plain page loaded in alternating
// rounds by a browser control with MathML drawing off and one with it on, timed from the
// load's start to its end, and to the end of a script run after it (which waits for anything
// the load-end check left in the page's queue).
//   bench_mathml [rounds]      (needs a display: run under xvfb-run)
#include "pageengine/engine/EngineRuntime.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEnginePage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string TestPage() {
    std::string rows;
    for (int i = 0; i < 200; ++i)
        rows += "<tr><td>" + std::to_string(i) + "</td><td>练习 " + std::to_string(i) +
                "</td><td>x^2 + " + std::to_string(i) + "</td></tr>";
    return "<html><head><title>plain</title></head><body><h1>Exercises</h1><table>" + rows +
           "</table></body></html>";
}

struct TTimes {
    double LoadEnd, Settled;
};

TTimes Load(ovx::TBrowserPage* page, const QUrl& url) {
    QWebEnginePage* web = page->WebPage();
    bool done = false;
    auto c = QObject::connect(web, &QWebEnginePage::loadFinished, [&](bool) { done = true; });
    QElapsedTimer t;
    t.start();
    web->load(url);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double loadEnd = double(t.nsecsElapsed()) / 1e6;
    QObject::disconnect(c);
    bool ran = false;
    web->runJavaScript(QStringLiteral("1"), [&](const QVariant&) { ran = true; });
    while (!ran)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return {loadEnd, double(t.nsecsElapsed()) / 1e6};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 40;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain.html"));
    {
        std::ofstream out(file.toStdString());
        out << TestPage();
    }
    setenv("ORBIVEX_PROGRAM_DIR", OVX_PROGRAM_DIR, 1);
    ovx::PrepareChromiumRuntime({});
    QApplication app(argc, argv);
    ovx::TEngineProfiles profiles(dir.filePath(QStringLiteral("engine")));
    const QUrl url = QUrl::fromLocalFile(file);
    ovx::TDcefBrowser off(profiles, OVX_PROGRAM_DIR), on(profiles, OVX_PROGRAM_DIR);
    off.DrawMathML = false;
    on.DrawMathML = true;
    ovx::TBrowserPage* pages[2] = {
        off.GetPageByID(off.AddPage(ovx::ktWebKit, "about:blank", true, true, "100%")),
        on.GetPageByID(on.AddPage(ovx::ktWebKit, "about:blank", true, true, "100%"))};
    for (auto* browser : {&off, &on}) {
        browser->resize(1000, 700);
        browser->show();
    }
    for (int i = 0; i < 3; ++i)
        for (auto* p : pages)
            Load(p, url); // warm both up
    std::vector<double> loadEnd[2], settled[2];
    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < 2; ++k) {
            const int which = (r % 2) ? 1 - k : k; // alternate who goes first
            const TTimes t = Load(pages[which], url);
            loadEnd[which].push_back(t.LoadEnd);
            settled[which].push_back(t.Settled);
        }
    std::printf("MathML drawing on a page without maths, %d rounds (load %s)\n", rounds,
                LoadAverage().c_str());
    std::printf("  load end:           off %.2f ms, on %.2f ms, added %+.2f ms (ratio %.3f)\n",
                Median(loadEnd[0]), Median(loadEnd[1]), Median(loadEnd[1]) - Median(loadEnd[0]),
                Median(loadEnd[1]) / Median(loadEnd[0]));
    std::printf("  load end + script:  off %.2f ms, on %.2f ms, added %+.2f ms (ratio %.3f)\n",
                Median(settled[0]), Median(settled[1]), Median(settled[1]) - Median(settled[0]),
                Median(settled[1]) / Median(settled[0]));
    return 0;
}
