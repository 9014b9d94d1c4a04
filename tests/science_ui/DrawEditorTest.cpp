// The graph editor window with the real editor page from the library.
#include "EditorFixture.h"
#include "common/AccessibleTree.h"
#include "containers/Un_ScriptEncoder.h"
#include "look/ui/WindowMessage.h"
#include "science/ui/frmDraw.h"

#include <QAbstractButton>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>
#include <nlohmann/json.hpp>

namespace ovx::test {
namespace {

// Drives the graph editor window from start to finish, using its real page. A test builds the main
// window with Make, then Open hands over the data and posts the message that brings the editor up,
// and Ready waits until the page has its language. After that, scripts run in the page through
// Eval, and what the editor inserts is read back from the opener page's got.draw list. Closing is
// the other half: depending on how it is asked for and whether there is a drawing, the window goes
// at once or a message box has to be answered first.
constexpr int WM_OPENDRAW = 1024 + 5;

// Two functions and a triangle, in the editor's construction format.
const char kConstruction[] = R"JSON({"format":"glyphon-draw","version":1,
  "view":{"xmin":-6,"xmax":6,"ymin":-4,"ymax":4},"axes":true,"grid":true,"objects":[
  {"type":"function","id":"f1","expr":"2sin(x)","color":"#1f77b4","width":3},
  {"type":"function","id":"f2","expr":"x^2/4-3","color":"#d62728","width":3},
  {"type":"point","id":"A","x":-4,"y":-2,"label":"A"},
  {"type":"point","id":"B","x":-1,"y":-3,"label":"B"},
  {"type":"point","id":"C","x":-2,"y":2,"label":"C"},
  {"type":"polygon","id":"p1","points":["A","B","C"],"color":"#2ca02c","fill":"#2ca02c","fillOpacity":0.3}]})JSON";

// Adds the graph editor's steps to the shared fixture. Googletest builds a new object for each
// test, so Language and the windows never carry over from one test to the next.
class DrawEditorTest : public EditorFixture {
protected:
    // Returns null when the window does not come up in time, so callers assert on the result. The
    // data is stored before the message is posted, so it is in place when the message is handled.
    // An editor that is still open would end the wait at once, so the previous one must be gone
    // first.
    TfrmDraw* Open(const std::string& data) {
        Win->PendingEditorData = data;
        PostWindowMessage(Win.get(), WM_OPENDRAW);
        ProcessUntil([&] { return Editors->Draw() != nullptr; });
        return Editors->Draw();
    }
    // Waits until the window has passed the language (500 ms after "COMPLETE"), and then
    // checks the texts are in that language.
    bool Ready(TfrmDraw* draw, const std::string& title) {
        // The expected title also picks the language: "Graph editor" means "en", any other title
        // means "zh-CN". Only the language is waited for; the title is then read once and must
        // already match.
        const std::string lang = title == "Graph editor" ? "en" : "zh-CN";
        return WaitEval(draw->WB1, "document.documentElement.lang", lang) == lang &&
               Eval(draw->WB1, "document.title") == title;
    }
    // The board lives in the frame with the id Draw. A script error comes back as "error: ..."
    // text, so a failed comparison shows the reason instead of a missing value.
    std::string ObjectCount(TfrmDraw* draw) {
        return Eval(draw->WB1, "(function(){try{return String(document.getElementById('Draw')"
                               ".contentWindow.GlyphonBoard.objects().length)}catch(e){"
                               "return 'error: '+e.message}})()");
    }
    // Waits for the window to go; false when it stays or a question showed up on the way.
    bool ClosesWithoutQuestion() {
        // Remembered across polls, because a box that shows up and goes again before the window
        // closes must still count as a question.
        bool asked = false;
        const bool gone = ProcessUntil([&] {
            asked = asked || OpenMessageBox() != nullptr;
            return Editors->Draw() == nullptr;
        });
        return gone && !asked;
    }
    // JSON text of an array with one string per insertion; "[]" means nothing was inserted.
    std::string Got() { return Eval(Opener(), "JSON.stringify(got.draw)"); }
};

// Compares each channel on its own, so the blended pixels at a curve's edge can still count. With
// #1f77b4 and a tolerance of 30, red may be 1 to 61, green 89 to 149 and blue 150 to 210, which
// leaves white out.
bool Near(QRgb pixel, QRgb colour, int tolerance) {
    return std::abs(qRed(pixel) - qRed(colour)) <= tolerance &&
           std::abs(qGreen(pixel) - qGreen(colour)) <= tolerance &&
           std::abs(qBlue(pixel) - qBlue(colour)) <= tolerance;
}

