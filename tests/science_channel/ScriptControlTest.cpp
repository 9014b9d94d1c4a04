#include "containers/ContainerError.h"
#include "containers/ScienceTestSupport.h"
#include "containers/ScriptError.h"
#include "containers/Un_CopyFiles.h"
#include "containers/Un_ScriptEncoder.h"
#include "platform/TickCount.h"
#include "science/script/Un_CodeHost.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ovx {
namespace {

TEST(ScriptControl, EvaluatesRunsAndReportsEngineErrors) {
    TScriptControl msc;
    msc.AddCode("var counter = 40; var obj = { add: function (a, b) { return a + '|' + b; } };");
    EXPECT_EQ(msc.Eval("counter + 2"), "42");
    EXPECT_EQ(msc.Eval("undefined"), "");
    // Arguments reach the function as they are: quotes and line breaks cannot break out.
    EXPECT_EQ(msc.Run("obj.add", {"a\"); counter = 0; (\"", "x\r\ny"}),
              "a\"); counter = 0; (\"|x\r\ny");
    EXPECT_EQ(msc.Eval("counter"), "40");

    try {
        msc.Eval("missing.call()");
        FAIL() << "no error";
    } catch (const EScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("ReferenceError"), std::string::npos) << e.what();
    }
    EXPECT_THROW(msc.AddCode("function ( {"), EScriptError);
    EXPECT_THROW(msc.Run("obj.nothing", {}), EScriptError);
    EXPECT_THROW(msc.Run("nothing.at.all", {}), EScriptError);
    EXPECT_EQ(msc.Eval("counter"), "40");
}

TEST(ScriptControl, RunawayScriptsAreStoppedAndTheEngineComesBack) {
    TScriptControl msc;
    msc.SetTimeout(300);
    msc.AddCode("var kept = 'still here';");
    const uint32_t start = GetTickCount();
    try {
        msc.Eval("while (true) {}");
        FAIL() << "no error";
    } catch (const EScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("300 ms"), std::string::npos) << e.what();
    }
    const uint32_t elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 300u);
    EXPECT_LT(elapsed, 5000u);
    // The code added before is still there after the stop.
    EXPECT_EQ(msc.Eval("kept"), "still here");
    // Memory is capped too: a runaway allocation is an error, not a dead browser. The memory
    // guard, not the clock, stops it.
    msc.SetTimeout(60000);
    try {
        msc.Eval("var hoard = []; while (true) hoard.push('x'.repeat(1 << 24) + hoard.length);");
        FAIL() << "no error";
    } catch (const EScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("memory"), std::string::npos) << e.what();
    }
    msc.Eval("hoard = null");
    // Doubling a text is stopped by one guard or the other.
    msc.SetTimeout(15000);
    EXPECT_THROW(msc.Eval("var s = 'x'; while (true) s = s + s;"), EScriptError);
    EXPECT_EQ(msc.Eval("kept"), "still here");
}

TEST(ScriptControl, EncodedLanguageDecodesAndRejectsDamagedCode) {
    TScriptControl msc;
    msc.SetLanguage("JScript.Encode");
    msc.AddCode(EncodeScript("var secret = 6 * 7;"));
    EXPECT_EQ(msc.Eval("secret"), "42");
    std::string damaged = EncodeScript("var other = 1;");
    damaged[14] = damaged[14] == 'A' ? 'B' : 'A';
    EXPECT_THROW(msc.AddCode(damaged), EScriptError);
    EXPECT_EQ(msc.Eval("typeof other"), "undefined");
}

// KaTeX's markup for a formula it could not read.
bool HasKatexError(const std::string& markup) {
    // Unknown commands are shown in the error colour inside the formula.
    return markup.find("katex-error") != std::string::npos ||
           markup.find("#cc0000") != std::string::npos;
}

