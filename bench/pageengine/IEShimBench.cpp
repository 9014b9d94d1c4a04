// Page-load cost of the compatibility layer: the same page loaded in alternating rounds by a
// compatibility browser without the layer (a program folder without IEShim.js) and one with it.
//   bench_ieshim [rounds]      (needs a display: run under xvfb-run)
#include "common/BenchStats.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/compat/IEShim.h"
#include "pageengine/engine/EngineRuntime.h"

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
#include <unistd.h>
#include <vector>

namespace {

using ovx::bench::LoadAverage;
using ovx::bench::Median;

// A page of the old engine's time: a form, a table, a few scripts and frames.
std::string TestPage() {
    std::string rows;
    for (int i = 0; i < 200; ++i)
        rows += "<tr><td>" + std::to_string(i) + "</td><td><input name=q" + std::to_string(i) +
                "></td><td>题目 " + std::to_string(i) + "</td></tr>";
    return "<html><head><title>exam</title><script>var n=0;function tick(){n++;}"
           "window.onload=function(){document.title='loaded '+n;};</script></head><body>"
           "<form><table>" +
           rows +
           "</table><textarea id=answer></textarea></form>"
           "<iframe src=\"about:blank\"></iframe><iframe src=\"about:blank\"></iframe>"
           "<script>for(var i=0;i<100;i++)tick();</script></body></html>";
}

double LoadMs(ovx::TIECompatBrowser& b, const QUrl& url) {
    bool done = false;
    auto c = QObject::connect(b.Page(), &QWebEnginePage::loadFinished, [&](bool) { done = true; });
    QElapsedTimer t;
    t.start();
    b.Page()->load(url);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    QObject::disconnect(c);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    ovx::PrepareChromiumRuntime({});
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;

    QTemporaryDir work, bare;
    const std::string page = work.path().toStdString() + "/exam.html";
    std::ofstream(page) << TestPage();
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(page));

    ovx::TEngineProfiles profiles(QString{});
    setenv("ORBIVEX_PROGRAM_DIR", bare.path().toUtf8().constData(), 1);
    ovx::TIECompatBrowser baseline(profiles.IE(), ovx::DownloadControlFromFilters({}));
    setenv("ORBIVEX_PROGRAM_DIR", OVX_PROGRAM_DIR, 1);
    const size_t shimBytes = ovx::IEShimScript().size();
    if (shimBytes == 0) {
        std::fprintf(stderr, "no %s in %s\n", ovx::kIEShimFileName, OVX_PROGRAM_DIR);
        return 1;
    }
    ovx::TIECompatBrowser layered(profiles.IE(), ovx::DownloadControlFromFilters({}));
    for (auto* b : {&baseline, &layered}) {
        b->resize(800, 600);
        b->show();
        LoadMs(*b, url); // warm the renderer and the cache
    }

    std::vector<double> without, with;
    for (int i = 0; i < rounds; ++i) {
        QUrl u = url;
        u.setQuery(QStringLiteral("r=%1").arg(i));
        // Alternate which goes first, so neither always meets a warmer machine.
        if (i % 2 == 0) {
            without.push_back(LoadMs(baseline, u));
            with.push_back(LoadMs(layered, u));
        } else {
            with.push_back(LoadMs(layered, u));
            without.push_back(LoadMs(baseline, u));
        }
    }
    const double a = Median(without), b = Median(with);
    // Each round's two loads meet the same machine; the median of their differences is the
    // figure that a shared machine disturbs least.
    std::vector<double> paired;
    for (size_t i = 0; i < with.size(); ++i)
        paired.push_back(with[i] - without[i]);
    std::printf("layer script: %zu bytes (%s)\n", shimBytes, ovx::kIEShimFileName);
    std::printf("%-24s %10s\n", "page load (median)", "ms");
    std::printf("%-24s %10.2f\n", "without the layer", a);
    std::printf("%-24s %10.2f\n", "with the layer", b);
    std::printf(
        "cost per page load: %.2f ms (ratio %.3f), %d alternating rounds, load average %s\n", b - a,
        b / a, rounds, LoadAverage().c_str());
    std::printf("paired difference (median of rounds): %.2f ms\n", Median(paired));
    return 0;
}
