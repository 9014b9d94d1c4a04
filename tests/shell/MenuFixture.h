/*
 * Builds a TfrmMain inside the test process over a temporary folder, with the account, look, main
 * menu and favorites wirings installed into the context's hooks before the window is constructed.
 * SetUp writes the settings files; a test then adds pages, files and queued answers, calls Make,
 * and drives the window through Trigger, Open and Eval. The dialog callbacks capture the fixture:
 * what a dialog would have said lands in its vectors, and what it returns comes from its queues.
 * Item, Trigger, Active, Pages and Open go through Win, so they need Make first.
 */
#pragma once
// A main window with the real menu and favorites wiring, pages served on 127.0.0.1, and the
// dialogs answered by the test: each question is recorded and answered from a queue.
#include "pageengine/PageTestEnv.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "platform/Registry.h"
#include "shell/menus/FavoritesMenu.h"
#include "shell/menus/MainMenu.h"
#include "shell/toolbar/PictureButton.h"
#include "shell/windows/frmMain.h"
#include "shell/wiring/AccountWiring.h"
#include "shell/wiring/LookWiring.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <deque>
#include <gtest/gtest.h>
#include <memory>

namespace ovx {
class THistory;
}

namespace ovx::test {

class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Ends in a slash because file names are appended to it directly, here and in WriteFile.
        Dir = QDir(TempDir.path()).absolutePath().toStdString() + "/";
        WriteFile("Config.ini", "[Setting]\nDirCloseForm=0\nFormHeight=700\nFormWidth=1000\n");
        WriteFile("Config.XML", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>"
                                "<SkinName Value=\"Default\"/></Config>");
        QDir().mkpath(QString::fromStdString(Dir + "Favorites"));
        Favorites.Folder = Dir + "Favorites/";
    }
    void TearDown() override {
        // The window goes first, while the wirings it was built with still exist. Objects handed
        // to deleteLater on the way are then deleted at once, before the fixture's members go.
        Win.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The name may hold subfolders; they are created. The text is written as a C string, so it
    // ends at its first NUL byte. A failed ASSERT leaves only this function, and the calling test
    // goes on.
    void WriteFile(const std::string& name, const std::string& text) {
        QDir().mkpath(QFileInfo(QString::fromStdString(Dir + name)).absolutePath());
        QFile f(QString::fromStdString(Dir + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.c_str());
    }

    // Called twice, for Favorites and for the main menu, so both draw on the same queues and
    // record into the same vectors. The callbacks hold this and must not be called after the
    // fixture is gone.
    TShellDialogs Answering() {
        TShellDialogs d;
        d.Inform = [this](QWidget*, const QString& caption, const QString& text) {
            Informed.push_back(caption + QStringLiteral("|") + text);
        };
        // Answers are used up in order, and an empty queue means no. With Answers = {true}, the
        // first question gets yes and the second gets no.
        d.Ask = [this](QWidget*, const QString&, const QString& text, bool) {
            Asked.push_back(text);
            const bool yes = Answers.empty() ? false : Answers.front();
            if (!Answers.empty()) Answers.pop_front();
            return yes;
        };
        // The filter and suggested name are recorded even when nothing is queued; the caller then
        // gets nullopt, as if no file had been chosen.
        d.ChooseFile = [this](QWidget*, const QString& filter, bool,
                              const QString& suggested) -> std::optional<TFileChoice> {
            Filters.push_back(filter);
            Suggested.push_back(suggested);
            if (Chosen.empty()) return std::nullopt;
            TFileChoice c = Chosen.front();
            Chosen.pop_front();
            return c;
        };
        // Counts the dialog instead of running it. OnExec, if set, can inspect the live dialog and
        // decide the result; otherwise it is Rejected.
        d.Exec = [this](QDialog* dialog) {
            ++Shown;
            return OnExec ? OnExec(dialog) : int(QDialog::Rejected);
        };
        d.ShellOpen = [this](const std::string& path) {
            Opened.push_back(path);
            return true;
        };
        // The path is recorded in either case; with NoProgram set, the fallback also runs before
        // this returns.
        d.ShellOpenOr = [this](const std::string& path, std::function<void()> noProgram) {
            Opened.push_back(path);
            if (NoProgram) noProgram();
        };
        return d;
    }

    // The window as the program builds it: account and look items first, the menu last.
    void Make(const std::vector<std::string>& args = {"about:blank"}) {
        // Each Install fills ctx.Hooks, so all of them must come before ctx is moved into the
        // window; hooks added to ctx later would not reach it.
        TShellContext ctx;
        ctx.Folders = TAppFolders::For(Dir, Dir);
        ctx.Profiles = GProfiles;
        ctx.UserRegistry = &Hkcu;
        // Does nothing, so a call to this hook does not end the test process.
        ctx.EndProcess = [] {};
        ctx.History = History;
        Account = std::make_unique<TAccountWiring>(*GProfiles);
        Account->Install(ctx.Hooks);
        Look = std::make_unique<TLookWiring>();
        Look->Install(ctx.Hooks);
        Menu = std::make_unique<TMainMenuWiring>(Answering());
        Menu->Install(ctx.Hooks);
        Favorites.Install(ctx.Hooks);
        Win = std::make_unique<TfrmMain>(std::move(ctx));
        Win->FormShow(args);
    }

    QAction* Item(const char* name) const { return MenuItem(Win->pop_MainMenu, name); }
    // A missing item fails the test and returns from here only; the caller's next lines still run.
    void Trigger(const char* name) {
        QAction* item = Item(name);
        ASSERT_NE(item, nullptr) << name;
        item->trigger();
    }
    TBrowserPage* Active() const { return Win->MyBrowser1->ActivePage(); }
    int Pages() const { return Win->MyBrowser1->PageCount(); }
    // Opens an address in a new tab and waits for it to finish loading.
    TBrowserPage* Open(TKernelType kernel, const std::string& url) {
        Win->OpenHost(kernel, url);
        // Taken right after OpenHost, so this relies on the new tab already being the active one.
        TBrowserPage* page = Active();
        // Besides being idle, the page must report exactly the requested address, so an idle page
        // at another address does not count as loaded. An address that redirects would therefore
        // run into the time limit. The page is returned even then, with the failure recorded.
        EXPECT_TRUE(WaitFor([&] {
            return page->KernelType() == ktWebKit
                       ? !page->isLoading() && page->URL() == url
                       : !page->IEBrowser()->Busy() && page->IEBrowser()->LocationURL() == url;
        })) << url;
        return page;
    }
    // Runs a script in a page and waits for its text answer.
    std::string Eval(TBrowserPage* page, const std::string& code) {
        std::string answer;
        // Both engines answer through a callback. A separate flag marks the arrival, because an
        // empty string is a valid answer.
        bool done = false;
        if (page->IEBrowser()) {
            page->IEBrowser()->ExecScript(code, [&](const std::string& a) {
                answer = a;
                done = true;
            });
        } else {
            page->View()->page()->runJavaScript(QString::fromStdString(code),
                                                [&](const QVariant& v) {
                                                    // A result without a text form, such as undefined,
                                                    // becomes an empty string.
                                                    answer = v.toString().toStdString();
                                                    done = true;
                                                });
        }
        EXPECT_TRUE(WaitFor([&] { return done; }, 5000)) << code;
        return answer;
    }

    TLocalHttpServer Server;
    QTemporaryDir TempDir;
    std::string Dir;
    TRegistry Hkcu{THive::HKCU};
    std::unique_ptr<TAccountWiring> Account;
    std::unique_ptr<TLookWiring> Look;
    std::unique_ptr<TMainMenuWiring> Menu;
    // Initialized before the queues and vectors below exist. That works because Answering only
    // captures this and touches none of them until a dialog is asked for.
    TFavoritesWiring Favorites{Answering()};
    std::unique_ptr<TfrmMain> Win;
    THistory* History = nullptr; // set before Make to keep visited pages

    std::vector<QString> Informed, Asked, Filters, Suggested;
    std::deque<bool> Answers;
    std::deque<TFileChoice> Chosen;
    std::vector<std::string> Opened;
    bool NoProgram = false; // no desktop program takes what is opened
    std::function<int(QDialog*)> OnExec;
    int Shown = 0;
};

} // namespace ovx::test