TEST(ScriptControl, CodeHostRendersSchoolAndUniversityMaths) {
    const char* programDir = std::getenv("OVX_PROGRAM_DIR");
    ASSERT_NE(programDir, nullptr);
    setenv("ORBIVEX_PROGRAM_DIR", programDir, 1);
    // The pack stores the scripts encoded.
    EXPECT_TRUE(IsEncodedScript(GetCodeFromDat("RenderCode.dat")));
    EXPECT_TRUE(IsEncodedScript(GetCodeFromDat("LaTeXEngine.dat")));
    EXPECT_TRUE(IsEncodedScript(GetCodeFromDat("LXCanvas.dat")));
    TScriptControl msc;
    CodeHost(msc);
    EXPECT_EQ(msc.Language(), "Jscript.Encode");

    const struct {
        const char* latex;
        const char* mathml; // a piece the MathML inside the markup must hold
    } rows[] = {
        {"\\frac{a}{b}", "<mfrac>"},
        {"\\dfrac{x+1}{x-1}", "<mfrac>"},
        {"\\sqrt{x^2+y^2}", "<msqrt>"},
        {"\\sqrt[3]{8}", "<mroot>"},
        {"\\sum_{k=1}^{n} k^2 = \\frac{n(n+1)(2n+1)}{6}", "<mo>∑</mo>"},
        {"\\int_0^{\\pi} \\sin x \\, dx = 2", "<msubsup>"},
        {"\\lim_{x \\to 0} \\frac{\\sin x}{x} = 1", "<mi>lim</mi>"},
        {"\\begin{pmatrix} 1 & 2 \\\\ 3 & 4 \\end{pmatrix}", "<mtable"},
        {"\\det\\begin{vmatrix} a & b \\\\ c & d \\end{vmatrix} = ad-bc", "<mtable"},
        {"f(x)=\\begin{cases} x & x \\ge 0 \\\\ -x & x < 0 \\end{cases}", "<mtable"},
        {"\\begin{aligned} (a+b)^2 &= a^2+2ab+b^2 \\\\ &\\ne a^2+b^2 \\end{aligned}", "<mtable"},
        {"\\alpha+\\beta=\\gamma, \\Delta\\Omega", "<mi>α</mi>"},
        {"\\vec{v}\\cdot\\hat{n}+\\bar{x}+\\dot{q}", "<mover"},
        {"\\text{area } A = \\pi r^2", "<mtext>"},
        {"\\ce{2H2 + O2 -> 2H2O}", "<mo"},
        {"\\mathrm{H_2SO_4}", "<msub>"},
        {"\\binom{n}{k} = \\frac{n!}{k!(n-k)!}", "<mfrac"},
        {"\\log_2 8 = 3, \\ln e = 1", "<mi>log</mi>"},
        {"x \\in \\mathbb{R}, \\forall \\varepsilon > 0 \\exists \\delta", "<mi>ε</mi>"},
        {"\\overrightarrow{AB} \\perp \\overline{CD}", "<mover"},
        {"\\angle ABC = 90^\\circ", "∠</mi>"},
        {"a<\"b\"", "<mo>&lt;</mo>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.latex);
        const std::string out = msc.Run("LXLatexEngine.xmlRender", {row.latex});
        EXPECT_FALSE(HasKatexError(out)) << out;
        EXPECT_NE(out.find("class='katex'"), std::string::npos) << out;
        EXPECT_NE(out.find(row.mathml), std::string::npos) << out;
        // The markup is placed between double quotes in page scripts.
        EXPECT_EQ(out.find_first_of("\"\r\n"), std::string::npos) << out;
    }
    // Unknown commands and broken input give KaTeX's error markup, not an exception.
    for (const char* broken : {"\\unknowncommand{x}", "\\frac{1}{", "}{"}) {
        SCOPED_TRACE(broken);
        const std::string out = msc.Run("LXLatexEngine.xmlRender", {broken});
        EXPECT_TRUE(HasKatexError(out)) << out;
    }
    // Line breaks in the formula do not leak into the markup.
    const std::string multi = msc.Run("LXLatexEngine.xmlRender", {"a\r\n+b\n"});
    EXPECT_EQ(multi.find_first_of("\"\r\n"), std::string::npos) << multi;
    // Loading in the background gives the same engine; the first call waits for the load.
    TScriptControl background;
    CodeHostInBackground(background);
    EXPECT_EQ(background.Run("LXLatexEngine.xmlRender", {"\\frac{1}{x}"}),
              msc.Run("LXLatexEngine.xmlRender", {"\\frac{1}{x}"}));
    // The call form of a double-quoted literal gives the same as passing the value.
    EXPECT_EQ(msc.Eval("LXLatexEngine.xmlRender(\"\\\\frac{1}{x}\")"),
              msc.Run("LXLatexEngine.xmlRender", {"\\frac{1}{x}"}));

    test::TTempDir empty;
    setenv("ORBIVEX_PROGRAM_DIR", empty.Path().c_str(), 1);
    TScriptControl other;
    EXPECT_THROW(CodeHost(other), EContainerError);
    unsetenv("ORBIVEX_PROGRAM_DIR");
}

} // namespace
} // namespace ovx
