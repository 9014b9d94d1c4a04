#include "science/channel/CommandChannel.h"
#include "science/channel/AnswerScripts.h"
#include "science/channel/CommandFolder.h"
#include "science/channel/ProfileFetcher.h"

#include "containers/ContainerError.h"
#include "containers/Un_PackedForm.h"
#include "containers/Un_PaperSave.h"
#include "containers/Un_ScriptLiteral.h"
#include "look/MessageList.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "platform/TickCount.h"
#include "platform/Trace.h"
#include "science/script/Un_ScriptControl.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QUrl>
#include <cerrno>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace ovx {
namespace {

constexpr int WM_OPENMATH = 1024 + 4;
constexpr int WM_OPENDRAW = 1024 + 5;
constexpr int WM_OPENLOGIN = 1024 + 7;
constexpr std::string_view kRenderSuffixCommand = "about:documentComplete_";
const std::string kRenderScript =
    "LXLatexEngine.ChangeType=\"documentComplete\";LXLatexEngine.Rendering(window,{})";

// A command that cannot go on: the application-wide handler only traces it.
void Abandon(const std::string& why) {
    WriteLog("系统异常：", why);
}

bool ReadFileBytes(const std::string& fileName, std::string& out) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string RandomTempName(const std::string& dir) {
    static std::mt19937 random{std::random_device{}()};
    return dir + std::to_string(std::uniform_int_distribution<int>(0, 65534)(random)) + ".txt";
}

// Formulas of one page wait here while the host script engine converts one of them, so a
// page never has more than one conversion pending. The queue lives and dies with the page.
class TFormulaQueue : public QObject {
public:
    explicit TFormulaQueue(QObject* page) : QObject(page) { setObjectName(kName); }
    static TFormulaQueue& Of(QObject* page) {
        if (auto* q = page->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly))
            return *static_cast<TFormulaQueue*>(q);
        return *new TFormulaQueue(page);
    }
    static constexpr const char* kName = "ovxFormulaQueue";
    std::deque<std::string> Suffixes; // "" for LX_MathRender itself
    bool Converting = false;
};

} // namespace

TCommandChannel::TCommandChannel(TChannelHost host)
    : FHost(std::move(host)), FAlive(std::make_shared<TCommandChannel*>(this)) {}
TCommandChannel::~TCommandChannel() = default;

void TCommandChannel::DocumentComplete(TIECompatBrowser* browser, const std::string& url) {
    if (!browser) return;
    TPage page(browser);
    try {
        if (url == "about:documentComplete") return RenderLatex(page, "");
        // Only command addresses: a page's own address that merely contains the text is none.
        if (url.rfind(kRenderSuffixCommand, 0) == 0) {
            // The suffix is the address without its first 23 characters.
            return RenderLatex(page, url.size() > 23 ? url.substr(23) : std::string());
        }
        if (url == "about:LX_OpenMath")
            return OpenEditor(page, "LX_OpenMath_Data", "WebBrowserDocumentComplete.LX_OpenMath",
                              WM_OPENMATH);
        if (url == "about:LX_OpenDraw")
            return OpenEditor(page, "LX_OpenDraw_Data", "WebBrowserDocumentComplete.LX_OpenDraw",
                              WM_OPENDRAW);
        if (url == "about:Complete")
            return Complete(
                page, true, true, "WebBrowserDocumentComplete about:Complete",
                "注入LaTeXEngine.dat，LXCanvas.dat成功, LXLatexEngine.Rendering(window,{})");
        if (url == "about:CompleteNoRender")
            return Complete(page, false, false, "WebBrowserDocumentComplete about:CompleteNoRender",
                            "仅注入LaTeXEngine.dat，LXCanvas.dat成功");
        if (url == "about:CompleteRender")
            return Complete(page, false, true, "WebBrowserDocumentComplete about:CompleteRender",
                            "注入LaTeXEngine.dat，LXCanvas.dat，并解析");
        if (url == "about:LXEditor_ShowMath") return browser->ExecScript("LXEditor_ShowMath()");
        if (url == "about:LX_InsertEditor") {
            // The program's folder is for the maker's own pages only.
            if (!FHost.IsMakerPage || !FHost.IsMakerPage(browser->LocationURL())) {
                WriteLog("LX_InsertEditor", "refused for " + browser->LocationURL());
                return;
            }
            return browser->ExecScript(
                "var LXEditor={path:" + JsStringLiteral(FHost.AppPath + "Glyphon.dll/Editor.htm") +
                "};");
        }
        if (url == "about:RUDeduduv")
            return browser->ExecScript("var RUDeduduv={version:\"1.0\"};");
        if (url == "about:LX_getPaper") return GetPaper(page);
        if (url == "about:LX_DownloadPaper") return DownloadPaper(page);
        if (url == "about:LX_DownloadSEP") return DownloadSEP(page);
        if (url == "about:LX_DownloadSPD_File") return DownloadFile(page, false);
        if (url == "about:LX_DownloadSEP_File") return DownloadFile(page, true);
    } catch (const std::exception& e) {
        Abandon(e.what());
    }
}

