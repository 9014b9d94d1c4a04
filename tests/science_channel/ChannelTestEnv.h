/*
 * Wires a browser, a fetcher and a command channel together so that a test can run commands from a
 * real page and watch what comes out. Open loads a page from the local server and Command adds a
 * frame with the command address; when a document completes, the browser's callback records its
 * address and hands it to the channel. The channel reaches the outside through host callbacks,
 * which answer from fields the test sets and append to lists it reads. The answers are looked up
 * on each call, so a test can change them between commands.
 */
#pragma once
// A compatibility page on 127.0.0.1 wired to a command channel whose window side (dialogs,
// account, posted messages) the test plays.
#include "containers/ScienceTestSupport.h"
#include "containers/Un_CopyFiles.h"
#include "containers/Un_ScriptEncoder.h"
#include "pageengine/PageTestEnv.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "platform/Trace.h"
#include "science/channel/CommandChannel.h"
#include "science/channel/ProfileFetcher.h"
#include "science/script/Un_CodeHost.h"
#include "science/script/Un_ScriptControl.h"

#include <gtest/gtest.h>
#include <memory>

namespace ovx::test {

class TChannelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // OVX_PROGRAM_DIR has to be set when the tests start: its value goes straight to setenv
        // here and into a std::string in SetUp, and neither accepts null.
        setenv("ORBIVEX_PROGRAM_DIR", std::getenv("OVX_PROGRAM_DIR"), 1);
        Msc = std::make_unique<TScriptControl>();
        CodeHost(*Msc);
    }
    static void TearDownTestSuite() { Msc.reset(); }

    void SetUp() override {
        // Fetcher and browser are given the same profile, so attachments are fetched through the
        // one the page was loaded with.
        Fetcher = std::make_unique<TProfileFetcher>(GProfiles->IE());
        TChannelHost host;
        host.AccountNumber = [this] { return Account; };
        host.PostToMainWindow = [this](int m) { Posted.push_back(m); };
        host.ShowError = [this](const std::string& text, const std::string& caption) {
            Errors.push_back(caption + "|" + text);
        };
        host.PaperSaved = [this](const std::string& fileName) { Saved.push_back(fileName); };
        host.NotSaved = [this](const std::string& file, int error) {
            NotSaved.emplace_back(file, error);
        };
        host.AskSaveFile = [this](const std::string& filter, const std::string& caption) {
            Asked.push_back(filter);
            Captions.push_back(caption);
            return SaveAnswer;
        };
        host.ScriptEngine = [] { return Msc.get(); };
        host.PackEntry = [](const std::string& e) { return DecodeScript(GetCodeFromDat(e)); };
        host.IsMakerPage = [](const std::string& url) {
            return url.find("/maker/") != std::string::npos;
        };
        host.IsTemplatePage = [](const std::string& url) {
            return url.find("/Template/") != std::string::npos;
        };
        host.PendingEditorData = &PendingEditorData;
        host.PendingAnswerFile = &PendingAnswerFile;
        host.AppPath = "/opt/ovx/";
        host.AttachmentDir = Attachments.Path() + "/";
        host.SanitizerFile =
            std::string(std::getenv("OVX_PROGRAM_DIR")) + "/Template/purify.min.js";
        host.Fetcher = Fetcher.get();
        // Runs after the defaults are filled in and before the host is moved into the channel, so
        // a suite's own rules replace them.
        Adjust(host);
        Channel = std::make_unique<TCommandChannel>(std::move(host));
        Browser =
            std::make_unique<TIECompatBrowser>(GProfiles->IE(), DownloadControlFromFilters({}));
        Browser->resize(800, 500);
        Browser->show();
        Browser->OnDocumentComplete = [this](const std::string& url, bool) {
            Commands.push_back(url);
            Channel->DocumentComplete(Browser.get(), url);
        };
    }
    // A suite's own rules for the host (the real trust rules, say).
    virtual void Adjust(TChannelHost&) {}
    void TearDown() override {
        // The browser goes first because its callback uses the channel, and the channel goes
        // before the fetcher, to which its host holds a plain pointer.
        Browser.reset();
        Channel.reset();
        Fetcher.reset();
    }

    // Loads a page and waits for its document.
    void Open(const std::string& path) {
        Browser->Navigate(Server.Url(path));
        ASSERT_TRUE(WaitFor([&] {
            return !Commands.empty() && Commands.back() == Server.Url(path);
        })) << path;
    }
    // Lets a frame of the page load the command address, as the maker's pages do.
    void Command(const std::string& about) {
        // Without this, an earlier run of the same command would satisfy the wait at once.
        // Returning means only that the address was loaded; tests wait separately for the
        // command's effect.
        Commands.clear();
        Eval("var f=document.createElement('iframe');f.style.display='none';f.src="
             "'" +
             about + "';document.body.appendChild(f);'';");
        ASSERT_TRUE(WaitFor([&] {
            for (const auto& c : Commands)
                if (c == about) return true;
            return false;
        })) << about;
    }
    std::string Eval(const std::string& code) {
        // Turns the asynchronous script call into a blocking one. The result arrives as text, so a
        // number 0 compares as "0".
        bool done = false;
        std::string out;
        Browser->ExecScript(code, [&](const std::string& v) {
            out = v;
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }));
        return out;
    }
    bool WaitForScript(const std::string& condition, int ms = 15000) {
        // The double negation makes any condition a boolean, whose text is then "true" or "false".
        return WaitFor([&] { return Eval("!!(" + condition + ")") == "true"; }, ms);
    }

    static std::unique_ptr<TScriptControl> Msc;
    TLocalHttpServer Server;
    TTempDir Attachments, Out;
    std::unique_ptr<TProfileFetcher> Fetcher;
    std::unique_ptr<TCommandChannel> Channel;
    std::unique_ptr<TIECompatBrowser> Browser;
    uint32_t Account = 0;
    std::vector<int> Posted;
    std::vector<std::string> Errors, Asked, Captions, Commands;
    std::vector<std::string> Saved; // papers the channel said it saved
    // An empty answer stands for a cancelled dialog.
    std::string SaveAnswer;
    std::vector<std::pair<std::string, int>> NotSaved; // file, errno
    std::string PendingEditorData;
    std::optional<std::string> PendingAnswerFile;
};

} // namespace ovx::test