// Every button and field of the graph editor has a name a reader can say, in the interface
// language. Runs in a process of its own, started as for a screen reader.
TEST_F(DrawEditorTest, AReaderHearsEveryControl) {
    ASSERT_TRUE(qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    // The wiring asks for Language through a callback, so it has to be set before the editor
    // opens.
    Language = "English";
    Make();
    TfrmDraw* draw = Open("");
    ASSERT_NE(draw, nullptr);
    ASSERT_TRUE(Ready(draw, "Graph editor"));
    // An object in the list brings its remove button.
    Eval(draw->WB1, "document.getElementById('funcExpr').value='sin(x)';"
                    "document.getElementById('btnFunc').click();");
    std::vector<std::string> unnamed;
    bool removeNamed = false;
    // The tree is polled until it is complete. Each pass starts from cleared results, so after a
    // timeout the checks below report the last pass and not a mix of several.
    EXPECT_TRUE(ProcessUntil(
        [&] {
            unnamed.clear();
            removeNamed = false;
            int controls = 0;
            for (const TAccessibleNode& n : PageAccessibleNodes(draw->WB1->View())) {
                if (n.Role != QAccessible::Button && n.Role != QAccessible::EditableText) continue;
                ++controls;
                removeNamed = removeNamed || n.Name.startsWith(QStringLiteral("Remove "));
                bool readable = false;
                // One letter or digit is enough; a name made only of signs, such as "+", counts as
                // no name.
                for (const QChar c : n.Name)
                    readable = readable || c.isLetterOrNumber();
                if (!readable) unnamed.push_back(n.Path + " '" + n.Name.toStdString() + "'");
            }
            // Asking for more than 10 controls keeps an empty or half-built tree from passing just
            // because nothing unnamed was found in it.
            return controls > 10 && removeNamed && unnamed.empty();
        },
        15000));
    std::string all;
    for (const std::string& u : unnamed)
        all += "\n  " + u;
    EXPECT_EQ(all, "") << "controls without a name";
    EXPECT_TRUE(removeNamed);
    draw->close();
}

TEST_F(DrawEditorTest, YesInsertsTheConstructionWithAPictureOfTheDrawingArea) {
    Make();
    TfrmDraw* draw = Open(kConstruction);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->windowTitle(), QStringLiteral("图形编辑器"));
    EXPECT_EQ(draw->size(), QSize(TfrmDraw::kClientWidth, TfrmDraw::kClientHeight));
    ASSERT_TRUE(Ready(draw, "图形编辑器")) << "setGUILanguage(\"Chinese\") for 中文";
    // Two functions, three points and one polygon make 6.
    ASSERT_EQ(ObjectCount(draw), "6") << "AddData loaded the construction";
    Pump(500);
    SaveArtefact(draw, QStringLiteral("graph-editor.png"));

    const QString temp = QString::fromStdString(Dir + "Temp");
    // Counted before closing and compared at the end, so pictures already in the folder do not
    // matter.
    const auto pngsBefore = QDir(temp).entryList({QStringLiteral("*.png")}).size();
    draw->close();
    QMessageBox* box = nullptr;
    // close() returns while the question is still open, so the box is looked for among the
    // top-level windows.
    ASSERT_TRUE(ProcessUntil([&] { return (box = OpenMessageBox()) != nullptr; }));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("保存提示"));
    EXPECT_EQ(box->text(), QStringLiteral("画布中已经有图形数据，\n您要保存图形数据吗？"));
    // Pressing Enter therefore answers No. The cast gives both pointers the same type for the
    // comparison.
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
    box->button(QMessageBox::Yes)->click();
    ASSERT_TRUE(ProcessUntil([&] { return Editors->Draw() == nullptr; }, 10000));
    Pump(300);

    const auto got = nlohmann::json::parse(Got());
    ASSERT_EQ(got.size(), 1u);
    // Parsed a second time because the array holds the result as a string that is itself JSON.
    const auto result = nlohmann::json::parse(got[0].get<std::string>());
    EXPECT_EQ(result.at("format"), "glyphon-draw");
    EXPECT_EQ(result.at("objects").size(), 6u);
    const int width = result.at("width"), height = result.at("height");
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(
        QByteArray::fromBase64(QByteArray::fromStdString(result.at("png").get<std::string>())),
        "PNG"));
    picture.save(qEnvironmentVariable("OVX_BUILD_DIR") +
                 QStringLiteral("/test-artefacts/graph-result.png"));
    // The picture is 2 pixels smaller each way than the reported size: 600 by 500 would give 598
    // by 498.
    EXPECT_EQ(picture.size(), QSize(width - 2, height - 2));
    EXPECT_GT(width, 500);
    EXPECT_GT(height, 450);
    // The picture is the drawing area: white at its corner, and both curves in it.
    EXPECT_EQ(picture.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    // Counts pixels close to the colours of the two functions, #1f77b4 and #d62728; each match
    // adds 1.
    int blue = 0, red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            blue += Near(picture.pixel(x, y), qRgb(0x1f, 0x77, 0xb4), 30);
            red += Near(picture.pixel(x, y), qRgb(0xd6, 0x27, 0x28), 30);
        }
    EXPECT_GT(blue, 200);
    EXPECT_GT(red, 200);
    EXPECT_EQ(QDir(temp).entryList({QStringLiteral("*.png")}).size(), pngsBefore)
        << "the picture file is removed";
}