// ---- Formulas ----------------------------------------------------------------------------

void TCommandChannel::RenderLatex(TPage page, const std::string& suffix) {
    TFormulaQueue& queue = TFormulaQueue::Of(page);
    if (queue.Suffixes.size() >= kMaxQueuedFormulas) {
        WriteLog("WebBrowserDocumentComplete.LX_MathRender", "too many formulas waiting; dropped");
        return;
    }
    queue.Suffixes.push_back(suffix);
    if (!queue.Converting) NextFormula(page);
}

// Reads the next waiting formula of the page and hands it to the engine; the page's next one
// starts when this one has its answer (or has none).
void TCommandChannel::NextFormula(TPage page) {
    if (!page) return;
    TFormulaQueue& queue = TFormulaQueue::Of(page);
    if (queue.Suffixes.empty()) {
        queue.Converting = false;
        return;
    }
    queue.Converting = true;
    const std::string suffix = queue.Suffixes.front();
    queue.Suffixes.pop_front();
    const std::string id = suffix.empty() ? "LX_MathRender" : "LX_MathRender_" + suffix;
    page->GetElementValue(id, [this, page, id, suffix](bool found, const std::string& formula) {
        if (!page) return;
        if (!found || formula.empty()) {
            if (!found) Abandon("no element \"" + id + "\"");
            return NextFormula(page);
        }
        page->SetElementValue(id, "");
        if (!suffix.empty()) {
            page->RemoveElement(id);
            page->RemoveElement("documentComplete_" + suffix);
        }
        if (formula.size() > kMaxFormulaBytes) {
            WriteLog("WebBrowserDocumentComplete." + id,
                     "formula of " + std::to_string(formula.size()) + " bytes refused");
            return NextFormula(page);
        }
        WriteLog("WebBrowserDocumentComplete." + id, "...");
        ShowLatex(page, formula, suffix);
    });
}

void TCommandChannel::ShowLatex(TPage page, const std::string& formula, const std::string& suffix) {
    TScriptControl* engine = nullptr;
    try {
        engine = FHost.ScriptEngine ? FHost.ScriptEngine() : nullptr;
    } catch (const std::exception& e) {
        Abandon(e.what());
    }
    if (!engine) {
        Abandon("the host script engine is not loaded");
        return NextFormula(page);
    }
    // The formula travels as a value: quotes, backslashes and line ends arrive intact. The
    // engine answers on its own thread; the window never waits for it.
    std::weak_ptr<TCommandChannel*> alive = FAlive;
    engine->RunInBackground("LXLatexEngine.xmlRender", {formula}, kFormulaTimeoutMs,
                            [alive, page, suffix](bool ok, const std::string& text) {
                                QMetaObject::invokeMethod(
                                    QCoreApplication::instance(),
                                    [alive, page, suffix, ok, text] {
                                        const auto channel = alive.lock();
                                        if (channel)
                                            (*channel)->ConvertedLatex(page, ok, text, suffix);
                                    },
                                    Qt::QueuedConnection);
                            });
}

