#pragma once
// The main window with the science tools wired in (command channel, paper viewer), in the
// test's program folder with the real resource pack and answer page, and small paper files made
// by the test.
#include "common/QtWait.h"
#include "containers/Un_DocFiles.h"
#include "containers/Un_PaperText.h"
#include "pageengine/PageTestEnv.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "shell/menus/MainMenu.h"
#include "shell/windows/frmMain.h"
#include "shell/wiring/ScienceWiring.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QWebEnginePage>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace ovx::test {

// A second of silent MPEG-1 Layer III audio: 39 mono frames at 128 kbit/s and 44.1 kHz whose
// side information is all zero, which decoders play as silence.
inline std::string SilentMp3() {
    std::string frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0xC4);
    std::string out;
    for (int i = 0; i < 39; ++i)
        out += frame;
    return out;
}

class PaperFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = ProgramDir();
        // First, so that tear-down never removes anything but this folder.
        Papers = QDir::tempPath().toStdString() + "/ovx-papers-" +
                 std::to_string(QCoreApplication::applicationPid()) + "/";
        QDir().mkpath(QString::fromStdString(Papers));
        const std::string real = qEnvironmentVariable("OVX_PROGRAM_DIR").toStdString() + "/";
        Write(Dir + "Config.ini", "[Setting]\nDirCloseForm=1\nFormTop=10\nFormLeft=20\n"
                                  "FormHeight=760\nFormWidth=1000\n");
        Write(Dir + "Config.XML", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>"
                                  "<SkinName Value=\"Default\"/></Config>");
        QFile::remove(QString::fromStdString(Dir + "Tessary.dat"));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(real + "Tessary.dat"),
                                QString::fromStdString(Dir + "Tessary.dat")));
    }
    void TearDown() override {
        Win.reset();
        Menu.reset();
        Science.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!Papers.empty() && qEnvironmentVariableIsEmpty("OVX_KEEP_PAPERS"))
            QDir(QString::fromStdString(Papers)).removeRecursively();
    }

    static void Write(const std::string& path, const std::string& bytes) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), qint64(bytes.size()));
    }
    // A paper as the browser saves it: Body.txt and Rule.txt, then the attachments in group 1.
    std::string MakePaper(const std::string& name, const std::string& text,
                          const std::vector<std::pair<std::string, std::string>>& attachments,
                          bool readOnly = false, const std::string& password = {}) {
        TDoc2Files paper;
        paper.CopyFromStream("Body.txt", "", EncodeTextLines(PaperTextFromPage(text)), 0);
        paper.CopyFromStream("Rule.txt", "", "4321\r\n", 0);
        for (const auto& [entry, bytes] : attachments)
            paper.CopyFromStream(entry, "", bytes, 1);
        paper.WriteToFile(Papers + name, 1, 4321, 1, readOnly, password, "Rule.txt");
        return Papers + name;
    }

    // The main window with the science tools, opening the given command line.
    void Make(const std::vector<std::string>& commandLine) {
        TShellContext ctx;
        ctx.Folders = TAppFolders::For(Dir, Dir);
        ctx.Profiles = GProfiles;
        ctx.UserRegistry = &Hkcu;
        ctx.EndProcess = [] {};
        Science = std::make_unique<TScienceWiring>(*GProfiles, [] { return 0u; });
        Science->Install(ctx.Hooks);
        // The main menu, whose dialogs the test answers (OnExec; messages land in Informed).
        TShellDialogs dialogs = TShellDialogs::Standard();
        dialogs.Inform = [this](QWidget*, const QString&, const QString& text) {
            Informed.push_back(text);
        };
        dialogs.Exec = [this](QDialog* dialog) {
            return OnExec ? OnExec(dialog) : int(QDialog::Rejected);
        };
        Menu = std::make_unique<TMainMenuWiring>(std::move(dialogs));
        Menu->Install(ctx.Hooks);
        Win = std::make_unique<TfrmMain>(std::move(ctx));
        Win->FormShow(commandLine);
    }
    TBrowserPage* Active() const { return Win->MyBrowser1->ActivePage(); }

    // Evaluates code in the active page ("<none>" when nothing came back in time).
    std::string Eval(const std::string& code, int ms = 5000) {
        TBrowserPage* page = Active();
        if (!page || !page->WebPage()) return "<none>";
        auto result = std::make_shared<std::optional<std::string>>();
        page->WebPage()->runJavaScript(QString::fromStdString(code), [result](const QVariant& v) {
            *result = v.toString().toStdString();
        });
        ProcessUntil([&] { return result->has_value(); }, ms);
        return result->value_or("<none>");
    }
    bool WaitTrue(const std::string& condition, int ms = 20000) {
        return ProcessUntil([&] { return Eval("String(!!(" + condition + "))") == "true"; }, ms);
    }

    // Saves a picture of the main window among the build's test artefacts.
    void SaveArtefact(const QString& name) {
        const QString dir =
            qEnvironmentVariable("OVX_BUILD_DIR") + QStringLiteral("/test-artefacts/papers");
        QDir().mkpath(dir);
        Pump(300);
        EXPECT_TRUE(Win->grab().save(dir + QLatin1Char('/') + name));
    }

    std::string Dir, Papers;
    TRegistry Hkcu{THive::HKCU};
    std::unique_ptr<TScienceWiring> Science;
    std::unique_ptr<TMainMenuWiring> Menu;
    std::function<int(QDialog*)> OnExec;
    QStringList Informed;
    std::unique_ptr<TfrmMain> Win;
};

} // namespace ovx::test
