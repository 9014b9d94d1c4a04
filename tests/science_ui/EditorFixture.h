#pragma once
// The main window with the editors wired in, an opening page served on 127.0.0.1 that records
// what the editors insert, and the resource pack the editors read in the test's program folder.
#include "common/QtWait.h"
#include "containers/Un_CopyFiles.h"
#include "pageengine/PageTestEnv.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "science/ui/frmDraw.h"
#include "shell/windows/frmMain.h"
#include "shell/wiring/EditorWiring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace ovx::test {

inline const char kOpenerPage[] =
    "<html><head><title>Opener</title><script>var got={math:[],draw:[]};"
    "function RUDeduduv_insertMath(s){got.math.push(s);}"
    "function RUDeduduv_insertDraw(s){got.draw.push(s);}</script></head>"
    "<body>opener</body></html>";

class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = ProgramDir();
        WriteFile("Config.ini", "[Setting]\nDirCloseForm=1\nFormTop=10\nFormLeft=20\n"
                                "FormHeight=700\nFormWidth=1000\n");
        WriteFile("Config.XML", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>"
                                "<SkinName Value=\"Default\"/></Config>");
        Server.Add("/opener.html", kOpenerPage);
        Server.Add("/other.html", kOpenerPage);
        WritePack({});
    }
    void TearDown() override {
        Editors.reset();
        Win.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void WriteFile(const std::string& name, const std::string& text) {
        QFile f(QString::fromStdString(Dir + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.c_str());
    }
    // "Tessary.dat" with the given entries.
    void WritePack(const std::map<std::string, std::string>& entries) {
        TCopy2Files pack;
        for (const auto& [name, text] : entries)
            pack.CopyFromStream(name, name, text, 0);
        pack.WriteToFile(Dir + "Tessary.dat");
    }

    // The main window showing the opening page, with the editors wired in.
    void Make() {
        TShellContext ctx;
        ctx.Folders = TAppFolders::For(Dir, Dir); // the look file next to the program's
        ctx.Profiles = GProfiles;
        ctx.UserRegistry = &Hkcu;
        ctx.EndProcess = [] {};
        Win = std::make_unique<TfrmMain>(std::move(ctx));
        Editors = std::make_unique<TEditorWiring>(*Win, *GProfiles, [this] { return Language; });
        Win->FormShow({Server.Url("/opener.html")});
        ASSERT_TRUE(ProcessUntil([&] { return Eval(Opener(), "typeof got") == "object"; }, 15000));
    }
    TIECompatBrowser* Opener() const {
        TBrowserPage* page = Win->MyBrowser1->ActivePage();
        return page ? page->IEBrowser() : nullptr;
    }

    // Evaluates code in a page and waits for its value ("<none>" when nothing came back).
    static std::string Eval(TIECompatBrowser* browser, const std::string& code, int ms = 5000) {
        if (!browser) return "<none>";
        auto result = std::make_shared<std::optional<std::string>>();
        browser->ExecScript(code, [result](const std::string& v) { *result = v; });
        ProcessUntil([&] { return result->has_value(); }, ms);
        return result->value_or("<none>");
    }
    // Waits until code evaluates to expected; returns the last value otherwise.
    static std::string WaitEval(TIECompatBrowser* browser, const std::string& code,
                                const std::string& expected, int ms = 15000) {
        std::string last;
        ProcessUntil([&] { return (last = Eval(browser, code)) == expected; }, ms);
        return last;
    }

    // Draws a parabola in the open graph editor and closes it answering "save": the editor's
    // result goes wherever the editor was opened for. False when a step did not come.
    bool DrawAParabolaAndSave() {
        if (!ProcessUntil([&] { return Editors->Draw() != nullptr; })) return false;
        TfrmDraw* draw = Editors->Draw();
        if (WaitEval(draw->WB1, "document.documentElement.lang", "zh-CN") != "zh-CN") return false;
        Pump(500);
        Eval(draw->WB1, R"(AddData("1.0", JSON.stringify({format:"glyphon-draw",version:1,
            view:{xmin:-6,xmax:6,ymin:-4,ymax:4},axes:true,grid:true,objects:[
            {type:"function",id:"f1",expr:"x^2/4-3",color:"#d62728",width:3}]})))");
        draw->close();
        QMessageBox* box = nullptr;
        if (!ProcessUntil([&] { return (box = OpenMessageBox()) != nullptr; })) return false;
        box->button(QMessageBox::Yes)->click();
        return true;
    }

    static QMessageBox* OpenMessageBox() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
        return nullptr;
    }

    // Saves a picture of a window among the build's test artefacts.
    static void SaveArtefact(QWidget* window, const QString& name) {
        const QString dir =
            qEnvironmentVariable("OVX_BUILD_DIR") + QStringLiteral("/test-artefacts");
        QDir().mkpath(dir);
        window->grab().save(dir + QLatin1Char('/') + name);
    }

    TLocalHttpServer Server;
    std::string Dir;
    std::string Language = "中文";
    TRegistry Hkcu{THive::HKCU};
    std::unique_ptr<TfrmMain> Win;
    std::unique_ptr<TEditorWiring> Editors;
};

} // namespace ovx::test
