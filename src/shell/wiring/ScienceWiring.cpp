/*
 * Plugs the science tools into the window hooks and answers what the command channel asks of the
 * program. Install sets hooks; the first completed document of a compatibility page makes Ensure
 * build the fetcher, its progress window and the channel, and later documents go straight to that
 * channel. The script engine has two ways in, the start-up hook and the channel's own request, and
 * both end in LoadEngine, which does the work once. The callbacks given to the channel hold the
 * window's address, so the window must outlive the channel.
 */
#include "shell/wiring/ScienceWiring.h"

#include "containers/Un_CopyFiles.h"
#include "containers/Un_ScriptEncoder.h"
#include "look/MessageList.h"
#include "look/ui/WindowMessage.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/engine/EngineRuntime.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "platform/TickCount.h"
#include "platform/Trace.h"
#include "science/channel/CommandChannel.h"
#include "science/channel/FetchProgress.h"
#include "science/channel/ProfileFetcher.h"
#include "science/script/Un_CodeHost.h"
#include "science/script/Un_ScriptControl.h"
#include "science/ui/EditorResult.h"
#include "science/ui/frmDraw.h"
#include "science/ui/frmMath.h"
#include "science/viewer/PaperScheme.h"
#include "shell/core/DamagedFiles.h"
#include "shell/core/DialogFolders.h"
#include "shell/core/NavigationRules.h"
#include "shell/windows/NoticeBar.h"
#include "shell/windows/frmMain.h"
#include "shell/wiring/DownloadNotice.h"
#include "shell/wiring/DownloadWiring.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QUrl>

#include <filesystem>

