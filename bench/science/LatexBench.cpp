// Start-up cost of the host script engine and time per formula: KaTeX (RenderCode.dat from the
// program folder's pack) against the small home-made converter it replaced, in the same run.
//   bench_latex [rounds]
#include "containers/Un_CopyFiles.h"
#include "science/script/Un_CodeHost.h"
#include "science/script/Un_ScriptControl.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// Both converters get this same list, which mixes plain scripts and roots with nested fractions,
// so the time per formula is an average over easy and harder input.
const std::vector<std::string> kFormulas = {
    "\\frac{a}{b}",
    "x_1^2+x_2^2",
    "\\sqrt{x^2+y^2}",
    "\\sqrt[3]{8}=2",
    "\\alpha+\\beta=\\gamma",
    "\\sin x\\times\\cos y",
    "\\left(\\frac{1}{2}\\right)^n",
    "3.14\\times r^2",
};

struct TResult {
    double LoadMs = 0, PerFormulaUs = 0;
};

// Times the loading first, then the conversion, on one engine. The caller passes the loading step
// as a function because the two converters are loaded in different ways; everything else is the
// same for both.
TResult Measure(ovx::TScriptControl& msc, const std::function<void()>& load, int rounds) {
    TResult r;
    auto start = TClock::now();
    load();
    r.LoadMs = MsSince(start);
    msc.Run("LXLatexEngine.xmlRender", {kFormulas[0]}); // first call compiles the paths
    start = TClock::now();
    for (int i = 0; i < rounds; ++i)
        for (const std::string& f : kFormulas)
            msc.Run("LXLatexEngine.xmlRender", {f});
    // Milliseconds over the number of calls, in microseconds: 50 rounds of 8 formulas are 400
    // calls, so 20 ms in all gives 50 us per formula.
    r.PerFormulaUs = MsSince(start) * 1000.0 / double(rounds * kFormulas.size());
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 50;
    // The last argument replaces a value already set, so the run uses the program folder it was
    // built with.
    setenv("ORBIVEX_PROGRAM_DIR", OVX_PROGRAM_DIR, 1);

    // Each converter has an engine of its own, so the code of one cannot meet the other's
    // LXLatexEngine.
    ovx::TScriptControl old;
    std::ifstream in(OVX_OLD_CONVERTER, std::ios::binary);
    // The extra parentheses round the first argument keep this from being parsed as a function
    // declaration. The file is read before Measure starts, so the old converter's load time covers
    // AddCode alone.
    const std::string oldCode((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    const TResult baseline = Measure(
        old, [&] { old.AddCode(oldCode); }, rounds);

    ovx::TScriptControl katex;
    // Here the load time covers everything CodeHost does to the engine.
    const TResult ours = Measure(
        katex, [&] { ovx::CodeHost(katex); }, rounds);

    std::printf("%-28s %12s %16s\n", "converter", "load (ms)", "per formula (us)");
    std::printf("%-28s %12.1f %16.1f\n", "old MathML converter", baseline.LoadMs,
                baseline.PerFormulaUs);
    std::printf("%-28s %12.1f %16.1f\n", "KaTeX (RenderCode.dat)", ours.LoadMs, ours.PerFormulaUs);
    // Both ratios are KaTeX over old, so a number above 1 means KaTeX is slower.
    std::printf("ratio KaTeX/old: load %.1fx, per formula %.1fx (%d formulas x %d rounds)\n",
                ours.LoadMs / baseline.LoadMs, ours.PerFormulaUs / baseline.PerFormulaUs,
                int(kFormulas.size()), rounds);
    return 0;
}
