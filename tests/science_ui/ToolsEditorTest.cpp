// The editors of the Tools menu: opened without a page, their results go to the clipboard and
// to files, never into the page that happens to be open.
#include "EditorFixture.h"
#include "look/ui/WindowMessage.h"
#include "science/ui/frmDraw.h"
#include "science/ui/frmFormulaResult.h"
#include "science/ui/frmGraphResult.h"
#include "science/ui/frmMath.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>

namespace ovx::test {
namespace {

// Opens the formula and graph editors by window message, with no page asking for them, and follows
// each result to the clipboard and into files. An editor closes on OK and hands over to a result
// window, whose buttons and SavePicture are tested. The Opener page stays open throughout and
// records what it receives, so its empty lists prove that the results did not go there. Windows
// and results appear only while events are processed, so each step waits for the one before it.
class ToolsEditorTest : public EditorFixture {
protected:
    // Reads the raw bytes of one clipboard format as UTF-8. A format that is not on offer gives an
    // empty string, so the checks on how the text begins fail by themselves.
    static QString Clip(const QString& type) {
        const ::QMimeData* data = QApplication::clipboard()->mimeData();
        return data ? QString::fromUtf8(data->data(type)) : QString();
    }
};

TEST_F(ToolsEditorTest, FormulaToolCopiesLatexMathMLPictureAndSvgAndSaves) {
    Make();
    PostWindowMessage(Win.get(), kOpenFormulaToolMessage);
    ASSERT_TRUE(ProcessUntil([&] { return Editors->Math() != nullptr; }));
    TfrmMath* math = Editors->Math();
    // Once the language is known the editor's script has started, and its fields can be read and
    // filled.
    ASSERT_EQ(WaitEval(math->wb1, "MathStart.Language", "Chinese"), "Chinese");
    EXPECT_EQ(Eval(math->wb1, "String(GlyphonMath.received)"), "null")
        << "the tool opens empty, whatever the page holds";
    // The formula is inserted as an editing command and read back from the field. What the field
    // returns is kept and later compared with the copied LaTeX. Four backslashes here are two in
    // the script and one in the formula.
    const std::string typed =
        Eval(math->wb1, "var f=document.getElementById('formula');"
                        "f.value='';f.executeCommand(['insert',"
                        "'\\\\frac{-b\\\\pm\\\\sqrt{b^2-4ac}}{2a}']);f.value");
    ASSERT_EQ(typed, "\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}");
    Eval(math->wb1, "document.getElementById('btnOK').click()");
    ASSERT_TRUE(ProcessUntil([&] { return Editors->Math() == nullptr; }));
    ASSERT_TRUE(ProcessUntil([&] { return Editors->Formula() != nullptr; }));
    TfrmFormulaResult* result = Editors->Formula();
    // Waiting for either outcome lets a failed formula end the wait at once and report its error,
    // instead of using up the 20 seconds.
    ASSERT_TRUE(ProcessUntil([&] { return result->Ready() || !result->Error().isEmpty(); }, 20000));
    ASSERT_TRUE(result->Ready()) << result->Error().toStdString();
    Pump(300);
    SaveArtefact(result, QStringLiteral("formula-tool.png"));
    EXPECT_EQ(Eval(Opener(), "JSON.stringify(got.math)"), "[]") << "no page got the formula";

    // Each copy button replaces what the clipboard held, so every result is checked before the
    // next button is pressed.
    result->btnCopyLatex->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), typed);
    result->btnCopyMathML->click();
    const QString mathml = Clip(QStringLiteral("application/mathml+xml"));
    EXPECT_TRUE(mathml.startsWith(QLatin1String("<math"))) << mathml.toStdString();
    EXPECT_TRUE(mathml.contains(QLatin1String("<mfrac")) &&
                mathml.contains(QLatin1String("<msqrt")))
        << mathml.toStdString();
    result->btnCopySvg->click();
    const QString svg = Clip(QStringLiteral("image/svg+xml"));
    EXPECT_TRUE(svg.startsWith(QLatin1String("<svg"))) << svg.left(80).toStdString();
    EXPECT_TRUE(svg.contains(QLatin1String("xmlns=\"http://www.w3.org/2000/svg\"")));
    result->btnCopyPicture->click();
    const QImage picture = QApplication::clipboard()->image();
    ASSERT_FALSE(picture.isNull());
    // A display fraction at twice its size: wider than tall, several text lines high, and ink in
    // it (the picture's background is transparent).
    EXPECT_GT(picture.width(), picture.height());
    EXPECT_GT(picture.height(), 60);
    // Ink is counted by opacity and not by colour: pixels more than half opaque belong to the
    // formula, and an empty transparent picture would give 0.
    int ink = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ink += qAlpha(picture.pixel(x, y)) > 128;
    EXPECT_GT(ink, 500);

