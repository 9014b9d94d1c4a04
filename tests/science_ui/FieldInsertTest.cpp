// "Insert formula" and "insert graph" in the context menu of any page's text fields, on both
// engines: only the user's menu choice opens the editor, and the result goes into the field
// that was right-clicked through the engine's own editing.
#include "EditorFixture.h"
#include "science/ui/frmDraw.h"
#include "science/ui/frmMath.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMouseEvent>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace ovx::test {
namespace {

// The listener sits on the document in the capture phase, so it counts input events from all three
// fields. The script comes last in the body: once "inputs" exists, the fields above it do too.
const char kFieldsPage[] =
    R"P(<!DOCTYPE html><html><head><meta charset="utf-8"><title>fields</title>
<style>textarea,input,div{font:32px monospace;display:block;width:700px;margin:8px}</style>
</head><body>
<textarea id=area rows=2>a \(x^2\) b</textarea>
<input id=line value="">
<div id=rich contenteditable=true style="height:80px;border:1px solid #888">text</div>
<script>
var inputs = 0;
document.addEventListener('input', function () { ++inputs; }, true);
</script></body></html>)P";

// The parameter is the engine the page is created with, so each TEST_P below runs once for either
// kernel.
class FieldInsertTest : public EditorFixture, public ::testing::WithParamInterface<TKernelType> {
protected:
    // Both pages are registered before a test can load them. The second one has a text area with
    // the same id as the first, so a lookup by id alone would find a field there as well.
    void SetUp() override {
        EditorFixture::SetUp();
        Server.Add("/fields.html", kFieldsPage);
        Server.Add("/next.html", "<html><body><textarea id=area></textarea></body></html>");
    }
    // Returns the page only after its script has run and something was painted, because the tests
    // click at screen positions and need a finished layout. The fields page is loaded with the
    // engine given by the parameter.
    TBrowserPage* OpenFields() {
        Make();
        const int id =
            Win->MyBrowser1->AddPage(GetParam(), Server.Url("/fields.html"), true, true, "100%");
        TBrowserPage* page = Win->MyBrowser1->GetPageByID(id);
        EXPECT_TRUE(ProcessUntil([&] { return Run(page, "typeof inputs") == "number"; }, 15000));
        EXPECT_TRUE(ProcessUntil(
            [&] {
                return Run(page, "String(performance.getEntriesByType('paint').length > 0)") ==
                       "true";
            },
            10000));
        Pump(300);
        return page;
    }
    static std::string Run(TBrowserPage* page, const std::string& code,
                           quint32 world = QWebEngineScript::MainWorld) {
        std::optional<std::string> out;
        page->WebPage()->runJavaScript(QString::fromStdString(code), world, [&](const QVariant& v) {
            out = v.toString().toStdString();
        });
        ProcessUntil([&] { return out.has_value(); });
        return out.value_or("<none>");
    }
    // Right-clicks the element the way a mouse does: in a text field just after the caret-th
    // character of its first line (the click puts the caret there), elsewhere at its right end.
    static void RightClick(TBrowserPage* page, const std::string& id, int caret) {
        // A negative caret picks the point 20 pixels inside the right edge at half height.
        // Otherwise a canvas with the field's own font measures the text before the caret, and
        // border and padding are added to get from the box to the text. The 16 pixels down are
        // half of the 32 pixel font, which keeps the click on the first line. This branch reads
        // e.value, so it suits only inputs and text areas.
        const std::string where =
            Run(page, "(function(){var e=document.getElementById('" + id +
                          "'),"
                          "r=e.getBoundingClientRect(),s=getComputedStyle(e);"
                          "if(" +
                          std::to_string(caret) +
                          "<0)return Math.round(r.right-20)+','+"
                          "Math.round(r.top+r.height/2);"
                          "var g=document.createElement('canvas').getContext('2d');g.font=s.font;"
                          "var x=r.left+parseFloat(s.borderLeftWidth)+parseFloat(s.paddingLeft)+"
                          "g.measureText(e.value.slice(0," +
                          std::to_string(caret) +
                          ")).width;"
                          "var y=r.top+parseFloat(s.borderTopWidth)+parseFloat(s.paddingTop)+16;"
                          "return Math.round(x)+','+Math.round(y);})()");
        int x = 0, y = 0;
        // When the script gave no coordinates, the message shows what it returned instead.
        ASSERT_EQ(std::sscanf(where.c_str(), "%d,%d", &x, &y), 2) << where;
        // The web view hands its input to a child widget, which is its focus proxy; events sent to
        // the view itself would not reach the page.
        QWidget* input = page->View()->focusProxy();
        ASSERT_NE(input, nullptr);
        const QPointF at(x, y);
        // The pressed-buttons state describes the moment after the event, so the press lists the
        // right button and the release lists none.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, at, input->mapToGlobal(at), Qt::RightButton,
                              type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(input, &click);
        }
    }
    static QMenu* OpenMenu() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) return menu;
        return nullptr;
    }
    // The item of the context menu the right click opened (null when it has none).
    static QAction* MenuAction(const char* name) {
        // Waits for the menu, since it opens only after the page has answered the click. Null
        // stands for "no menu" as well as "no such item", so a test that expects null must first
        // know that a menu is open.
        QMenu* menu = nullptr;
        ProcessUntil([&] { return (menu = OpenMenu()) != nullptr; }, 5000);
        if (!menu) return nullptr;
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String(name)) return a;
        return nullptr;
    }
    static void CloseMenu() {
        // Triggering an action from code leaves the menu open, and the next MenuAction would find
        // this old menu instead of the one from a new click.
        if (QMenu* menu = OpenMenu()) menu->close();
        Pump(100);
    }
    // Types latex into the open formula editor and confirms it.
    void ConfirmFormula(const std::string& expectedStart, const std::string& latex) {
        ASSERT_TRUE(ProcessUntil([&] { return Editors->Math() != nullptr; }));
        TfrmMath* math = Editors->Math();
        // The window exists before its page is ready; the language value shows that the page's
        // start script has run.
        ASSERT_EQ(WaitEval(math->wb1, "MathStart.Language", "Chinese"), "Chinese");
        EXPECT_EQ(WaitEval(math->wb1, "document.getElementById('formula').value", expectedStart),
                  expectedStart)
            << "the editor opens with the formula at the caret";
        // latex lands inside a JavaScript string literal, so callers double its backslashes once
        // more: "\\\\frac" in C++ is \\frac in the script and \frac in the formula.
        Eval(math->wb1, "var f=document.getElementById('formula');f.value='';"
                        "f.executeCommand(['insert','" +
                            latex + "']);");
        Eval(math->wb1, "document.getElementById('btnOK').click()");
        // The editor closes after the click has returned, so its end is waited for; the result may
        // reach the field later still, which is why callers poll for it.
        ASSERT_TRUE(ProcessUntil([&] { return Editors->Math() == nullptr; }));
    }
};

