/*
 * Exercises TScriptControl: AddCode loads code, Eval returns an expression's value as text, and
 * Run calls a named function with string arguments. State carries over between calls on one
 * object, and failures arrive as EScriptError with the earlier state still usable. The later tests
 * feed it the real formula script, first from the source tree and then from the built pack through
 * CodeHost, so they depend on environment variables that point to those folders.
 */
#include "platform/TickCount.h"
#include "science/ContainerError.h"
#include "science/ScienceTestSupport.h"
#include "science/ScriptError.h"
#include "science/Un_CodeHost.h"
#include "science/Un_CopyFiles.h"
#include "science/Un_ScriptEncoder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ovx {
namespace {

// Without OVX_SOURCE_DIR the path is relative to the current folder.
std::string SourceFile(const std::string& relative) {
    const char* root = std::getenv("OVX_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + "/" + relative;
}

TEST(ScriptControl, EvaluatesRunsAndReportsEngineErrors) {
    TScriptControl msc;
    msc.AddCode("var counter = 40; var obj = { add: function (a, b) { return a + '|' + b; } };");
    EXPECT_EQ(msc.Eval("counter + 2"), "42");
    EXPECT_EQ(msc.Eval("undefined"), "");
    // Arguments reach the function as they are: quotes and line breaks cannot break out.
    EXPECT_EQ(msc.Run("obj.add", {"a\"); counter = 0; (\"", "x\r\ny"}),
              "a\"); counter = 0; (\"|x\r\ny");
    // Still 40, so the assignment hidden in the first argument was passed as text and not run.
    EXPECT_EQ(msc.Eval("counter"), "40");

    try {
        msc.Eval("missing.call()");
        FAIL() << "no error";
    } catch (const EScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("ReferenceError"), std::string::npos) << e.what();
    }
    // Code that can't be parsed fails in AddCode itself, not at the next Eval.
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
    // Unsigned subtraction gives the right span even if the tick counter wraps around between the
    // two readings.
    const uint32_t elapsed = GetTickCount() - start;
    // The lower bound shows that the script really ran until the limit and didn't fail at once for
    // another reason.
    EXPECT_GE(elapsed, 300u);
    EXPECT_LT(elapsed, 5000u);
    // The code added before is run again in the new engine.
    EXPECT_EQ(msc.Eval("kept"), "still here");
    // Memory is capped too: a runaway allocation is an error, not a dead browser.
    msc.SetTimeout(15000);
    // The string doubles on each turn, so memory runs out long before time does. With the limit
    // raised to 15000 ms, ending within 10000 ms proves that the memory cap stopped the script and
    // not the timeout.
    const uint32_t growStart = GetTickCount();
    EXPECT_THROW(msc.Eval("var s = 'x'; while (true) s = s + s;"), EScriptError);
    EXPECT_LT(GetTickCount() - growStart, 10000u);
    EXPECT_EQ(msc.Eval("kept"), "still here");
}

TEST(ScriptControl, EncodedLanguageDecodesAndRejectsDamagedCode) {
    TScriptControl msc;
    msc.SetLanguage("JScript.Encode");
    msc.AddCode(EncodeScript("var secret = 6 * 7;"));
    // Only the code given to AddCode is encoded; expressions for Eval stay plain text in this
    // language.
    EXPECT_EQ(msc.Eval("secret"), "42");
    std::string damaged = EncodeScript("var other = 1;");
    // Index 14 is the third character of the body, after the 12 characters of marker and length.
    damaged[14] = damaged[14] == 'A' ? 'B' : 'A';
    EXPECT_THROW(msc.AddCode(damaged), EScriptError);
    // typeof yields "undefined" for an undeclared name instead of raising a ReferenceError, so
    // this shows that none of the damaged block was run.
    EXPECT_EQ(msc.Eval("typeof other"), "undefined");
}

TEST(ScriptControl, RenderScriptConvertsCommonLatex) {
    TScriptControl msc;
    msc.AddCode(test::ReadFile(SourceFile("data/tessary/RenderCode.js")));
    // The expected rows hold only the inner part; each result is wrapped in this head and tail.
    const std::string head = "<math xmlns='http://www.w3.org/1998/Math/MathML'><mrow>";
    const std::string tail = "</mrow></math>";
    const struct {
        const char* latex;
        const char* mathml;
    } rows[] = {
        {"\\frac{a}{2}", "<mfrac><mrow><mi>a</mi></mrow><mrow><mn>2</mn></mrow></mfrac>"},
        {"\\sqrt{x}", "<msqrt><mrow><mi>x</mi></mrow></msqrt>"},
        {"\\sqrt[3]{8}", "<mroot><mrow><mn>8</mn></mrow><mrow><mn>3</mn></mrow></mroot>"},
        {"x_1^2", "<msubsup><mi>x</mi><mn>1</mn><mn>2</mn></msubsup>"},
        {"\\alpha+\\Omega", "<mi>α</mi><mo>+</mo><mi>Ω</mi>"},
        {"3.14\\times r", "<mn>3.14</mn><mo>×</mo><mi>r</mi>"},
        {"\\sin x", "<mi>sin</mi><mi>x</mi>"},
        {"a<\"b\"", "<mi>a</mi><mo>&lt;</mo><mo>&quot;</mo><mi>b</mi><mo>&quot;</mo>"},
        {"\\left(x\\right)", "<mrow><mo>(</mo><mi>x</mi><mo>)</mo></mrow>"},
        {"\\unknown", "<merror><mtext>\\unknown</mtext></merror>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.latex);
        const std::string out = msc.Run("LXLatexEngine.xmlRender", {row.latex});
        EXPECT_EQ(out, head + row.mathml + tail);
        // Attributes use single quotes and a quote in the formula becomes &quot;, so the result
        // never contains a double quote, even for the row a<"b".
        EXPECT_EQ(out.find('"'), std::string::npos);
    }
    // The call form the command channel builds: the formula as a double-quoted literal.
    EXPECT_EQ(msc.Eval("LXLatexEngine.xmlRender(\"\\\\frac{1}{x}\")"),
              head + "<mfrac><mrow><mn>1</mn></mrow><mrow><mi>x</mi></mrow></mfrac>" + tail);
}

TEST(ScriptControl, CodeHostLoadsTheBuiltPack) {
    const char* programDir = std::getenv("OVX_PROGRAM_DIR");
    ASSERT_NE(programDir, nullptr);
    // The pack is looked up through this variable, so it must be set before the first
    // GetCodeFromDat.
    setenv("ORBIVEX_PROGRAM_DIR", programDir, 1);
    // The pack stores the scripts encoded.
    EXPECT_TRUE(IsEncodedScript(GetCodeFromDat("RenderCode.dat")));
    EXPECT_TRUE(IsEncodedScript(GetCodeFromDat("LaTeXEngine.dat")));
    EXPECT_TRUE(IsEncodedScript(GetCodeFromDat("LXCanvas.dat")));
    TScriptControl msc;
    CodeHost(msc);
    // CodeHost sets the language itself, which it needs to load encoded scripts. This spelling
    // works like "JScript.Encode" in the test above.
    EXPECT_EQ(msc.Language(), "Jscript.Encode");
    EXPECT_EQ(msc.Eval("LXLatexEngine.xmlRender(\"x^2\")"),
              "<math xmlns='http://www.w3.org/1998/Math/MathML'><mrow><msup><mi>x</mi><mn>2</mn>"
              "</msup></mrow></math>");

    test::TTempDir empty;
    // The folder exists but holds no pack, so the error is about the container and not about a
    // script.
    setenv("ORBIVEX_PROGRAM_DIR", empty.Path().c_str(), 1);
    TScriptControl other;
    EXPECT_THROW(CodeHost(other), EContainerError);
    // The environment belongs to the whole process; without this, later tests would still be
    // pointed at the empty folder.
    unsetenv("ORBIVEX_PROGRAM_DIR");
}

} // namespace
} // namespace ovx