    QTemporaryDir out;
    const QString png = out.filePath(QStringLiteral("f.png")), svgFile = out.filePath("f.svg");
    // The file's extension alone selects the format here: PNG for the first, SVG for the second.
    EXPECT_TRUE(result->SavePicture(png));
    EXPECT_TRUE(result->SavePicture(svgFile));
    EXPECT_EQ(QImage(png).size(), picture.size());
    QFile saved(svgFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), svg);
    // The folder "missing" was never created, so saving must report the failure through its return
    // value.
    EXPECT_FALSE(result->SavePicture(out.filePath(QStringLiteral("missing/f.png"))));
}

TEST_F(ToolsEditorTest, TheFormulaEditorOffersAnOnScreenKeyboard) {
    Make();
    PostWindowMessage(Win.get(), kOpenFormulaToolMessage);
    ASSERT_TRUE(ProcessUntil([&] { return Editors->Math() != nullptr; }));
    TfrmMath* math = Editors->Math();
    ASSERT_EQ(WaitEval(math->wb1, "MathStart.Language", "Chinese"), "Chinese");
    EXPECT_EQ(Eval(math->wb1, "String(mathVirtualKeyboard.visible)"), "false");
    Eval(math->wb1, "document.getElementById('btnKeyboard').click()");
    // The keyboard does not have to be visible as soon as the click returns, so the state is
    // awaited. The same button hides it again.
    EXPECT_EQ(WaitEval(math->wb1, "String(mathVirtualKeyboard.visible)", "true"), "true");
    Pump(500);
    SaveArtefact(math, QStringLiteral("formula-keyboard.png"));
    Eval(math->wb1, "document.getElementById('btnKeyboard').click()");
    EXPECT_EQ(WaitEval(math->wb1, "String(mathVirtualKeyboard.visible)", "false"), "false");
    // Closed without OK, so no result window follows.
    math->close();
}

TEST_F(ToolsEditorTest, FormulaWithAnErrorOffersOnlyItsText) {
    Make();
    // The result window is built directly, without the editor, from a fraction whose brace is
    // never closed. The LaTeX can still be copied as it stands, while MathML and picture need a
    // formula that could be drawn. The test owns the window and deletes it.
    auto* result = new TfrmFormulaResult(GProfiles->IE(), "\\frac{a", nullptr);
    ASSERT_TRUE(ProcessUntil([&] { return result->Ready() || !result->Error().isEmpty(); }, 20000));
    EXPECT_FALSE(result->Ready());
    EXPECT_TRUE(result->btnCopyLatex->isEnabled());
    EXPECT_FALSE(result->btnCopyMathML->isEnabled());
    EXPECT_FALSE(result->btnCopyPicture->isEnabled());
    delete result;
}

TEST_F(ToolsEditorTest, GraphToolCopiesAndSavesItsPicture) {
    Make();
    PostWindowMessage(Win.get(), kOpenGraphToolMessage);
    // Draws in the editor and confirms it, which is what leads to the result window awaited next.
    ASSERT_TRUE(DrawAParabolaAndSave());
    ASSERT_TRUE(ProcessUntil([&] { return Editors->Graph() != nullptr; }, 10000));
    TfrmGraphResult* result = Editors->Graph();
    ASSERT_FALSE(result->Picture().isNull());
    EXPECT_EQ(Eval(Opener(), "JSON.stringify(got.draw)"), "[]") << "no page got the graph";
    result->btnCopyPicture->click();
    // Clipboard, window and saved PNG are compared by size, which would reveal a picture scaled on
    // the way.
    EXPECT_EQ(QApplication::clipboard()->image().size(), result->Picture().size());
    // The drawing as SVG too, with its curve and the axes' numbers as text of its own.
    result->btnCopySvg->click();
    const QString svg = Clip(QStringLiteral("image/svg+xml"));
    EXPECT_TRUE(svg.startsWith(QLatin1String("<svg"))) << svg.left(80).toStdString();
    EXPECT_TRUE(svg.contains(QLatin1String("<path")));
    // Numbers drawn as separate elements over the drawing would be lost when only the SVG is
    // copied.
    EXPECT_TRUE(svg.contains(QLatin1String("<text"))) << "texts are in the SVG, not beside it";
    QTemporaryDir out;
    EXPECT_TRUE(result->SavePicture(out.filePath(QStringLiteral("g.png"))));
    EXPECT_EQ(QImage(out.filePath(QStringLiteral("g.png"))).size(), result->Picture().size());
    EXPECT_TRUE(result->SavePicture(out.filePath(QStringLiteral("g.svg"))));
    QFile saved(out.filePath(QStringLiteral("g.svg")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved file must equal the copied SVG exactly, so both ways out give the same drawing.
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), svg);
}

} // namespace
} // namespace ovx::test