TEST_P(FieldInsertTest, TheFormulaAtTheCaretIsEditedInPlaceWithInputEventsAndUndo) {
    TBrowserPage* page = OpenFields();
    // The first five characters of the line are "a \(x", so the caret stands between the
    // delimiters and the editor must receive "x^2".
    RightClick(page, "area", 5); // inside "\(x^2\)"
    QAction* item = MenuAction("miInsertFormula");
    ASSERT_NE(item, nullptr) << "the text area's menu offers the formula editor";
    EXPECT_EQ(MenuAction("miInsertGraph"), nullptr) << "graphs only go into rich text";
    item->trigger();
    CloseMenu();
    ConfirmFormula("x^2", "\\\\frac{1}{y}");
    ASSERT_TRUE(ProcessUntil([&] {
        return Run(page, "document.getElementById('area').value") == "a \\(\\frac{1}{y}\\) b";
    })) << Run(page, "document.getElementById('area').value");
    EXPECT_NE(Run(page, "String(inputs)"), "0") << "the site saw an input event";
    // A single undo brings back the old text, which works only if the change went through the
    // engine's editing; assigning to value would leave no such undo step.
    Run(page, "document.getElementById('area').focus();document.execCommand('undo')");
    EXPECT_EQ(Run(page, "document.getElementById('area').value"), "a \\(x^2\\) b");
    EXPECT_EQ(Run(page, "typeof window.__ovxField"), "undefined")
        << "the taken field is out of the page's reach";

    // An empty line gets the formula between the default delimiters.
    RightClick(page, "line", 0);
    item = MenuAction("miInsertFormula");
    ASSERT_NE(item, nullptr);
    item->trigger();
    CloseMenu();
    ConfirmFormula("", "x+1");
    EXPECT_TRUE(ProcessUntil([&] {
        return Run(page, "document.getElementById('line').value") == "\\(x+1\\)";
    })) << Run(page, "document.getElementById('line').value");

    // The delimiters the options dialog stores.
    Win->Config().Ini().WriteString("Setting", "FormulaDelimiters", "2");
    // The setting changed while the window was open, so it has to be read anew for this insertion.
    // The field is emptied because delimiters are added only where no formula is being replaced:
    // "y" becomes "$$y$$".
    Run(page, "document.getElementById('line').value=''");
    RightClick(page, "line", 0);
    item = MenuAction("miInsertFormula");
    ASSERT_NE(item, nullptr);
    item->trigger();
    CloseMenu();
    ConfirmFormula("", "y");
    EXPECT_TRUE(ProcessUntil([&] {
        return Run(page, "document.getElementById('line').value") == "$$y$$";
    })) << Run(page, "document.getElementById('line').value");
}

