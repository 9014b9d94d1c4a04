/*
 * Gives each main window test a fresh program folder, a local web server with three small pages,
 * and a way to start the window on them. SetUp fills the folder before a window exists, because
 * the tests expect geometry and engine choices to be read from there at start. A test may change
 * Config.ini, then calls Make, acts through the window's own controls and handlers, and reads the
 * file back through Ini. The end of the program is only counted, so one test can run several
 * starts in a row over the same folder.
 */
#pragma once
// The main window driven for real: pages served on 127.0.0.1, both engines, "Config.ini" in a
// temporary program folder and "Config.XML" in a user folder inside it.
#include "look/MessageList.h"
#include "look/ui/LanguageFollower.h"
#include "pageengine/PageTestEnv.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "shell/toolbar/AddressBar.h"
#include "shell/toolbar/ChromeTabs.h"
#include "shell/windows/frmMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace ovx::test {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Windows keep their design texts unless a test chooses a language.
        SetCurrentLanguage({}, {});
        Messages().Assign({});
        Server.Add("/a.html", "<html><head><title>Page A</title></head>"
                              "<body style='background:#fff'><h1>Page A</h1></body></html>");
        Server.Add("/b.html", "<html><head><title>Page B</title></head><body>B</body></html>");
        Server.Add("/red.html", "<html><head><title>Red</title></head><body style='margin:0'>"
                                "<div style='background:#c00;width:100%;height:2000px'></div>"
                                "</body></html>");
        // Ends in a slash because file names are appended to it directly, here and in the tests.
        Dir = QDir(TempDir.path()).absolutePath().toStdString() + "/";
        QDir().mkpath(QString::fromStdString(Dir + "user")); // the user's config folder
        // The port is part of the host, and the tests use this whole string as the key in the
        // [URL] section.
        Host = "127.0.0.1:" + std::to_string(Server.Port());
        WriteFile("Config.ini", "[Setting]\nDirCloseForm=1\nFormTop=10\nFormLeft=20\n"
                                "FormHeight=700\nFormWidth=1000\n");
        WriteFile("Config.XML", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>"
                                "<SkinName Value=\"Default\"/></Config>");
    }
    // The window goes first, while the server, registry and folder it was given still exist.
    // Objects queued with deleteLater need the explicit flush, as no event loop runs here to
    // delete them.
    void TearDown() override {
        Win.reset();
        SetCurrentLanguage({}, {});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Replaces the whole file. A failed open ends only this helper and records the failure; the
    // calling test goes on.
    void WriteFile(const std::string& name, const std::string& text) {
        QFile f(QString::fromStdString(Dir + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.c_str());
    }
    TProfileFile Ini() const { return TProfileFile(Dir + "Config.ini"); }

    // hooks: the wiring of the parts under test (the program installs all of them).
    void Make(const std::vector<std::string>& args, TShellHooks hooks = {}) {
        // The new window is built before the assignment drops an old one, so call Win.reset()
        // first when starting again in the same test.
        TShellContext ctx;
        ctx.Hooks = std::move(hooks);
        ctx.Folders = TAppFolders::For(Dir, Dir + "user/");
        ctx.Profiles = test::GProfiles;
        ctx.UserRegistry = &Hkcu;
        // Counts instead of ending the process, which would take the test runner with it.
        ctx.EndProcess = [this] { ++Ended; };
        Win = std::make_unique<TfrmMain>(std::move(ctx));
        Win->FormShow(args);
    }

    TBrowserPage* Active() const { return Win->MyBrowser1->ActivePage(); }
    int Tabs() const { return Win->ChromeTabs1->Count(); }
    int ActiveTag() const { return Win->ChromeTabs1->TagAt(Win->ChromeTabs1->ActiveIndex()); }
    // The two engines report their address through different calls. Without an active page the
    // answer is false, so it can be polled.
    bool ActiveShows(const std::string& url) const {
        TBrowserPage* p = Active();
        if (!p) return false;
        return p->KernelType() == ktWebKit ? p->URL() == url : p->IEBrowser()->LocationURL() == url;
    }
    void Enter(const std::string& text) {
        Win->cbURL->SetText(text);
        Win->cbURLEnter();
    }

    test::TLocalHttpServer Server;
    QTemporaryDir TempDir;
    std::string Dir, Host;
    TRegistry Hkcu{THive::HKCU};
    std::unique_ptr<TfrmMain> Win;
    int Ended = 0;
};

} // namespace ovx::test
