#include "shell/wiring/ScienceWiring.h"

#include "containers/Un_CopyFiles.h"
#include "containers/Un_ScriptEncoder.h"
#include "look/MessageList.h"
#include "look/ui/WindowMessage.h"
#include "pageengine/engine/EngineRuntime.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/IECompatBrowser.h"
#include "platform/TickCount.h"
#include "platform/Trace.h"
#include "science/channel/CommandChannel.h"
#include "science/channel/FetchProgress.h"
#include "science/channel/ProfileFetcher.h"
#include "science/script/Un_CodeHost.h"
#include "science/script/Un_ScriptControl.h"
#include "science/viewer/PaperScheme.h"
#include "shell/core/NavigationRules.h"
#include "shell/windows/frmMain.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>

#include <filesystem>

namespace ovx {
namespace {

// "sep|*.sep" as a file dialog filter.
QString DialogFilter(const std::string& filter) {
    const size_t bar = filter.find('|');
    if (bar == std::string::npos) return QString::fromStdString(filter);
    return QString::fromStdString(filter.substr(0, bar) + " (" + filter.substr(bar + 1) + ")");
}

// The program's own temporary folder, readable by the user alone.
std::string PrivateTempDir(const TfrmMain& window) {
    const std::string dir = window.Folders().TempDir;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    return dir;
}

} // namespace

TScienceWiring::TScienceWiring(TEngineProfiles& profiles, std::function<uint32_t()> accountNumber)
    : FProfiles(profiles), FAccountNumber(std::move(accountNumber)) {}

TScienceWiring::~TScienceWiring() {
    FChannel.reset();
    FFetcher.reset();
}

void TScienceWiring::Install(TShellHooks& hooks) {
    auto load = hooks.LoadHostScriptEngine;
    hooks.LoadHostScriptEngine = [this, load](TfrmMain& window) {
        if (load) load(window);
        LoadEngine(window);
    };
    auto complete = hooks.IEDocumentComplete;
    hooks.IEDocumentComplete = [this, complete](TfrmMain& window, TBrowserPage* page,
                                                const std::string& url, bool topLevel) {
        if (complete) complete(window, page, url, topLevel);
        if (!page || !page->IEBrowser()) return;
        Ensure(window);
        FChannel->DocumentComplete(page->IEBrowser(), url);
    };
    hooks.OpenPaperView = [this](TfrmMain& window, const std::string& fileName) {
        TPaperSchemeHandler* scheme = PaperSchemeFor(
            FProfiles.Chromium(), window.Folders().ProgramDir,
            [](const std::string& entry) { return DecodeScript(GetCodeFromDat(entry)); });
        // A fast-engine tab: the view needs no command channel, and a paper must not speak it.
        window.OpenHost(ktWebKit, scheme->Register(fileName).toString().toStdString());
        return true;
    };
}

void TScienceWiring::LoadEngine(TfrmMain& window) {
    if (FMsc || FEngineFailed) return;
    const uint32_t start = GetTickCount();
    auto msc = std::make_unique<TScriptControl>();
    try {
        // The library loads on the engine's own thread; the window stays responsive.
        CodeHostInBackground(*msc);
    } catch (const std::exception& e) {
        // Formulas then stay as the page wrote them; everything else goes on.
        FEngineFailed = true;
        WriteLog("系统异常：", e.what());
        return;
    }
    FMsc = std::move(msc);
    WriteLog("Startup", "host script engine loading, window held for " +
                            std::to_string(GetTickCount() - start) + " ms");
}

void TScienceWiring::Ensure(TfrmMain& window) {
    if (FChannel) return;
    TfrmMain* w = &window;
    FFetcher = std::make_unique<TProfileFetcher>(FProfiles.IE());
    FProgress = new QProgressDialog(w);
    ShowFetchProgress(*FFetcher, *FProgress,
                      {QString::fromStdString(MsgOr("sHint", "提示")),
                       QString::fromStdString(MsgOr("sFetching", "正在下载试卷文件…")),
                       QString::fromStdString(MsgOr("sCancel", "取消"))});

    TChannelHost host;
    host.AccountNumber = FAccountNumber;
    host.PostToMainWindow = [w](int message) { PostWindowMessage(w, message); };
    host.ShowError = [w](const std::string& text, const std::string& caption) {
        QMessageBox::critical(w, QString::fromStdString(caption), QString::fromStdString(text));
    };
    host.AskSaveFile = [w](const std::string& filter) {
        return QFileDialog::getSaveFileName(w, QString(), QString(), DialogFilter(filter))
            .toStdString();
    };
    host.ScriptEngine = [this, w]() -> TScriptControl* {
        LoadEngine(*w);
        return FMsc.get();
    };
    host.PackEntry = [](const std::string& entry) { return DecodeScript(GetCodeFromDat(entry)); };
    host.IsMakerPage = [w](const std::string& url) {
        return IsLXURL(url, w->Deployment().Domains);
    };
    host.PendingEditorData = &window.PendingEditorData;
    host.PendingAnswerFile = &window.PendingAnswerFile;
    host.AppPath = window.Folders().ProgramDir;
    host.AttachmentDir = PrivateTempDir(window);
    host.SanitizerFile = window.Folders().ProgramDir + "Template/purify.min.js";
    host.Fetcher = FFetcher.get();
    FChannel = std::make_unique<TCommandChannel>(std::move(host));
}

} // namespace ovx