namespace ovx {
namespace {

// "sep|*.sep" as a file dialog filter.
QString DialogFilter(const std::string& filter) {
    // With "sep|*.sep" the bar is at 3 and the result is "sep (*.sep)", the form Qt's dialogs
    // expect. A text without a bar passes through unchanged.
    const size_t bar = filter.find('|');
    if (bar == std::string::npos) return QString::fromStdString(filter);
    return QString::fromStdString(filter.substr(0, bar) + " (" + filter.substr(bar + 1) + ")");
}

// The one message that PostToMainWindow delivers at once instead of posting.
constexpr int kOpenLogin = 1024 + 7;

// A page keeps raising windows: the user may stop them (the page's host is named).
bool AskStopPageWindows(QWidget* parent, const std::string& url) {
    QString text = QString::fromStdString(
        MsgOr("sStopPageWindows", "此网页正在反复打开窗口：%s\n要阻止此网页再打开窗口吗？"));
    // A looked-up text may hold a backslash and an n as two characters. They become a line break
    // before the address goes in, so the address itself is never altered by this step.
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    const QUrl address(QString::fromStdString(url));
    // An address without a host, such as about:blank or a local file, is shown whole, so the
    // question still names something.
    text.replace(QStringLiteral("%s"),
                 address.host().isEmpty() ? address.toString() : address.host());
    QMessageBox box(QMessageBox::Question, QString::fromStdString(MsgOr("sHint", "提示")), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("ovxStopPageWindows"));
    // The text contains part of a page's address; as plain text it cannot be taken for markup by
    // Qt's format detection.
    box.setTextFormat(Qt::PlainText);
    // Closing the box without choosing counts as No, so the page may go on opening windows.
    return box.exec() == QMessageBox::Yes;
}

// The program's own temporary folder, readable by the user alone.
std::string PrivateTempDir(const TfrmMain& window) {
    const std::string dir = window.Folders().TempDir;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Replacing the mode, not adding to it, also narrows a folder that already existed with wider
    // permissions.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    return dir;
}

} // namespace

// The profiles are kept by reference and must outlive this object. The account number is a
// function, so the channel can ask for it again rather than hold one value.
TScienceWiring::TScienceWiring(TEngineProfiles& profiles, std::function<uint32_t()> accountNumber)
    : FProfiles(profiles), FAccountNumber(std::move(accountNumber)) {}

TScienceWiring::~TScienceWiring() {
    // The channel holds a bare pointer to the fetcher and must go first. The script control
    // follows as a member, after both.
    FChannel.reset();
    FFetcher.reset();
}

void TScienceWiring::Install(TShellHooks& hooks) {
    auto load = hooks.LoadHostScriptEngine;
    // The lambda owns a copy of the earlier hook, and it captures this, so the hooks must not be
    // called once this object is gone.
    hooks.LoadHostScriptEngine = [this, load](TfrmMain& window) {
        if (load) load(window);
        LoadEngine(window);
    };
    auto complete = hooks.IEDocumentComplete;
    hooks.IEDocumentComplete = [this, complete](TfrmMain& window, TBrowserPage* page,
                                                const std::string& url, bool topLevel) {
        if (complete) complete(window, page, url, topLevel);
        // The earlier hook has already run here. Pages without a compatibility browser stop at
        // this point, so a session that never opens one builds no channel.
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

// A failure is remembered like a success: neither leads to a second attempt. The control is kept
// in a local until the background load has been started without an exception, so Msc() stays null
// after a failure.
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
    // FChannel is assigned at the very end and doubles as the mark that everything below has been
    // built.
    if (FChannel) return;
    TfrmMain* w = &window;
    // The maker's sites embed the inline formula editor; no other site loads the library.
    FProfiles.SetMakerOrigins([domains = window.Deployment().Domains](const QUrl& origin) {
        return IsLXURL(origin.toString().toStdString(), domains);
    });
    FFetcher = std::make_unique<TProfileFetcher>(FProfiles.IE());
    FProgress = new QProgressDialog(w);
    ShowFetchProgress(*FFetcher, *FProgress,
                      {QString::fromStdString(MsgOr("sHint", "提示")),
                       QString::fromStdString(MsgOr("sFetching", "正在下载试卷文件…")),
                       QString::fromStdString(MsgOr("sCancel", "取消"))});

    TChannelHost host;
    host.AccountNumber = FAccountNumber;
    host.PostToMainWindow = [w](int message) {
        // The login window opens now, inside the channel's window guard, so a page that
        // repeats its command meanwhile cannot stack boxes and logins.
        if (message == kOpenLogin) {
            // sendEvent returns after the window has handled the event, which is why the event can
            // live on the stack.
            TWindowMessageEvent event(message);
            QCoreApplication::sendEvent(w, &event);
            return;
        }
        PostWindowMessage(w, message);
    };
    host.PaperSaved = [w](const std::string& fileName) {
        if (w->Downloads) w->Downloads->Notice()->ShowSaved(QString::fromStdString(fileName));
    };
    host.ShowError = [w](const std::string& text, const std::string& caption) {
        QMessageBox::critical(w, QString::fromStdString(caption), QString::fromStdString(text));
    };
    host.NotSaved = [w](const std::string& fileName, int error) {
        TNoticeBar::Of(*w).Say(
            NoticeText("sNotSaved", {"“" + fileName + "”", WriteFailureReason(error)}));
    };
    host.AskSaveFile = [w](const std::string& filter, const std::string& caption) {
        TDialogFolders& folders = ProgramDialogFolders();
        const std::string file =
            QFileDialog::getSaveFileName(w, QString::fromStdString(caption),
                                         QString::fromStdString(folders.StartFolder(filter)),
                                         DialogFilter(filter))
                .toStdString();
        // A cancelled dialog returns an empty name, which must not replace the folder remembered
        // for this filter.
        if (!file.empty()) folders.Remember(filter, file);
        return file;
    };
    // Loads the engine if the start-up hook has not done so yet. The result is null when loading
    // failed, and callers have to cope with that.
    host.ScriptEngine = [this, w]() -> TScriptControl* {
        LoadEngine(*w);
        return FMsc.get();
    };
    host.PackEntry = [](const std::string& entry) { return DecodeScript(GetCodeFromDat(entry)); };
    const std::string templateDir = window.Folders().ProgramDir + "Template/";
    // Wider than IsTemplatePage below: a page on one of the deployment's domains passes here
    // without being a template page.
    host.IsMakerPage = [w, templateDir](const std::string& url) {
        return IsLXURL(url, w->Deployment().Domains) || IsTemplatePage(url, templateDir);
    };
    host.IsTemplatePage = [templateDir](const std::string& url) {
        return IsTemplatePage(url, templateDir);
    };
    host.IsActivePage = [w](TIECompatBrowser* browser) {
        TBrowserPage* active = w->MyBrowser1->ActivePage();
        return active && active->IEBrowser() == browser;
    };
    host.EditorOpen = [] {
        // Editors are found by type among the application's top-level windows. A hidden one counts
        // too, as long as it exists.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (dynamic_cast<TfrmMath*>(top) || dynamic_cast<TfrmDraw*>(top)) return true;
        return false;
    };
    host.BindEditor = [w](TIECompatBrowser* browser) {
        w->PendingEditorOrigin = EditorOriginOfPage(w->MyBrowser1, browser);
    };
    host.OfferStopWindows = [w](TIECompatBrowser* browser) {
        return AskStopPageWindows(w, browser->LocationURL());
    };
    // The page is looked up by its number, not kept as a pointer, so a page closed meanwhile
    // simply yields false.
    host.OwnsAnswerFile = [w](TIECompatBrowser* browser) {
        TBrowserPage* page = w->MyBrowser1->GetPageByID(w->PendingAnswerPageID);
        return page && page->IEBrowser() == browser;
    };
    // Both are addresses of the window's own members, so the channel and the window work on the
    // same values.
    host.PendingEditorData = &window.PendingEditorData;
    host.PendingAnswerFile = &window.PendingAnswerFile;
    host.AppPath = window.Folders().ProgramDir;
    host.AttachmentDir = PrivateTempDir(window);
    host.SanitizerFile = window.Folders().ProgramDir + "Template/purify.min.js";
    host.Fetcher = FFetcher.get();
    FChannel = std::make_unique<TCommandChannel>(std::move(host));
}

} // namespace ovx