TEST_F(DrawEditorTest, ClosingWithoutAQuestion) {
    struct Case {
        const char* What;
        std::string Data;
        std::string Action;
    };
    // The first two cases hold a drawing but are closed from within the page, so no question is
    // due. The last two have nothing to save. An empty Action closes the window from outside,
    // "<Esc>" is sent as a real key press, and other text runs as script.
    const std::vector<Case> cases = {
        {"the page's CLOSE on a drawing", kConstruction,
         "document.getElementById('btnCancel').click()"},
        {"close status in other letter case", kConstruction, "window.status='close'"},
        {"an empty canvas", "", ""},
        {"Esc in the page on an empty canvas", "", "<Esc>"},
    };
    Make();
    for (const Case& c : cases) {
        TfrmDraw* draw = Open(c.Data);
        ASSERT_NE(draw, nullptr) << c.What;
        ASSERT_TRUE(Ready(draw, "图形编辑器")) << c.What;
        ASSERT_EQ(ObjectCount(draw), c.Data.empty() ? "0" : "6") << c.What;
        if (c.Action.empty())
            draw->close();
        else if (c.Action == "<Esc>")
            QTest::keyClick(draw->WB1->View()->focusProxy(), Qt::Key_Escape);
        else
            Eval(draw->WB1, c.Action);
        EXPECT_TRUE(ClosesWithoutQuestion()) << c.What;
    }
    Pump(200);
    // One check covers all the cases, since they share the same opener page.
    EXPECT_EQ(Got(), "[]");
}

TEST_F(DrawEditorTest, CancelKeepsTheWindowAndNoClosesWithoutInserting) {
    Make();
    TfrmDraw* draw = Open(kConstruction);
    ASSERT_TRUE(draw && Ready(draw, "图形编辑器"));
    // Cancel has to come first: the second round closes the same window again, which works only if
    // Cancel left it open.
    for (auto button : {QMessageBox::Cancel, QMessageBox::No}) {
        draw->close();
        QMessageBox* box = nullptr;
        ASSERT_TRUE(ProcessUntil([&] { return (box = OpenMessageBox()) != nullptr; }));
        box->button(button)->click();
        // Lets the answered box disappear, so the next round does not find it again.
        Pump(300);
    }
    EXPECT_TRUE(ProcessUntil([&] { return Editors->Draw() == nullptr; }));
    EXPECT_EQ(Got(), "[]");
}

TEST_F(DrawEditorTest, InjectionFillsAnElementInsideAFrame) {
    // Replaces the empty pack written by SetUp.
    WritePack({{"Island.dat", "<data>1</data>"},
               {"Run.dat", "window.ran=(window.ran||0)+1;"},
               {"Encoded.dat", EncodeScript("window.decoded='yes';")}});
    Language = "English";
    Make();
    TfrmDraw* draw = Open("");
    ASSERT_TRUE(draw && Ready(draw, "Graph editor")) << "an English interface for English";
    // Entries are separated by "@" and their fields by "#": the kind, the pack entry, then the
    // frame and element ids. The status is set last, as it starts the injection and the list must
    // be there by then.
    Eval(draw->WB1,
         "var f=document.createElement('iframe');f.id='frameA';document.body.appendChild(f);"
         "var d=f.contentDocument;['island','runner','encoded'].forEach(function(id){"
         "var s=d.createElement('script');s.id=id;d.body.appendChild(s);});"
         "document.getElementById('drawgetcode').value="
         "'XML#Island.dat#frameA,island@JavaScript#Run.dat#frameA,runner"
         "@JScript.Encode#Encoded.dat#frameA,encoded';"
         "window.status='DRAWGETCODE';");
    const std::string frame = "document.getElementById('frameA').contentWindow";
    // The script adds 1 on each run, so "1" also shows that it has not run twice. The island comes
    // earlier in the list and is then read without waiting.
    EXPECT_EQ(WaitEval(draw->WB1, "String(" + frame + ".ran)", "1"), "1");
    EXPECT_EQ(Eval(draw->WB1, frame + ".document.getElementById('island').text"), "<data>1</data>")
        << "graph mode keeps an XML island's text";
    EXPECT_EQ(
        Eval(draw->WB1, frame + ".document.getElementById('island').getAttribute('language')"),
        "XML");
    EXPECT_EQ(Eval(draw->WB1, frame + ".document.getElementById('runner').text"), "");
    EXPECT_EQ(WaitEval(draw->WB1, "String(" + frame + ".decoded)", "yes"), "yes")
        << "an encoded entry runs decoded";
    Eval(draw->WB1, "window.status='CLOSE'");
    EXPECT_TRUE(ClosesWithoutQuestion());
}