void TCommandChannel::ConvertedLatex(TPage page, bool ok, const std::string& converted,
                                     const std::string& suffix) {
    if (!page) return;
    NextFormula(page);
    if (!ok) return Abandon(converted);
    const std::string module = "WebBrowserDocumentComplete." +
                               (suffix.empty() ? "LX_MathRender" : "LX_MathRender_" + suffix);
    WriteLog(module + " 解析后的公式", "...");
    std::string call = "LXLatexEngine.RenderMath(" + JsStringLiteral(converted);
    if (!suffix.empty()) call += "," + JsStringLiteral(suffix);
    call += ");";
    // A page that asks before it had the engine scripts gets them first.
    page->ExecScript("typeof LXLatexEngine==='object'&&!!LXLatexEngine.RenderMath",
                     [this, page, call](const std::string& ready) {
                         if (!page) return;
                         if (ready == "true") return page->ExecScript(call);
                         InjectEngineScripts(page, [page, call] {
                             if (page) page->ExecScript(call);
                         });
                     });
}

const std::string& TCommandChannel::EngineEntry(const std::string& name) {
    std::string& cached = name == "LaTeXEngine.dat" ? FLatexEngine : FCanvasEngine;
    if (cached.empty() && FHost.PackEntry) cached = FHost.PackEntry(name);
    return cached;
}

void TCommandChannel::InjectEngineScripts(TIECompatBrowser* browser, std::function<void()> then) {
    TPage page(browser);
    std::string latex, canvas;
    try {
        latex = EngineEntry("LaTeXEngine.dat");
        canvas = EngineEntry("LXCanvas.dat");
    } catch (const std::exception& e) {
        return Abandon(e.what());
    }
    // Each script gets its element (as the encoded script elements had), then runs in the
    // page; this engine does not run encoded script elements itself.
    const auto element = [](const char* id) {
        return std::string("(function(){var s=document.createElement('SCRIPT');"
                           "s.setAttribute('language','Jscript.Encode');s.id='") +
               id + "';(document.body||document.documentElement).appendChild(s);})();";
    };
    page->ExecScript(element("LXMathRender"));
    page->ExecScript(latex);
    page->ExecScript(element("LXCanvas"));
    // The last call's answer arrives after the scripts before it have run.
    page->ExecScript(canvas, [page, then](const std::string&) {
        if (page && then) then();
    });
}

void TCommandChannel::Complete(TPage page, bool showAnswer, bool render,
                               const std::string& traceModule, const std::string& traceText) {
    // The answer file is for the top-level answer page of the tab it was opened in; any
    // other page neither reads nor consumes it.
    const bool ownPage = FHost.IsTemplatePage && FHost.IsTemplatePage(page->LocationURL()) &&
                         (!FHost.OwnsAnswerFile || FHost.OwnsAnswerFile(page));
    if (showAnswer && FHost.PendingAnswerFile && *FHost.PendingAnswerFile && !ownPage) {
        WriteLog("WebBrowserDocumentComplete about:Complete",
                 "answer file kept from " + page->LocationURL());
    } else if (showAnswer && FHost.PendingAnswerFile && *FHost.PendingAnswerFile) {
        const std::string answer = **FHost.PendingAnswerFile;
        FHost.PendingAnswerFile->reset();
        std::string bytes;
        if (!ReadFileBytes(answer, bytes)) {
            page->ExecScript(
                ShowAnswerErrorScript(MsgOr("sAnswerMissing", "找不到答案文件：") + "\n" + answer));
        } else {
            try {
                std::string html;
                for (const std::string& line : DecodeTextLines(UnpackContent(bytes)).Lines)
                    html += line + "\r\n";
                if (FSanitizer.empty()) ReadFileBytes(FHost.SanitizerFile, FSanitizer);
                if (!FSanitizer.empty()) page->ExecScript(SanitizerScript(FSanitizer));
                page->ExecScript(ShowAnswerScript(html));
            } catch (const std::exception& e) {
                Abandon(e.what());
                page->ExecScript(ShowAnswerErrorScript(
                    MsgOr("sAnswerDamaged", "答案文件已损坏，无法读取：") + "\n" + answer));
            }
        }
    } else if (showAnswer && FHost.PendingAnswerFile) {
        FHost.PendingAnswerFile->reset();
    }
    InjectEngineScripts(page, [page, render, traceModule, traceText] {
        if (!page) return;
        if (render) page->ExecScript(kRenderScript);
        WriteLog(traceModule, traceText);
    });
}

