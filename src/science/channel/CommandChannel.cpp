#include "science/channel/CommandChannel.h"
#include "science/channel/AnswerScripts.h"
#include "science/channel/ProfileFetcher.h"

#include "containers/Un_PackedForm.h"
#include "containers/Un_PaperSave.h"
#include "containers/Un_ScriptLiteral.h"
#include "look/MessageList.h"
#include "pageengine/pages/IECompatBrowser.h"
#include "platform/Trace.h"
#include "science/script/Un_ScriptControl.h"

#include <QCoreApplication>
#include <QUrl>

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

} // namespace

TCommandChannel::TCommandChannel(TChannelHost host) : FHost(std::move(host)) {}
TCommandChannel::~TCommandChannel() = default;

void TCommandChannel::DocumentComplete(TIECompatBrowser* browser, const std::string& url) {
    if (!browser) return;
    TPage page(browser);
    try {
        if (url == "about:documentComplete") return RenderLatex(page, "");
        if (const size_t at = url.find(kRenderSuffixCommand); at != std::string::npos) {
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
        if (url == "about:LX_InsertEditor")
            return browser->ExecScript(
                "var LXEditor={path:" + JsStringLiteral(FHost.AppPath + "Glyphon.dll/Editor.htm") +
                "};");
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
    const std::string id = suffix.empty() ? "LX_MathRender" : "LX_MathRender_" + suffix;
    page->GetElementValue(id, [this, page, id, suffix](bool found, const std::string& formula) {
        if (!page) return;
        if (!found) return Abandon("no element \"" + id + "\"");
        if (formula.empty()) return;
        page->SetElementValue(id, "");
        if (!suffix.empty()) {
            page->RemoveElement(id);
            page->RemoveElement("documentComplete_" + suffix);
        }
        WriteLog("WebBrowserDocumentComplete." + id, "...");
        ShowLatex(page, formula, suffix);
    });
}

void TCommandChannel::ShowLatex(TPage page, const std::string& formula, const std::string& suffix) {
    const std::string module = "WebBrowserDocumentComplete." +
                               (suffix.empty() ? "LX_MathRender" : "LX_MathRender_" + suffix);
    std::string converted;
    try {
        TScriptControl* engine = FHost.ScriptEngine ? FHost.ScriptEngine() : nullptr;
        if (!engine) return Abandon("the host script engine is not loaded");
        // The formula travels as a value: quotes, backslashes and line ends arrive intact.
        converted = engine->Run("LXLatexEngine.xmlRender", {formula});
    } catch (const std::exception& e) {
        return Abandon(e.what());
    }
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
    if (showAnswer && FHost.PendingAnswerFile && *FHost.PendingAnswerFile) {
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
    page->GetElementValue(
        elementId, [this, elementId, traceModule, message](bool found, const std::string& value) {
            if (!found) return Abandon("no element \"" + elementId + "\"");
            if (FHost.PendingEditorData) *FHost.PendingEditorData = value;
            WriteLog(traceModule, "...");
            if (FHost.PostToMainWindow) FHost.PostToMainWindow(message);
        });
}

// ---- Papers --------------------------------------------------------------------------------

bool TCommandChannel::LoginGate() {
    if (FHost.AccountNumber && FHost.AccountNumber() != 0) return true;
    if (FHost.ShowError)
        FHost.ShowError(MsgOr("sLoginFirst", "请先使用Vorix号登录！"), MsgOr("sHint", "提示"));
    if (FHost.PostToMainWindow) FHost.PostToMainWindow(WM_OPENLOGIN);
    return false;
}

void TCommandChannel::SaveAsked(const std::string& filter, const std::string& ext,
                                const TPaperText& text,
                                const std::vector<TAttachment>& attachments) {
    const std::string fileName = FHost.AskSaveFile ? FHost.AskSaveFile(filter) : std::string();
    if (fileName.empty()) return;
    try {
        SavePaper(fileName, ext, text, FHost.AccountNumber(), attachments, FHost.AttachmentDir);
    } catch (const std::exception& e) {
        Abandon(e.what());
    }
}

void TCommandChannel::GetPaper(TPage page) {
    if (!LoginGate()) return;
    page->GetElementValue("getpaper", [this](bool found, const std::string& text) {
        if (!found) return Abandon("no element \"getpaper\"");
        SaveAsked("sep|*.sep", std::string(kExamPaperExt), PaperTextFromPage(text), {});
    });
}

void TCommandChannel::DownloadPaper(TPage page) {
    if (!LoginGate()) return;
    page->GetElementValue("DownloadPaper", [this, page](bool found, const std::string& text) {
        if (!found) return Abandon("no element \"DownloadPaper\"");
        if (!page) return;
        const TPaperText paper = PaperTextFromPage(text);
        page->GetElementValue("FilePath", [this, page, paper](bool, const std::string& folder) {
            if (!page) return;
            page->GetElementValue(
                "FileName", [this, page, paper, folder](bool, const std::string& name) {
                    if (!page) return;
                    // Saving without a question is for the maker's pages and local files only,
                    // into an existing folder under a plain name; anything else asks the user.
                    const std::string address = page->LocationURL();
                    const bool trusted = (FHost.IsMakerPage && FHost.IsMakerPage(address)) ||
                                         QUrl(QString::fromStdString(address)).isLocalFile();
                    std::error_code ec;
                    const bool direct = trusted && !folder.empty() && IsPlainFileName(name) &&
                                        std::filesystem::is_directory(folder, ec);
                    if (!direct) {
                        if (!folder.empty() && !name.empty() && !trusted)
                            WriteLog("LX_DownloadPaper", "direct save refused for " + address);
                        return SaveAsked("spd|*.spd", std::string(kPaperDownloadExt), paper, {});
                    }
                    const std::string target = folder + (folder.back() == '/' ? "" : "/") + name;
                    try {
                        SavePaper(target, kPaperDownloadExt, paper, FHost.AccountNumber(), {},
                                  FHost.AttachmentDir);
                    } catch (const std::exception& e) {
                        return Abandon(e.what());
                    }
                    page->ExecScript("ChangeComplete()");
                });
        });
    });
}

std::vector<TAttachment> TCommandChannel::AttachmentsFrom(bool found, const std::string& json) {
    if (!found || json.empty()) return {};
    try {
        return ParseAttachmentList(json);
    } catch (const EAttachmentListError& e) {
        WriteLog("LX_DownloadSEP", e.what());
        if (FHost.ShowError)
            FHost.ShowError(MsgOr("sAttachmentListError", "附加文件格式信息非法！"),
                            MsgOr("sErrorHint", "错误提示"));
        return {};
    }
}

void TCommandChannel::FetchAttachments(std::vector<TAttachment> list, bool announce,
                                       std::function<void()> then) {
    if (list.empty() || !FHost.Fetcher) {
        if (then) then();
        return;
    }
    const TAttachment item = list.front();
    list.erase(list.begin());
    const std::string local = FHost.AttachmentDir + item.FileName();
    if (announce) WriteLog("即将下载附件:" + item.URL, local);
    FHost.Fetcher->Fetch(QUrl(QString::fromStdString(item.URL)), local,
                         [this, list = std::move(list), announce, then,
                          local](TProfileFetcher::TResult result) mutable {
                             // A failed attachment is left out; a cancel ends the command.
                             if (result == TProfileFetcher::TResult::Cancelled) return;
                             if (result == TProfileFetcher::TResult::Fetched)
                                 WriteLog("试卷附加文件下载成功", "fileName=" + local);
                             FetchAttachments(std::move(list), announce, std::move(then));
                         });
}

void TCommandChannel::DownloadSEP(TPage page) {
    if (!LoginGate()) return;
    page->GetElementValue("DownloadSEP", [this, page](bool found, const std::string& text) {
        if (!found) return Abandon("no element \"DownloadSEP\"");
        if (!page) return;
        const TPaperText paper = PaperTextFromPage(text);
        page->GetElementValue("MP3Download", [this, paper](bool found, const std::string& json) {
            std::vector<TAttachment> list = AttachmentsFrom(found, json);
            FetchAttachments(list, true, [this, paper, list] {
                SaveAsked("sep|*.sep", std::string(kExamPaperExt), paper, list);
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
    if (!LoginGate()) return;
    page->GetElementValue(
        "URL_FileName", [this, page, withAttachments](bool found, const std::string& address) {
            if (!found) return Abandon("no element \"URL_FileName\"");
            if (!page) return;
            if (!withAttachments) {
                return FetchPaper(page, address, [this](const TPaperText& text) {
                    SaveAsked("spd|*.spd", std::string(kPaperDownloadExt), text, {});
                });
            }
            page->GetElementValue(
                "MP3Download", [this, page, address](bool found, const std::string& json) {
                    if (!page) return;
                    FetchPaper(page, address, [this, found, json](const TPaperText& text) {
                        std::vector<TAttachment> list = AttachmentsFrom(found, json);
                        FetchAttachments(list, false, [this, text, list] {
                            SaveAsked("sep|*.sep", std::string(kExamPaperExt), text, list);
                        });
                    });
                });
        });
}

} // namespace ovx