// The library's own entries: the samples list, a sample, and the drawing tools' keys.
TEST_F(DrawEditorTest, TheShippedSamplesListShowsAndASampleOpens) {
    const QString pack = QString::fromStdString(Dir + "Tessary.dat");
    // QFile::copy does not overwrite, so the pack from SetUp has to go first.
    QFile::remove(pack);
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("OVX_PROGRAM_DIR") + "/Tessary.dat", pack));
    Make();
    TfrmDraw* draw = Open("");
    ASSERT_NE(draw, nullptr);
    ASSERT_TRUE(Ready(draw, "图形编辑器"));
    EXPECT_EQ(WaitEval(draw->WB1, "String(document.getElementById('sampleList').hidden)", "false"),
              "false");
    const auto titles = nlohmann::json::parse(
        Eval(draw->WB1, "JSON.stringify(Array.from(document.getElementById('sampleList').options,"
                        "function(o){return o.textContent}))"));
    ASSERT_GE(titles.size(), 6u);
    std::string all;
    for (const auto& t : titles)
        all += t.get<std::string>() + "|";
    for (const char* expected : {"二次函数", "单位圆", "一次函数", "重心与外接圆", "指数函数"})
        EXPECT_NE(all.find(expected), std::string::npos) << expected << " in " << all;

    // The triangle with its centroid and circumcircle: every object drawn, none refused.
    int triangle = -1;
    // An option's value is one less than its position, so a title at position 4 is chosen with
    // "3". The check below fails both for a title not found and for one at position 0, as each
    // leaves -1.
    for (size_t i = 0; i < titles.size(); ++i)
        if (titles[i].get<std::string>().find("重心") != std::string::npos) triangle = int(i) - 1;
    ASSERT_GE(triangle, 0);
    // Setting a list's value from script fires no change event, so one is sent by hand. The
    // closing '' makes the script's value an empty text.
    Eval(draw->WB1, "var l=document.getElementById('sampleList');l.value='" +
                        std::to_string(triangle) + "';l.dispatchEvent(new Event('change'));''");
    EXPECT_EQ(ObjectCount(draw), "13");
    EXPECT_EQ(Eval(draw->WB1, "String(document.getElementById('objectList').children.length)"),
              "13");
    Pump(300);
    SaveArtefact(draw, QStringLiteral("graph-editor-sample.png"));

    // The drawing tools: a key picks a tool and the tool row shows it.
    const std::string frame = "document.getElementById('Draw').contentWindow";
    EXPECT_EQ(Eval(draw->WB1, "typeof " + frame + ".GlyphonDrawTools"), "object");
    // Sent to the frame's document, where the tools listen, while the tool row checked below
    // belongs to the outer page.
    Eval(draw->WB1, frame + ".document.dispatchEvent(new KeyboardEvent('keydown',{key:'c',"
                            "bubbles:true}));''");
    EXPECT_EQ(Eval(draw->WB1, frame + ".GlyphonBoard.tool()"), "circle");
    EXPECT_EQ(Eval(draw->WB1, "document.querySelector('#toolRow .active').textContent"), "圆");
    draw->close();
    // The opened sample counts as a drawing, so the question has to be answered before the window
    // goes.
    QMessageBox* box = nullptr;
    ASSERT_TRUE(ProcessUntil([&] { return (box = OpenMessageBox()) != nullptr; }));
    box->button(QMessageBox::No)->click();
    ASSERT_TRUE(ProcessUntil([&] { return Editors->Draw() == nullptr; }, 10000));
}

} // namespace
} // namespace ovx::test