// ---- Editors -------------------------------------------------------------------------------

void TCommandChannel::OpenEditor(TPage page, const std::string& elementId,
                                 const std::string& traceModule, int message) {
    // An editor opens over the page the user sees, for that page alone, one at a time.
    const auto allowed = [this](TIECompatBrowser* p) {
        if (FHost.IsActivePage && !FHost.IsActivePage(p)) return false;
        return !(FHost.EditorOpen && FHost.EditorOpen());
    };
    if (!allowed(page)) return WriteLog(traceModule, "ignored: not the active page or busy");
    page->GetElementValue(elementId, [this, page, allowed, elementId, traceModule,
                                      message](bool found, const std::string& value) {
        if (!page) return;
        if (!found) return Abandon("no element \"" + elementId + "\"");
        // The user may have switched tabs or opened an editor while the value was read.
        if (!allowed(page) || !MayRaiseWindow(page)) return;
        if (FHost.PendingEditorData) *FHost.PendingEditorData = value;
        if (FHost.BindEditor) FHost.BindEditor(page);
        WriteLog(traceModule, "...");
        if (FHost.PostToMainWindow) FHost.PostToMainWindow(message);
    });
}

// ---- Windows a page raises -------------------------------------------------------------

bool TCommandChannel::MayRaiseWindow(TPage page) {
    // One window of the channel at a time: a page that repeats its command while a box is
    // showing gets nothing more.
    if (!page || FWindowOpen) return false;
    TDialogFlood& flood = page->WindowFlood();
    if (flood.Blocked()) return false;
    if (flood.OfferStop(GetTickCount()) && FHost.OfferStopWindows) {
        FWindowOpen = true;
        const bool stop = FHost.OfferStopWindows(page);
        FWindowOpen = false;
        if (!page) return false;
        if (stop) {
            page->WindowFlood().Closed(GetTickCount(), true);
            WriteLog("TCommandChannel", "windows stopped for " + page->LocationURL());
            return false;
        }
    }
    return true;
}

void TCommandChannel::WindowClosed(TPage page) {
    if (page) page->WindowFlood().Closed(GetTickCount(), false);
}