TEST_P(FieldInsertTest, RichTextGetsAPictureWithItsLatexAndAGraph) {
    TBrowserPage* page = OpenFields();
    // Offset 4 is the end of "text", so the caret starts behind the last character.
    Run(page, "var d=document.getElementById('rich');d.focus();"
              "getSelection().collapse(d.firstChild, 4);");
    RightClick(page, "rich", -1);
    QAction* item = MenuAction("miInsertFormula");
    ASSERT_NE(item, nullptr);
    ASSERT_NE(MenuAction("miInsertGraph"), nullptr);
    item->trigger();
    CloseMenu();
    ConfirmFormula("", "\\\\sqrt{2}");
    ASSERT_TRUE(ProcessUntil(
        [&] { return Run(page, "String(document.querySelectorAll('#rich img').length)") == "1"; },
        15000));
    EXPECT_EQ(Run(page, "document.querySelector('#rich img').alt"), "\\sqrt{2}");
    // An image that failed to load has a natural width of 0, so this shows that the picture really
    // decoded.
    EXPECT_EQ(Run(page, "String(document.querySelector('#rich img').naturalWidth > 10)"), "true");
    EXPECT_NE(Run(page, "String(inputs)"), "0");

    RightClick(page, "rich", -1);
    item = MenuAction("miInsertGraph");
    ASSERT_NE(item, nullptr);
    item->trigger();
    CloseMenu();
    ASSERT_TRUE(DrawAParabolaAndSave());
    // Two pictures means that the graph was added and the formula's picture was not replaced.
    EXPECT_TRUE(ProcessUntil(
        [&] { return Run(page, "String(document.querySelectorAll('#rich img').length)") == "2"; },
        15000));
}

TEST_P(FieldInsertTest, NothingGoesIntoADocumentThatReplacedTheField) {
    TBrowserPage* page = OpenFields();
    // Caret 0 is in front of "a", outside the formula, so the editor opens empty, as
    // ConfirmFormula("", ...) expects below.
    RightClick(page, "area", 0);
    QAction* item = MenuAction("miInsertFormula");
    ASSERT_NE(item, nullptr);
    item->trigger();
    CloseMenu();
    ASSERT_TRUE(ProcessUntil([&] { return Editors->Math() != nullptr; }));
    // The page goes to another document with a field of the same name while the editor is up.
    bool loaded = false;
    // Connected before Load so that the signal cannot be missed.
    auto c = QObject::connect(page->WebPage(), &QWebEnginePage::loadFinished,
                              [&](bool) { loaded = true; });
    page->Load(Server.Url("/next.html"));
    ASSERT_TRUE(ProcessUntil([&] { return loaded; }, 15000));
    // The lambda writes to a local variable, while the page lives on after this function returns.
    QObject::disconnect(c);
    ConfirmFormula("", "z");
    // Nothing signals that an insertion did not happen, so a late one gets half a second to show
    // up.
    Pump(500);
    EXPECT_EQ(Run(page, "document.getElementById('area').value"), "");
}

TEST_P(FieldInsertTest, AFieldThatIsNotTextGetsNoItems) {
    TBrowserPage* page = OpenFields();
    Run(page, "document.body.insertAdjacentHTML('beforeend',"
              "'<input id=ro readonly value=fixed style=\"font:32px monospace;width:700px\">')");
    RightClick(page, "ro", 0);
    // The menu has to be there before the next check, because MenuAction also returns null when no
    // menu opened, and the test would then pass for the wrong reason.
    ASSERT_NE(OpenMenu() ? OpenMenu()
                         : (ProcessUntil([] { return OpenMenu() != nullptr; }), OpenMenu()),
              nullptr);
    EXPECT_EQ(MenuAction("miInsertFormula"), nullptr);
    CloseMenu();
}

INSTANTIATE_TEST_SUITE_P(BothEngines, FieldInsertTest, ::testing::Values(ktWebKit, ktIE),
                         [](const auto& info) {
                             // The names replace the parameter's index in the test names, so a
                             // failure tells which engine it belongs to.
                             return std::string(info.param == ktIE ? "Compat" : "Chromium");
                         });

} // namespace
} // namespace ovx::test
