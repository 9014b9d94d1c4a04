// The formula editor window with the real editor page from the library.
#include "EditorFixture.h"
#include "common/AccessibleTree.h"

#include "look/ui/WindowMessage.h"
#include "science/ui/frmMath.h"
#include <QWebEngineView>

namespace ovx::test {
namespace {

constexpr int WM_OPENMATH = 1024 + 4;

class MathEditorTest : public EditorFixture {
protected:
    // The message carries no data, so the formula is stored in the window before it is posted. The
    // result is null when no editor appeared in time; callers assert on it before use.
    TfrmMath* Open(const std::string& data) {
        Win->PendingEditorData = data;
        PostWindowMessage(Win.get(), WM_OPENMATH);
        ProcessUntil([&] { return Editors->Math() != nullptr; });
        return Editors->Math();
    }
    // The opener collects what it receives in got.math. As JSON, "[]" means that nothing was
    // inserted, and a second insertion would show as a second element.
    std::string Got() { return Eval(Opener(), "JSON.stringify(got.math)"); }
};

TEST_F(MathEditorTest, DataReachesTheEditorExactlyAndTheResultIsInsertedOnce) {
    // The language and the resource pack are set up before Make, so the window finds them when it
    // starts. The macro script counts its own runs, which lets the test tell one run from two.
    Language = "English";
    WritePack({{"MathMacros.dat", "window.macrosRun=(window.macrosRun||0)+1;"
                                  "GlyphonMath.addMacros({RR:'\\\\mathbb{R}'});"}});
    Make();
    // Backslashes, quotes and a line break are the characters that get lost or changed when text
    // is passed into a script without proper escaping.
    const std::string data = "\\frac{a}{b} \"q\"\r\nx\\\\y";
    TfrmMath* math = Open(data);
    ASSERT_NE(math, nullptr);
    // The window's title is Chinese even with the English interface; only the page's own title
    // below follows the language.
    EXPECT_EQ(math->windowTitle(), QStringLiteral("公式编辑器"));
    EXPECT_EQ(math->size(), QSize(TfrmMath::kClientWidth, TfrmMath::kClientHeight));
    EXPECT_TRUE(math->isModal());

    EXPECT_EQ(WaitEval(math->wb1, "GlyphonMath.received", data), data);
    EXPECT_EQ(Win->PendingEditorData, data) << "the pending data stays as it was";
    EXPECT_EQ(WaitEval(math->wb1, "MathStart.Language", "English"), "English");
    EXPECT_EQ(Eval(math->wb1, "document.title"), "Formula editor");
    EXPECT_EQ(WaitEval(math->wb1, "String(document.fonts.check('24px KaTeX_Main'))", "true"),
              "true")
        << "the maths fonts load from the library";
    // The page asked for its macros; the script ran once and its element was emptied.
    EXPECT_EQ(WaitEval(math->wb1, "String(window.macrosRun)", "1"), "1");
    // The script's text is gone after it ran, while the language attribute stays on the element.
    EXPECT_EQ(Eval(math->wb1, "document.getElementById('mathMacros').text"), "");
    EXPECT_EQ(Eval(math->wb1, "document.getElementById('mathMacros').getAttribute('language')"),
              "JavaScript");
    // A second "open" while the editor is up makes no second window.
    PostWindowMessage(Win.get(), WM_OPENMATH);
    // Gives the posted message time to be handled; a second editor would show as a different
    // pointer.
    Pump(200);
    EXPECT_EQ(Editors->Math(), math);

    // Type a formula the way the palette does, then look at the window.
    const std::string typed =
        Eval(math->wb1,
             "var f=document.getElementById('formula');f.value='';"
             "f.executeCommand(['insert','x^2+\\\\frac{\\\\pi}{2}\\\\le\\\\sqrt{y}']);f.value");
    EXPECT_EQ(typed, "x^2+\\frac{\\pi}{2}\\le\\sqrt{y}");
    // The source view is updated by the page on its own, after the formula has changed.
    EXPECT_EQ(WaitEval(math->wb1, "document.getElementById('source').value", typed), typed)
        << "the LaTeX view follows the formula";
    Pump(300);
    SaveArtefact(math, QStringLiteral("formula-editor.png"));

    // OK, and the page reporting "save" once more: one insertion, then the window is gone.
    Eval(math->wb1, "document.getElementById('btnOK').click();window.status='save';");
    ASSERT_TRUE(ProcessUntil([&] { return Editors->Math() == nullptr; }));
    // Both reports were sent in one script, so a second insertion could arrive after the window
    // closed; this leaves time for it.
    Pump(200);
    // JSON doubles each backslash and the C++ literal doubles it again, so \frac in the formula is
    // written with four here.
    EXPECT_EQ(Got(), "[" + std::string("\"x^2+\\\\frac{\\\\pi}{2}\\\\le\\\\sqrt{y}\"") + "]");
}

// The field reads its formula as text to a screen reader, and every button of the editor is
// named. Runs in a process of its own, started as for a screen reader.
TEST_F(MathEditorTest, AReaderHearsTheFormulaAndEveryButton) {
    // Qt reads this variable when the application starts, so setting it inside the test would come
    // too late.
    ASSERT_TRUE(qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    Language = "English";
    Make();
    TfrmMath* math = Open("x^2+1");
    ASSERT_NE(math, nullptr);
    ASSERT_EQ(WaitEval(math->wb1, "GlyphonMath.received", "x^2+1"), "x^2+1");
    // Both live outside the lambda so that the messages can show the last attempt. Each attempt
    // clears them, because the accessible tree fills in gradually and early findings may be
    // outdated.
    QString field;
    std::vector<std::string> unnamed;
    EXPECT_TRUE(ProcessUntil(
        [&] {
            field.clear();
            unnamed.clear();
            int buttons = 0;
            for (const TAccessibleNode& n : PageAccessibleNodes(math->wb1->View())) {
                if (n.Name.startsWith(QStringLiteral("Formula: "))) field = n.Name;
                if (n.Role != QAccessible::Button) continue;
                ++buttons;
                // One letter or digit makes a name readable. A name made only of a symbol such as
                // "√" does not count, since it tells a listener little.
                bool readable = false;
                for (const QChar c : n.Name)
                    readable = readable || c.isLetterOrNumber();
                if (!readable) unnamed.push_back(n.Path + " '" + n.Name.toStdString() + "'");
            }
            // The minimum of buttons keeps an unfinished tree from passing with an empty list of
            // unnamed ones. "squared" shows that x^2 is given in words and not as LaTeX.
            return buttons > 10 && field.contains(QStringLiteral("squared"));
        },
        15000))
        << "field: " << field.toStdString();
    // Joined into one string, so that a single failure lists all unnamed buttons.
    std::string all;
    for (const std::string& u : unnamed)
        all += "\n  " + u;
    EXPECT_EQ(all, "") << "buttons without a name";
    math->close();
}

TEST_F(MathEditorTest, ChineseInterfaceAndCancelInsertsNothing) {
    Make();
    TfrmMath* math = Open("");
    ASSERT_NE(math, nullptr);
    EXPECT_EQ(WaitEval(math->wb1, "MathStart.Language", "Chinese"), "Chinese");
    EXPECT_EQ(Eval(math->wb1, "document.title"), "公式编辑器");
    // String() turns null into the text "null", which differs from the empty string that a call
    // with empty data would leave.
    EXPECT_EQ(Eval(math->wb1, "String(GlyphonMath.received)"), "null")
        << "no data, no insertMath call";
    Eval(math->wb1, "document.getElementById('btnCancel').click()");
    ASSERT_TRUE(ProcessUntil([&] { return Editors->Math() == nullptr; }));
    Pump(200);
    EXPECT_EQ(Got(), "[]");
}

TEST_F(MathEditorTest, FormulaModeEmptiesEvenAnXmlIslandInsideAFrame) {
    // The entry has content, so an empty island at the end cannot come from an empty entry.
    WritePack({{"Island.dat", "<data>1</data>"}});
    Make();
    TfrmMath* math = Open("");
    ASSERT_NE(math, nullptr);
    ASSERT_EQ(WaitEval(math->wb1, "MathStart.Language", "Chinese"), "Chinese");
    // The request reads as language, entry, then the path: the frame's id followed by the
    // element's id within it. The new frame has no address and therefore shares the page's origin,
    // which lets the script fill its document directly.
    Eval(math->wb1, "var f=document.createElement('iframe');f.id='frameA';"
                    "document.body.appendChild(f);var d=f.contentDocument;"
                    "var s=d.createElement('div');s.id='island';s.textContent='old';"
                    "d.body.appendChild(s);document.getElementById('getcode').value="
                    "'XML#Island.dat#frameA,island';window.status='getcode';");
    const std::string island =
        "document.getElementById('frameA').contentDocument.getElementById('island')";
    // The attribute shows that the request was carried out, so the text is checked after it:
    // neither "old" nor the entry's content may remain.
    EXPECT_EQ(WaitEval(math->wb1, island + ".getAttribute('language')", "XML"), "XML");
    EXPECT_EQ(Eval(math->wb1, island + ".textContent"), "");
}

TEST_F(MathEditorTest, APageThatReplacedTheOpenerReceivesNothing) {
    Make();
    TfrmMath* math = Open("a+b");
    ASSERT_NE(math, nullptr);
    ASSERT_EQ(WaitEval(math->wb1, "GlyphonMath.received", "a+b"), "a+b");
    Opener()->Navigate(Server.Url("/other.html"));
    // The new page must have its own got object before the editor is confirmed; otherwise Got()
    // would fail on the missing variable instead of reporting an empty list.
    ASSERT_TRUE(ProcessUntil([&] {
        return Opener()->LocationURL() == Server.Url("/other.html") &&
               Eval(Opener(), "typeof got") == "object";
    }));
    Eval(math->wb1, "document.getElementById('btnOK').click()");
    ASSERT_TRUE(ProcessUntil([&] { return Editors->Math() == nullptr; }));
    Pump(200);
    EXPECT_EQ(Got(), "[]");
}

// The shipped macros: what a teacher types becomes the symbol, not an unknown command.
TEST_F(MathEditorTest, TheShippedMacrosReachTheEditor) {
    const QString pack = QString::fromStdString(Dir + "Tessary.dat");
    // QFile::copy does not overwrite, so an existing pack has to go first. Both steps come before
    // Make so that the window starts with the shipped pack.
    QFile::remove(pack);
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("OVX_PROGRAM_DIR") + "/Tessary.dat", pack));
    Make();
    TfrmMath* math = Open("x\\in\\R,\\angle A=30\\degree,\\overarc{AB}");
    ASSERT_NE(math, nullptr);
    const std::string macros = "document.getElementById('formula').macros";
    // The double negation turns whatever the macro is stored as into true or false, so only its
    // presence is checked.
    for (const char* name : {"R", "N", "Z", "Q", "C", "degree", "overarc"})
        EXPECT_EQ(WaitEval(math->wb1, "String(!!" + macros + "." + name + ")", "true"), "true")
            << name;
    // MathLive marks commands it does not know as errors in its markup.
    EXPECT_EQ(WaitEval(math->wb1,
                       "String(document.getElementById('formula').shadowRoot"
                       ".querySelectorAll('.ML__error').length)",
                       "0"),
              "0");
    Eval(math->wb1, "document.getElementById('btnCancel').click()");
    ASSERT_TRUE(ProcessUntil([&] { return Editors->Math() == nullptr; }));
}

} // namespace
} // namespace ovx::test