bool TCommandChannel::MayFetch(TPage page, const std::string& command) {
    // A local page's script has file rights; it may not send anything out through the host.
    const QUrl address(QString::fromStdString(page->LocationURL()));
    if (address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https"))
        return true;
    WriteLog(command, "network fetch refused for " + page->LocationURL());
    return false;
}

// ---- Papers --------------------------------------------------------------------------------

bool TCommandChannel::LoginGate(TPage page) {
    if (FHost.AccountNumber && FHost.AccountNumber() != 0) return true;
    if (!MayRaiseWindow(page)) return false;
    // The message box and the login window it leads to count as one window of the page.
    FWindowOpen = true;
    if (FHost.ShowError)
        FHost.ShowError(MsgOr("sLoginFirst", "请先使用Vorix号登录！"), MsgOr("sHint", "提示"));
    if (FHost.PostToMainWindow) FHost.PostToMainWindow(WM_OPENLOGIN);
    FWindowOpen = false;
    WindowClosed(page);
    return false;
}

void TCommandChannel::SaveAsked(TPage page, const std::string& filter, const std::string& ext,
                                const TPaperText& text, const std::vector<TAttachment>& attachments,
                                const std::string& attachmentDir) {
    if (!MayRaiseWindow(page)) return;
    FWindowOpen = true;
    const std::string fileName = FHost.AskSaveFile ? FHost.AskSaveFile(filter) : std::string();
    FWindowOpen = false;
    WindowClosed(page);
    if (fileName.empty()) return;
    try {
        SavePaper(fileName, ext, text, FHost.AccountNumber(), attachments, attachmentDir);
    } catch (const EContainerError& e) {
        const int error = errno;
        if (FHost.NotSaved) FHost.NotSaved(fileName, error);
        Abandon(e.what());
    } catch (const std::exception& e) {
        Abandon(e.what());
    }
}

void TCommandChannel::GetPaper(TPage page) {
    if (!LoginGate(page)) return;
    page->GetElementValue("getpaper", [this, page](bool found, const std::string& text) {
        if (!found) return Abandon("no element \"getpaper\"");
        SaveAsked(page, "sep|*.sep", std::string(kExamPaperExt), PaperTextFromPage(text), {},
                  FHost.AttachmentDir);
    });
}

void TCommandChannel::DownloadPaper(TPage page) {
    if (!LoginGate(page)) return;
    page->GetElementValue("DownloadPaper", [this, page](bool found, const std::string& text) {
        if (!found) return Abandon("no element \"DownloadPaper\"");
        if (!page) return;
        const TPaperText paper = PaperTextFromPage(text);
        page->GetElementValue("FilePath", [this, page, paper](bool, const std::string& folder) {
            if (!page) return;
            page->GetElementValue(
                "FileName", [this, page, paper, folder](bool, const std::string& name) {
                    if (!page) return;
                    // Saving without a question is for the maker's pages and the program's
                    // own template pages only, into an existing folder under a plain name;
                    // anything else asks the user.
                    const std::string address = page->LocationURL();
                    const bool trusted = FHost.IsMakerPage && FHost.IsMakerPage(address);
                    std::error_code ec;
                    const bool direct = trusted && !folder.empty() && IsPlainFileName(name) &&
                                        std::filesystem::is_directory(folder, ec);
                    if (!direct) {
                        if (!folder.empty() && !name.empty() && !trusted)
                            WriteLog("LX_DownloadPaper", "direct save refused for " + address);
                        return SaveAsked(page, "spd|*.spd", std::string(kPaperDownloadExt), paper,
                                         {}, FHost.AttachmentDir);
                    }
                    const std::string target = folder + (folder.back() == '/' ? "" : "/") + name;
                    try {
                        SavePaper(target, kPaperDownloadExt, paper, FHost.AccountNumber(), {},
                                  FHost.AttachmentDir);
                    } catch (const EContainerError& e) {
                        const int error = errno;
                        if (FHost.NotSaved) FHost.NotSaved(target, error);
                        return Abandon(e.what());
                    } catch (const std::exception& e) {
                        return Abandon(e.what());
                    }
                    page->ExecScript("ChangeComplete()");
                });
        });
    });
}

std::vector<TAttachment> TCommandChannel::AttachmentsFrom(TPage page, bool found,
                                                          const std::string& json) {
    if (!found || json.empty()) return {};
    try {
        return ParseAttachmentList(json);
    } catch (const EAttachmentListError& e) {
        WriteLog("LX_DownloadSEP", e.what());
        if (MayRaiseWindow(page)) {
            FWindowOpen = true;
            if (FHost.ShowError)
                FHost.ShowError(MsgOr("sAttachmentListError", "附加文件格式信息非法！"),
                                MsgOr("sErrorHint", "错误提示"));
            FWindowOpen = false;
            WindowClosed(page);
        }
        return {};
    }
}

void TCommandChannel::FetchAttachments(std::vector<TAttachment> list,
                                       std::shared_ptr<TCommandFolder> folder, bool announce,
                                       std::function<void()> then) {
    if (list.empty() || !FHost.Fetcher || folder->Path().empty()) {
        if (then) then();
        return;
    }
    const TAttachment item = list.front();
    list.erase(list.begin());
    const std::string local = folder->Path() + item.FileName();
    if (announce) WriteLog("即将下载附件:" + item.URL, local);
    FHost.Fetcher->Fetch(QUrl(QString::fromStdString(item.URL)), local,
                         [this, list = std::move(list), folder, announce, then,
                          local](TProfileFetcher::TResult result) mutable {
                             // A failed attachment is left out; a cancel ends the command.
                             if (result == TProfileFetcher::TResult::Cancelled) return;
                             if (result == TProfileFetcher::TResult::DiskFull && FHost.NotSaved)
                                 FHost.NotSaved(local, ENOSPC);
                             if (result == TProfileFetcher::TResult::Fetched)
                                 WriteLog("试卷附加文件下载成功", "fileName=" + local);
                             FetchAttachments(std::move(list), folder, announce, std::move(then));
                         });
}

void TCommandChannel::DownloadSEP(TPage page) {
    if (!LoginGate(page)) return;
    if (!MayFetch(page, "LX_DownloadSEP")) return;
    page->GetElementValue("DownloadSEP", [this, page](bool found, const std::string& text) {
        if (!found) return Abandon("no element \"DownloadSEP\"");
        if (!page) return;
        const TPaperText paper = PaperTextFromPage(text);
        page->GetElementValue(
            "MP3Download", [this, page, paper](bool found, const std::string& json) {
                if (!page) return;
                std::vector<TAttachment> list = AttachmentsFrom(page, found, json);
                // The command's attachments live in a folder of their own until the paper is
                // saved; the folder goes with the last step that holds it.
                auto folder = std::make_shared<TCommandFolder>(FHost.AttachmentDir);
                FetchAttachments(list, folder, true, [this, page, paper, list, folder] {
                    SaveAsked(page, "sep|*.sep", std::string(kExamPaperExt), paper, list,
                              folder->Path());
                });
            });
    });
}

void TCommandChannel::FetchPaper(TPage page, const std::string& address,
                                 std::function<void(const TPaperText&)> then) {
    if (!FHost.Fetcher) return;
    // Relative addresses are the page's own.
    const QUrl url = QUrl(QString::fromStdString(page->LocationURL()))
                         .resolved(QUrl(QString::fromStdString(address)));
    const std::string temp = RandomTempName(FHost.AttachmentDir);
    FHost.Fetcher->Fetch(url, temp, [temp, then](TProfileFetcher::TResult result) {
        // A failed or cancelled fetch ends the command without a message.
        if (result != TProfileFetcher::TResult::Fetched) return;
        std::string bytes;
        const bool read = ReadFileBytes(temp, bytes);
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        if (!read) return Abandon("cannot read \"" + temp + "\"");
        TPaperText text;
        try {
            text = DecodeTextLines(UnpackContent(bytes));
        } catch (const std::exception& e) {
            return Abandon(e.what());
        }
        then(text);
    });
}

void TCommandChannel::DownloadFile(TPage page, bool withAttachments) {
    if (!LoginGate(page)) return;
    if (!MayFetch(page, withAttachments ? "LX_DownloadSEP_File" : "LX_DownloadSPD_File")) return;
    page->GetElementValue(
        "URL_FileName", [this, page, withAttachments](bool found, const std::string& address) {
            if (!found) return Abandon("no element \"URL_FileName\"");
            if (!page) return;
            if (!withAttachments) {
                return FetchPaper(page, address, [this, page](const TPaperText& text) {
                    SaveAsked(page, "spd|*.spd", std::string(kPaperDownloadExt), text, {},
                              FHost.AttachmentDir);
                });
            }
            page->GetElementValue(
                "MP3Download", [this, page, address](bool found, const std::string& json) {
                    if (!page) return;
                    FetchPaper(page, address, [this, page, found, json](const TPaperText& text) {
                        std::vector<TAttachment> list = AttachmentsFrom(page, found, json);
                        auto folder = std::make_shared<TCommandFolder>(FHost.AttachmentDir);
                        FetchAttachments(list, folder, false, [this, page, text, list, folder] {
                            SaveAsked(page, "sep|*.sep", std::string(kExamPaperExt), text, list,
                                      folder->Path());
                        });
                    });
                });
        });
}

} // namespace ovx
