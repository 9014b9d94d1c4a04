// Paper files opened again: the paper viewer for ".sep"/".spd" and the answer page for ".stp".
// Before the window's header, whose drop operation names this class.
#include <QMimeData>

#include "PaperFixture.h"
#include "common/PrintToPdf.h"
#include "containers/Un_PackedForm.h"
#include "science/viewer/PaperDocument.h"
#include "shell/toolbar/AddressBar.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cstdio>

namespace ovx::test {
namespace {

// Opens paper and answer files in a real browser window and reads the resulting page back through
// script. The tests write their files into the Papers folder, hand them to Make as command line
// arguments, drop them or type them into the address bar, wait for a state in the DOM and then
// compare details with Eval. The wait has to come first, as text, formulas and attachments can
// appear after Make returns. Papers are expected under "ovx-paper:", answers on the Template
// answer page. The picture made here is an attachment of 64 by 32 pixels in one red, and later
// checks rely on both its size and its colour.
std::string Png() {
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Two inline formulas sit in #f and one display formula in #g; the counts below depend on this.
// The heading mixes Chinese and English so that a wrong text encoding shows up as well.
const char kPaperText[] = "<h2 id='q'>第一题 Question 1</h2>\n"
                          "<p id='f'>Solve $x^2-5x+6=0$ for $x\\in\\R$.</p>\n"
                          "<p id='g'>$$\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}$$</p>";

TEST_F(PaperFixture, APaperOpensFromTheCommandLineWithFormulasAudioAndPicture) {
    const std::string paper =
        MakePaper("listening.sep", kPaperText, {{"101.mp3", SilentMp3()}, {"102.png", Png()}});
    Make({paper});
    // Script may run before the page has a body, hence the guard in front of getAttribute. On
    // failure the message gives address, page count and kernel, which tells a wrong page from a
    // wrong engine.
    ASSERT_TRUE(WaitTrue("document.body && document.body.getAttribute('data-shown')"))
        << Eval("location.href + ' ' + (document.body ? document.body.innerHTML : '')") << " pages "
        << Win->MyBrowser1->PageCount() << " kernel " << int(Active()->KernelType());
    // Papers belong on the ktWebKit kernel, whereas the answer page further down is expected on
    // ktIE.
    EXPECT_EQ(Active()->KernelType(), ktWebKit);
    EXPECT_EQ(Eval("location.protocol"), "ovx-paper:");
    EXPECT_EQ(Eval("document.getElementById('q').textContent"), "第一题 Question 1");
    // Formulas drawn by KaTeX, \R from the macros teachers type included.
    ASSERT_TRUE(WaitTrue("document.querySelectorAll('#f .katex').length == 2"));
    // KaTeX can draw a formula it fails to parse as an element of class katex-error, so counting
    // .katex alone would not prove that the formulas were understood.
    EXPECT_EQ(Eval("String(document.querySelectorAll('#f .katex-error, #g .katex-error').length)"),
              "0");
    EXPECT_EQ(Eval("String(!!document.querySelector('#g .katex-display'))"), "true");
    EXPECT_NE(Eval("document.getElementById('facts').textContent").find("4321"), std::string::npos);

    // The picture is shown at its size.
    ASSERT_TRUE(WaitTrue("document.querySelector('#attachmentList img') && "
                         "document.querySelector('#attachmentList img').naturalWidth == 64"));
    // The audio loads (its length known).
    ASSERT_TRUE(WaitTrue("(function(a){return a && isFinite(a.duration) && a.duration > 0.5})"
                         "(document.querySelector('#attachmentList audio'))"))
        << Eval("String(document.querySelector('#attachmentList audio').error && "
                "document.querySelector('#attachmentList audio').error.code)");
    // It plays when the user presses its play button: the position moves on (the test's engine
    // has a fake sound output, see main.cpp).
    const std::string where =
        Eval("var a = document.querySelector('#attachmentList audio'); a.scrollIntoView(); "
             "var r = a.getBoundingClientRect(); Math.round(r.left) + ',' + Math.round(r.top) + "
             "',' + Math.round(r.height)");
    // The script returns one string such as "24,310,54". Rounding matters: %d stops at a decimal
    // point, so "24.5,310,54" would fill only the first number and sscanf would return 1 instead
    // of 3.
    int left = 0, top = 0, height = 0;
    ASSERT_EQ(std::sscanf(where.c_str(), "%d,%d,%d", &left, &top, &height), 3) << where;
    // The click is aimed at a place on the screen, so the page must have been painted and the
    // scrolling must have settled before it is sent.
    ASSERT_TRUE(WaitTrue("performance.getEntriesByType('paint').length > 0"));
    Pump(300);
    // QWebEngineView takes its input through an inner widget, which is its focus proxy. Mouse
    // events sent to the view itself would not reach the page.
    QWidget* input = Active()->View()->focusProxy();
    ASSERT_NE(input, nullptr);
    // The play button is at the left end of the audio bar and about as wide as the bar is high, so
    // half the height is added in both directions. With "24,310,54" the click lands at 51,337.
    const QPointF at(left + height / 2, top + height / 2);
    // A click needs both events. The left button counts as held during the press and as no longer
    // held in the release, which is why the buttons argument differs between the two.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, at, input->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(input, &click);
    }
    // Leaving the paused state only shows that the click arrived; the moving position shows that
    // sound is really played. The 0.3 seconds stay below the 0.5 seconds of length required above,
    // so the position can be reached before the audio ends.
    EXPECT_TRUE(WaitTrue("!document.querySelector('#attachmentList audio').paused"));
    EXPECT_TRUE(
        WaitTrue("document.querySelector('#attachmentList audio').currentTime > 0.3", 10000))
        << Eval("String(document.querySelector('#attachmentList audio').currentTime)");
    SaveArtefact(QStringLiteral("paper-viewer-playing.png"));
    // Each attachment can be saved.
    EXPECT_EQ(Eval("String(document.querySelectorAll('#attachmentList a[download]').length)"), "2");
    SaveArtefact(QStringLiteral("paper-viewer.png"));

    // Printed through the menu's print dialog into a PDF file: a page that shows the paper.
    // The engine prints each page as a picture (the PDF has no text layer), so the page is
    // rendered back and looked at: the paper's picture and its text are on it.
    const QString pdf = QString::fromStdString(Papers + "paper.pdf");
    // The handler for the print dialog must be in place before the menu item is triggered, because
    // triggering is what brings the dialog up.
    OnExec = test::PrintIntoPdf(pdf);
    QAction* item = MenuItem(Win->pop_MainMenu, "miPrint");
    ASSERT_NE(item, nullptr);
    item->trigger();
    // The job's end is recognised by a message arriving in Informed. The PDF is opened only after
    // that, since before it the file could be absent or half written.
    ASSERT_TRUE(ProcessUntil([&] { return !Informed.empty(); }, 30000)) << "the print job ended";
    EXPECT_NE(Informed.back().indexOf(pdf), -1) << Informed.back().toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    // Runs a command line program and returns what it printed. It uses EXPECT because gtest's
    // ASSERT macros need a function without a return value; after a failure the caller therefore
    // goes on with whatever output there was, and its own ASSERT stops the test.
    const auto tool = [&](const char* name, const QStringList& args) {
        QProcess p;
        p.start(QString::fromLatin1(name), args);
        EXPECT_TRUE(p.waitForFinished(30000)) << name;
        EXPECT_EQ(p.exitCode(), 0) << name << " " << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString info = tool("pdfinfo", {pdf});
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    ASSERT_TRUE(pages.hasMatch()) << info.toStdString();
    EXPECT_GE(pages.captured(1).toInt(), 1);
    const QString picture = QString::fromStdString(Papers + "printed");
    // With -singlefile only one page is written, and the name gets no page number, so the result
    // is exactly "printed.png". At 50 dots per inch an A4 page is about 413 by 585 pixels, small
    // enough to visit pixel by pixel.
    tool("pdftoppm", {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"),
                      QStringLiteral("-singlefile"), pdf, picture});
    const QImage page(picture + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    int red = 0, dark = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // The picture's fill of 200, 30, 30 passes all three limits, which leave room for
            // small colour shifts in printing. Each comparison adds 0 or 1.
            red += c.red() > 170 && c.green() < 70 && c.blue() < 70;
            // The red fill has a lightness of (200 + 30) / 2 = 115, so the picture is not counted
            // as text here.
            dark += c.lightness() < 80;
        }
    // At 96 pixels per inch the picture is 2/3 by 1/3 inch, which gives roughly 33 by 17, or about
    // 550 pixels, at 50 dots per inch. Asking for 100 allows for a page that was scaled down and
    // for blurred edges.
    EXPECT_GE(red, 100) << "the paper's picture is on the page";
    EXPECT_GE(dark, 500) << "the paper's text is on the page";
    const QString artefacts =
        qEnvironmentVariable("OVX_BUILD_DIR") + QStringLiteral("/test-artefacts/papers");
    // QFile::copy does not overwrite, so without this removal a picture from an earlier run would
    // stay in place.
    QFile::remove(artefacts + QStringLiteral("/paper-printed.png"));
    QFile::copy(picture + QStringLiteral(".png"), artefacts + QStringLiteral("/paper-printed.png"));
}

// Each hostile part would leave its own trace: the script, the handler, the link and the frame set
// window.ran, the refresh changes the address, and the style hides the body. The harmless
// paragraph has to survive, so emptying the whole text would not pass either.
TEST_F(PaperFixture, AHostilePaperRunsNothing) {
    const std::string paper = MakePaper(
        "hostile.spd",
        "<p id='ok'>Fine <b>bold</b> $a+b$</p>\n"
        "<script>window.ran='script'</script>\n"
        "<img id='i' src='x.png' onerror=\"window.ran='img'\">\n"
        "<a id='l' href=\"javascript:window.ran='link'\">go</a>\n"
        "<meta http-equiv='refresh' content='0;url=data:text/html,gone'>\n"
        "<iframe src='javascript:parent.ran=1'></iframe><style>body{display:none}</style>",
        {});
    Make({paper});
    ASSERT_TRUE(WaitTrue("document.body && document.body.getAttribute('data-shown')"));
    // The checks that nothing ran mean something only once the text is in the page, and the drawn
    // formula proves that it is.
    ASSERT_TRUE(WaitTrue("document.querySelector('#ok .katex')"));
    EXPECT_EQ(Eval("document.querySelector('#ok b').textContent"), "bold");
    Pump(1500); // time for a handler, a refresh or a frame to run
    // The paper has no attachments, so x.png cannot load and a surviving onerror handler would
    // have set the value to "img" by now.
    EXPECT_EQ(Eval("String(window.ran)"), "undefined");
    EXPECT_EQ(Eval("location.protocol + location.pathname"), "ovx-paper:/view.htm");
    EXPECT_EQ(Eval("String(document.querySelectorAll('#paperText script, #paperText meta, "
                   "#paperText iframe, #paperText style').length)"),
              "0");
    // The string "null" means that the link is still there and has merely lost its href. Had the
    // whole element been removed, the script would have failed instead of returning this value.
    EXPECT_EQ(Eval("String(document.getElementById('l').getAttribute('href'))"), "null");
    EXPECT_EQ(Eval("String(document.getElementById('i').getAttribute('onerror'))"), "null");
}

// Small files that unpack to far more than a view can hold: a text of nothing but line
// ends, and an attachment that inflates past what a paper may unpack to. Each is read off the
// window's thread and refused with a plain message.
TEST_F(PaperFixture, PapersThatInflateBeyondAViewAreRefused) {
    // Builds the file directly with TDoc2Files: the text goes in as number 0, an attachment as
    // number 1. An empty attachment string leaves the paper with its text alone.
    const auto bomb = [&](const std::string& name, const std::string& body,
                          const std::string& attachment) {
        TDoc2Files paper;
        paper.CopyFromStream("Body.txt", "", body, 0);
        if (!attachment.empty()) paper.CopyFromStream("a.mp3", "", attachment, 1);
        paper.WriteToFile(Papers + name, 1, 4321, 1, false, "", "");
        return Papers + name;
    };
    // One file goes too far in its text, the other in its attachment, by 1 MiB (1 << 20 bytes)
    // above kMaxViewedPaperBytes. Long runs of a single byte pack down to very little.
    const std::string files[] = {
        bomb("lineends.sep", std::string(50'000'000, '\n'), {}),
        bomb("inflating.spd", "<p>x</p>", std::string(kMaxViewedPaperBytes + (1 << 20), '\0')),
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // This keeps the test honest: at under 200 KiB the files look harmless from outside, so a
        // limit on the file's size on disk would not catch them.
        EXPECT_LT(QFileInfo(QString::fromStdString(file)).size(), 200 * 1024);
        // The window's own timer keeps ticking while the paper is read.
        int ticks = 0;
        // The timer belongs to the thread that runs the window, so its ticks stop as soon as that
        // thread is blocked by reading or unpacking.
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(20);
        QElapsedTimer clock;
        clock.start();
        Make({file});
        ASSERT_TRUE(WaitTrue("!document.getElementById('message').hidden"));
        // One tick is due every 20 ms and a quarter of them is enough, which tolerates a busy
        // machine. After 2000 ms, 100 ticks were possible and more than 25 are required.
        EXPECT_GT(ticks, clock.elapsed() / 20 / 4) << "the window stopped while reading";
        const std::string text = Eval("document.getElementById('message').textContent");
        EXPECT_NE(text.find("此试卷太大或已损坏"), std::string::npos) << text;
        EXPECT_EQ(Eval("document.getElementById('paperText').innerHTML"), "");
        Win.reset();
        // Objects released with deleteLater are destroyed right here. Otherwise parts of the
        // closed window could live on into the next round, where Make builds a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Pictures the text names by an attachment's own name come from the paper, also when it is
// read-only; other names stay unresolved.
TEST_F(PaperFixture, PicturesTheTextNamesShowFromThePapersAttachments) {
    const std::string paper =
        MakePaper("figures.sep",
                  "<p>Sketch the parabola:</p><img id='own' src='parabola.png'>"
                  "<img id='cased' src='Parabola.PNG'><img id='none' src='missing.png'>",
                  {{"parabola.png", Png()}}, true);
    Make({paper});
    ASSERT_TRUE(WaitTrue("document.body && document.body.getAttribute('data-shown')"));
    // An image counts as complete when loading has failed too, so the same wait serves the missing
    // picture. Whether anything was loaded is then told by naturalWidth, which is 0 after a
    // failure.
    const auto loaded = [](const char* id) {
        return "(function(i){return i && i.complete})(document.getElementById('" + std::string(id) +
               "'))";
    };
    for (const char* id : {"own", "cased", "none"})
        ASSERT_TRUE(WaitTrue(loaded(id))) << id;
    EXPECT_EQ(Eval("String(document.getElementById('own').naturalWidth)"), "64");
    // The text says Parabola.PNG and the attachment is called parabola.png, so names have to match
    // regardless of letter case.
    EXPECT_EQ(Eval("String(document.getElementById('cased').naturalWidth)"), "64");
    EXPECT_EQ(Eval("String(document.getElementById('none').naturalWidth)"), "0");
    // The paper is read-only: its picture shows within the text, yet no download link is offered.
    EXPECT_EQ(Eval("String(document.querySelectorAll('#attachmentList a[download]').length)"), "0");
    SaveArtefact(QStringLiteral("paper-viewer-figure.png"));
}

TEST_F(PaperFixture, ADamagedOrMissingPaperShowsTheError) {
    std::string bytes;
    {
        QFile f(QString::fromStdString(MakePaper("whole.sep", "<p>x</p>", {{"1.png", Png()}})));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll().toStdString();
    }
    // Half of a valid file still begins like a paper and breaks off inside, which is a different
    // case from the file that does not exist.
    Write(Papers + "truncated.sep", bytes.substr(0, bytes.size() / 2));
    for (const char* name : {"truncated.sep", "missing.spd"}) {
        Make({Papers + name});
        ASSERT_TRUE(WaitTrue("!document.getElementById('message').hidden")) << name;
        const std::string text = Eval("document.getElementById('message').textContent");
        EXPECT_NE(text.find("无法打开试卷文件"), std::string::npos) << text;
        // Only the file's name is expected here, without its folder, even though nothing could be
        // read from the file.
        EXPECT_EQ(Eval("document.getElementById('facts').textContent"), name);
        EXPECT_EQ(Eval("document.getElementById('paperText').innerHTML"), "");
        Win.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PaperFixture, APasswordAndReadOnlyAreHonouredAsCourtesies) {
    const std::string paper =
        MakePaper("locked.sep", "<p id='t'>Secret question</p>", {{"1.png", Png()}}, true, "abc");
    Make({paper});
    ASSERT_TRUE(WaitTrue("!document.getElementById('unlock').hidden"));
    EXPECT_EQ(Eval("document.getElementById('paperText').textContent"), "");
    // Attachments stay closed too until the password is given, by either address.
    EXPECT_EQ(Eval("String(document.querySelectorAll('#attachmentList li').length)"), "0");
    // The attachment list is still empty, so the test adds images of its own that ask for the
    // picture directly. This shows that the content itself is withheld and not just left out of
    // the list. The closing '' gives the script a plain string as its result.
    Eval("['1.png', 'att/1.png'].forEach(function(src){var i=document.createElement('img');"
         "i.className='probe';i.src=src;document.body.appendChild(i);});''");
    ASSERT_TRUE(WaitTrue("Array.from(document.querySelectorAll('img.probe'))"
                         ".every(function(i){return i.complete})"));
    EXPECT_EQ(Eval("Array.from(document.querySelectorAll('img.probe'))"
                   ".map(function(i){return i.naturalWidth}).join(',')"),
              "0,0");
    Eval("document.getElementById('password').value='wrong';"
         "document.getElementById('unlockButton').click();''");
    ASSERT_TRUE(WaitTrue("!document.getElementById('message').hidden"));
    EXPECT_EQ(Eval("document.getElementById('paperText').textContent"), "");
    // The right password goes into the same form after the wrong one, so a failed attempt must not
    // block later ones.
    Eval("document.getElementById('password').value='abc';"
         "document.getElementById('unlockButton').click();''");
    ASSERT_TRUE(WaitTrue("document.getElementById('t')"));
    // Read-only: shown, but attachments are not handed out and the text is not selectable.
    ASSERT_TRUE(WaitTrue("document.querySelector('#attachmentList img')"));
    EXPECT_EQ(Eval("String(document.querySelectorAll('#attachmentList a[download]').length)"), "0");
    EXPECT_EQ(Eval("getComputedStyle(document.getElementById('paperText')).userSelect"), "none");
}

TEST_F(PaperFixture, ADroppedPaperOpensInTheViewer) {
    const std::string paper = MakePaper("dropped.sep", "<p id='d'>Dropped paper</p>", {});
    Make({});
    // Carries a local file address, as a file manager's drag does. Passing it straight to
    // OpenDropped avoids having to simulate a drag.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(paper))});
    Win->OpenDropped(&data);
    ASSERT_TRUE(WaitTrue("document.getElementById('d')"));
    EXPECT_EQ(Eval("location.protocol"), "ovx-paper:");
    // The paper is expected in a page of its own, next to the one the window already had.
    EXPECT_EQ(Win->MyBrowser1->PageCount(), 2);
}

TEST_F(PaperFixture, AnAnswerFileShowsFromTheCommandLineAndFromTheAddressBar) {
    const std::string answer = Papers + "answer.stp";
    // The answer begins with the UTF-8 byte order mark and has CR LF line ends; neither may
    // disturb the text or its formulas.
    Write(answer,
          PackContent("\xEF\xBB\xBF<h3 id='a'>答案</h3>\r\n<p id='b'>$x_1=2$, $x_2=3$</p>"));
    Make({answer});
    EXPECT_EQ(Active()->KernelType(), ktIE);
    ASSERT_TRUE(WaitTrue("document.querySelectorAll('#b .katex').length == 2"))
        << Eval("document.body.innerText");
    EXPECT_EQ(Eval("document.getElementById('a').textContent"), "答案");
    EXPECT_NE(Eval("location.href").find("/Template/answer.htm"), std::string::npos);
    // The address bar names the answer file, not the page that shows it.
    EXPECT_EQ(Win->cbURL->Text(), answer);
    SaveArtefact(QStringLiteral("answer-page.png"));

    // Typed into the address bar: the same page and answer.
    const std::string second = Papers + "second.stp";
    Write(second, PackContent("<p id='c'>Second answer $\\sqrt{2}$</p>"));
    Win->cbURL->SetText(second);
    Win->cbURLEnter();
    // The id c occurs only in the second answer, so the page still showing the first one cannot
    // satisfy this wait.
    ASSERT_TRUE(WaitTrue("document.querySelector('#c .katex')")) << Eval("document.body.innerText");
    // The file waits in PendingAnswerFile until the page takes it; a value left over here would
    // mean that it was not used up.
    EXPECT_FALSE(Win->PendingAnswerFile.has_value());
    EXPECT_EQ(Win->cbURL->Text(), second);
}

// The answer page opens even when the file is missing, and it has to name the file in its error.
TEST_F(PaperFixture, AMissingAnswerFileSaysSoInTheAnswerPage) {
    Make({Papers + "nowhere.stp"});
    ASSERT_TRUE(WaitTrue("document.getElementById('ovxAnswerError')"));
    EXPECT_NE(Eval("document.body.textContent").find("nowhere.stp"), std::string::npos);
}

} // namespace
} // namespace ovx::test
