// The "res:" scheme serves the editor library's entries to pages and refuses everything else.
#include "common/QtWait.h"
#include "pageengine/LocalHttpServer.h"
#include "pageengine/PageTestEnv.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/engine/EngineRuntime.h"
#include "platform/Paths.h"

#include <QFile>
#include <QProcess>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

namespace ovx::test {
namespace {

// Loads "res:" addresses in the shared engine profiles and checks which of them give a page. Load
// turns one navigation into a TLoad, where Finished apart from Ok tells a refusal from a load that
// never ended. The other tests look at the library from two more sides: its list of entries as
// printed by ovxpack, and its formula editor inside a frame of an ordinary web page. All of it
// relies on GProfiles and on the program folder being set up before the tests run.
struct TLoad {
    bool Finished = false;
    bool Ok = false;
    QString Title;
};

// Uses a fresh page for each address and processes events until loadFinished arrives or 10 seconds
// are over. After a timeout Finished stays false, and the title is whatever the page has by then.
TLoad Load(QWebEngineProfile* profile, const QString& url) {
    QWebEnginePage page(profile);
    TLoad load;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) {
        load.Finished = true;
        load.Ok = ok;
    });
    page.load(QUrl(url));
    ProcessUntil([&] { return load.Finished; }, 10000);
    load.Title = page.title();
    return load;
}

TEST(ResScheme, ServesLibraryPagesOnBothEnginesAndRefusesOtherFiles) {
    const QString dir = QString::fromStdString(ProgramDir());
    // The file really exists beside the library, so when it is refused, that is not merely because
    // nothing was found.
    QFile secret(dir + QStringLiteral("secret.html"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("<html><head><title>secret</title></head></html>");
    secret.close();

    for (QWebEngineProfile* profile : {GProfiles->IE(), GProfiles->Chromium()}) {
        // The address is the library's full path followed by the entry's name, as if the library
        // were a folder.
        const TLoad page = Load(profile, QStringLiteral("res://") + dir +
                                             QStringLiteral("Glyphon.dll/MathType/index.HTM"));
        EXPECT_TRUE(page.Ok);
        EXPECT_EQ(page.Title, QStringLiteral("公式编辑器"));
        EXPECT_TRUE(Load(profile, QStringLiteral("res://") + dir +
                                      QStringLiteral("GLYPHON.DLL/draw/INDEX.HTM"))
                        .Ok)
            << "entry names in any letter case";

        // Covers a file next to the library, a way out of it with plain dots and with encoded ones
        // (%2E is a dot), another data file, and an entry the library does not have.
        for (const QString& refused :
             {QStringLiteral("secret.html"), QStringLiteral("Glyphon.dll/../secret.html"),
              QStringLiteral("Glyphon.dll/%2E%2E/secret.html"), QStringLiteral("Tessary.dat"),
              QStringLiteral("Glyphon.dll/missing.htm")}) {
            const TLoad load = Load(profile, QStringLiteral("res://") + dir + refused);
            EXPECT_TRUE(load.Finished) << refused.toStdString();
            EXPECT_FALSE(load.Ok) << refused.toStdString();
            EXPECT_NE(load.Title, QStringLiteral("secret")) << refused.toStdString();
        }
        EXPECT_FALSE(Load(profile, QStringLiteral("res:///etc/hostname")).Ok);
    }
}

TEST(ResScheme, TheBuiltLibraryListsThePages) {
    QProcess ovxpack;
    ovxpack.start(qEnvironmentVariable("OVX_TOOLS_DIR") + QStringLiteral("/ovxpack"),
                  {QStringLiteral("list"),
                   qEnvironmentVariable("OVX_PROGRAM_DIR") + QStringLiteral("/Glyphon.dll")});
    ASSERT_TRUE(ovxpack.waitForFinished(10000));
    ASSERT_EQ(ovxpack.exitCode(), 0);
    const QString listing = QString::fromUtf8(ovxpack.readAllStandardOutput());
    // The tab marks the end of the name in the listing, so "draw/index.htm" is not satisfied by an
    // entry called "draw/index.html".
    for (const char* entry :
         {"MathType/index.HTM", "draw/index.htm", "draw/canvas.htm", "Editor.htm",
          "lib/mathlive/mathlive.min.js", "lib/mathlive/fonts/KaTeX_Main-Regular.woff2",
          "lib/jsxgraph/jsxgraphcore.js"})
        EXPECT_TRUE(listing.contains(QString::fromUtf8(entry) + QLatin1Char('\t'))) << entry;
}

TEST(ResScheme, AWebPageEmbedsTheInlineFormulaEditor) {
    const std::string editor = "res://" + ProgramDir() + "Glyphon.dll/Editor.htm";
    TLocalHttpServer server;
    // The page records each message as type:latex and answers glyphon-ready with a formula to set.
    server.Add("/page.html",
               QByteArray::fromStdString(
                   "<html><body><script>var seen=[];window.addEventListener('message',"
                   "function(e){seen.push(e.data.type+':'+e.data.latex);"
                   "if(e.data.type==='glyphon-ready')e.source.postMessage("
                   "{type:'glyphon-set',latex:'\\\\sqrt{2}'},'*');});</script>"
                   "<iframe id='ed' src='" +
                   editor + "'></iframe></body></html>"));
    GProfiles->SetMakerOrigins([](const QUrl& o) { return o.host() == "127.0.0.1"; });
    TIECompatBrowser page(GProfiles->IE(), 0);
    page.Navigate(server.Url("/page.html"));
    std::string seen;
    const bool ready = ProcessUntil(
        [&] {
            // The answer is shared with the callback because the inner wait gives up after 2
            // seconds; a script result that comes later still finds a valid place to write to.
            auto answer = std::make_shared<std::optional<std::string>>();
            page.ExecScript("seen.join('|')", [answer](const std::string& v) { *answer = v; });
            ProcessUntil([&] { return answer->has_value(); }, 2000);
            seen = answer->value_or("");
            return seen.find("glyphon-ready:") != std::string::npos;
        },
        15000);
    EXPECT_TRUE(ready) << seen;
    GProfiles->SetMakerOrigins({});
}

} // namespace
} // namespace ovx::test
