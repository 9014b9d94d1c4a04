#include "science/channel/CommandChannel.h"
#include "science/channel/AnswerScripts.h"
#include "science/channel/CommandFolder.h"
#include "science/channel/ProfileFetcher.h"

#include "containers/ContainerError.h"
#include "containers/Un_PackedForm.h"
#include "containers/Un_PaperSave.h"
#include "containers/Un_PaperText.h"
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
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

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
    // Reaching the end of the file sets other flags but not bad, so only a real read error fails
    // here; an empty file succeeds.
    return !in.bad();
}

// A page's paper text, refused (with a trace line) past the limits of a paper.
std::optional<TPaperText> PaperOfPage(const std::string& text) {
    try {
        return PaperTextFromPage(text);
    } catch (const EContainerError& e) {
        Abandon(e.what());
        return std::nullopt;
    }
}

// An answer file is text for a window: held to what a view shows.
TAnswerRead ReadAnswerFile(const std::string& answer) {
    TAnswerRead read;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(answer, ec)) {
        read.Result = TAnswerRead::Missing;
        return read;
    }
    try {
        // Decoded text may take twice its bytes (UTF-16); the limits then apply to the text.
        const std::string bytes =
            UnpackFile(answer, 0, {}, uint32_t(2 * kViewTextLimits.MaxBytes + 2));
        read.Html = DecodeTextJoined(bytes, kViewTextLimits);
        read.Result = TAnswerRead::Read;
    } catch (const EContainerTooLarge& e) {
        read.Result = TAnswerRead::TooLarge;
        read.Error = e.what();
    } catch (const std::exception& e) {
        read.Result = TAnswerRead::Damaged;
        read.Error = e.what();
    }
    return read;
}

std::string RandomTempName(const std::string& dir) {
    // Static, so later calls continue one random sequence instead of seeding again.
    static std::mt19937 random{std::random_device{}()};
    // The number is appended directly, so dir must end with a separator.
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
    // The batch taken from the page: formulas still to convert, and the drawing calls of
    // those converted, which go into the page together.
    std::deque<std::pair<std::string, std::string>> Taken; // formula, suffix
    std::string Calls;
    bool OneByOne = false; // the batch in Taken did not convert in one call
};

// Formulas read from the page in one script, so a page with many formulas costs one round
// trip per batch, not several per formula.
constexpr size_t kFormulaBatch = kMaxQueuedFormulas;

// Reads the formula elements of a batch and clears them (removing a numbered element and its
// command frame's marker, as one at a time did); answers a JSON array with a value per
// element, null where the page has no such element.
std::string TakeFormulasScript(const std::vector<std::string>& suffixes) {
    std::string list;
    for (const std::string& suffix : suffixes)
        list += (list.empty() ? "" : ",") + JsStringLiteral(suffix);
    return "(function(list){var out=[];for(var i=0;i<list.length;i++){var s=list[i],"
           "e=document.getElementById(s===''?'LX_MathRender':'LX_MathRender_'+s);"
           "if(!e||e.value===undefined||e.value===null){out.push(null);continue;}"
           "var v=String(e.value);e.value='';if(s!==''){e.remove();"
           "var d=document.getElementById('documentComplete_'+s);if(d)d.remove();}"
           "out.push(v);}return JSON.stringify(out);})([" +
           list + "])";
}

std::string FormulaElementId(const std::string& suffix) {
    return suffix.empty() ? "LX_MathRender" : "LX_MathRender_" + suffix;
}

// The page's call that shows one converted formula.
void AddDrawingCall(std::string& calls, const std::string& converted, const std::string& suffix) {
    WriteLog("WebBrowserDocumentComplete." + FormulaElementId(suffix) + " 解析后的公式", "...");
    calls += "LXLatexEngine.RenderMath(" + JsStringLiteral(converted);
    if (!suffix.empty()) calls += "," + JsStringLiteral(suffix);
    calls += ");";
}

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

// Takes the page's waiting formulas (a batch at a time) and converts them one after another,
// so a page never has more than one conversion pending; the batch is drawn when its last
// formula has its answer (or has none), and then the next batch is taken.
void TCommandChannel::NextFormula(TPage page) {
    if (!page) return;
    TFormulaQueue& queue = TFormulaQueue::Of(page);
    if (queue.Suffixes.empty()) {
        queue.Converting = false;
        return;
    }
    queue.Converting = true;
    std::vector<std::string> batch;
    while (!queue.Suffixes.empty() && batch.size() < kFormulaBatch) {
        batch.push_back(queue.Suffixes.front());
        queue.Suffixes.pop_front();
    }
    page->ExecScript(TakeFormulasScript(batch), [this, page, batch](const std::string& answer) {
        if (!page) return;
        TFormulaQueue& queue = TFormulaQueue::Of(page);
        const auto values = nlohmann::json::parse(answer, nullptr, false);
        for (size_t i = 0; i < batch.size(); ++i) {
            const std::string id = FormulaElementId(batch[i]);
            const bool found = values.is_array() && i < values.size() && values[i].is_string();
            if (!found) {
                Abandon("no element \"" + id + "\"");
                continue;
            }
            const std::string& formula = values[i].get_ref<const std::string&>();
            if (formula.empty()) continue;
            if (formula.size() > kMaxFormulaBytes) {
                WriteLog("WebBrowserDocumentComplete." + id,
                         "formula of " + std::to_string(formula.size()) + " bytes refused");
                continue;
            }
            WriteLog("WebBrowserDocumentComplete." + id, "...");
            queue.Taken.emplace_back(formula, batch[i]);
        }
        ConvertNextTaken(page);
    });
}

void TCommandChannel::ConvertNextTaken(TPage page) {
    if (!page) return;
    TFormulaQueue& queue = TFormulaQueue::Of(page);
    if (queue.Taken.empty()) return DrawTaken(page);
    if (queue.Taken.size() > 1 && !queue.OneByOne) return ConvertTakenTogether(page);
    auto [formula, suffix] = std::move(queue.Taken.front());
    queue.Taken.pop_front();
    if (queue.Taken.empty()) queue.OneByOne = false;
    ShowLatex(page, formula, suffix);
}

// The whole batch in one call of the engine, within the time one formula may take; a batch
// that does not make it goes one formula at a time, each with that time of its own.
void TCommandChannel::ConvertTakenTogether(TPage page) {
    TScriptControl* engine = nullptr;
    try {
        engine = FHost.ScriptEngine ? FHost.ScriptEngine() : nullptr;
    } catch (const std::exception& e) {
        Abandon(e.what());
    }
    if (!engine) {
        Abandon("the host script engine is not loaded");
        TFormulaQueue::Of(page).Taken.clear();
        return DrawTaken(page);
    }
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [formula, suffix] : TFormulaQueue::Of(page).Taken)
        list.push_back(formula);
    std::weak_ptr<TCommandChannel*> alive = FAlive;
    engine->RunInBackground("LXLatexEngine.xmlRenderAll",
                            {list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)},
                            kFormulaTimeoutMs, [alive, page](bool ok, const std::string& text) {
                                QMetaObject::invokeMethod(
                                    QCoreApplication::instance(),
                                    [alive, page, ok, text] {
                                        const auto channel = alive.lock();
                                        if (channel) (*channel)->ConvertedTogether(page, ok, text);
                                    },
                                    Qt::QueuedConnection);
                            });
}

void TCommandChannel::ConvertedTogether(TPage page, bool ok, const std::string& converted) {
    if (!page) return;
    TFormulaQueue& queue = TFormulaQueue::Of(page);
    const auto markups = ok ? nlohmann::json::parse(converted, nullptr, false) : nlohmann::json();
    if (!markups.is_array() || markups.size() != queue.Taken.size()) {
        if (!ok) WriteLog("WebBrowserDocumentComplete.LX_MathRender", "batch: " + converted);
        queue.OneByOne = true;
        return ConvertNextTaken(page);
    }
    for (size_t i = 0; i < markups.size(); ++i) {
        const std::string& suffix = queue.Taken[i].second;
        if (!markups[i].is_string()) continue;
        AddDrawingCall(queue.Calls, markups[i].get_ref<const std::string&>(), suffix);
    }
    queue.Taken.clear();
    DrawTaken(page);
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
        return ConvertNextTaken(page);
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
    if (ok) {
        AddDrawingCall(TFormulaQueue::Of(page).Calls, converted, suffix);
    } else {
        Abandon(converted);
    }
    ConvertNextTaken(page);
}

// Draws the converted formulas of a batch in one script, then takes the next batch.
void TCommandChannel::DrawTaken(TPage page) {
    TFormulaQueue& queue = TFormulaQueue::Of(page);
    const std::string calls = std::move(queue.Calls);
    queue.Calls.clear();
    NextFormula(page);
    if (calls.empty()) return;
    // A page that asks before it had the engine scripts gets them first.
    page->ExecScript("typeof LXLatexEngine==='object'&&!!LXLatexEngine.RenderMath",
                     [this, page, calls](const std::string& ready) {
                         if (!page) return;
                         if (ready == "true") return page->ExecScript(calls);
                         InjectEngineScripts(page, [page, calls] {
                             if (page) page->ExecScript(calls);
                         });
                     });
}

const std::string& TCommandChannel::EngineEntry(const std::string& name) {
    // Any name other than "LaTeXEngine.dat" uses the canvas slot, so a third entry would need a
    // cache of its own.
    std::string& cached = name == "LaTeXEngine.dat" ? FLatexEngine : FCanvasEngine;
    // An empty result does not count as cached, and the pack is asked again on the next call.
    if (cached.empty() && FHost.PackEntry) cached = FHost.PackEntry(name);
    return cached;
}

void TCommandChannel::InjectEngineScripts(TIECompatBrowser* browser, std::function<void()> then) {
    TPage page(browser);
    std::string latex, canvas;
    try {
        // Both entries are loaded before the page is touched, so a failure leaves the page without
        // half of the scripts.
        latex = EngineEntry("LaTeXEngine.dat");
        canvas = EngineEntry("LXCanvas.dat");
    } catch (const std::exception& e) {
        return Abandon(e.what());
    }
    // Each script gets its element (as the encoded script elements had), then runs in the
    // page; this engine does not run encoded script elements itself.
    const auto element = [](const char* id) {
        // Adds an empty script element with the given id, to the body if there is one and to the
        // root element otherwise.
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
        // Read, unpacked and decoded on a thread of its own and bounded, so a hostile answer
        // file neither holds the window nor exhausts memory; the engine scripts follow the
        // answer, so its formulas are drawn.
        std::weak_ptr<TCommandChannel*> alive = FAlive;
        std::thread([alive, page, answer, render, traceModule, traceText] {
            TAnswerRead read = ReadAnswerFile(answer);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [alive, page, answer, read = std::move(read), render, traceModule, traceText] {
                    const auto channel = alive.lock();
                    if (!channel || !page) return;
                    (*channel)->ShowAnswer(page, answer, read);
                    (*channel)->InjectEngineScripts(page, [page, render, traceModule, traceText] {
                        if (!page) return;
                        if (render) page->ExecScript(kRenderScript);
                        WriteLog(traceModule, traceText);
                    });
                },
                Qt::QueuedConnection);
        }).detach();
        return;
    } else if (showAnswer && FHost.PendingAnswerFile) {
        FHost.PendingAnswerFile->reset();
    }
    InjectEngineScripts(page, [page, render, traceModule, traceText] {
        if (!page) return;
        if (render) page->ExecScript(kRenderScript);
        WriteLog(traceModule, traceText);
    });
}

void TCommandChannel::ShowAnswer(TPage page, const std::string& answer, const TAnswerRead& read) {
    switch (read.Result) {
    case TAnswerRead::Missing:
        return page->ExecScript(
            ShowAnswerErrorScript(MsgOr("sAnswerMissing", "找不到答案文件：") + "\n" + answer));
    case TAnswerRead::TooLarge:
        Abandon(read.Error);
        return page->ExecScript(
            ShowAnswerErrorScript(MsgOr("sPaperTooLarge", "此试卷太大或已损坏") + "\n" + answer));
    case TAnswerRead::Damaged:
        Abandon(read.Error);
        return page->ExecScript(ShowAnswerErrorScript(
            MsgOr("sAnswerDamaged", "答案文件已损坏，无法读取：") + "\n" + answer));
    case TAnswerRead::Read:
        break;
    }
    if (FSanitizer.empty()) ReadFileBytes(FHost.SanitizerFile, FSanitizer);
    if (!FSanitizer.empty()) page->ExecScript(SanitizerScript(FSanitizer));
    page->ExecScript(ShowAnswerScript(read.Html));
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

TDialogFlood& TCommandChannel::SiteFlood(TPage page) {
    const QUrl url(QString::fromStdString(page->LocationURL()));
    const std::string site =
        url.host().isEmpty() ? url.scheme().toStdString() : url.host().toLower().toStdString();
    return FSiteFloods[site];
}

bool TCommandChannel::MayRaiseWindow(TPage page) {
    // One window of the channel at a time, over all pages: a page that repeats its command
    // while a box is showing gets nothing more.
    if (!page || FWindowOpen) return false;
    // As for the editors: only the page the user sees raises a window (a save question, a
    // box, the login), never a tab in the background.
    if (FHost.IsActivePage && !FHost.IsActivePage(page)) {
        WriteLog("TCommandChannel",
                 "no window for a page in the background: " + page->LocationURL());
        return false;
    }
    TDialogFlood& flood = page->WindowFlood();
    if (flood.Blocked() || SiteFlood(page).Blocked()) return false;
    const uint32_t now = GetTickCount();
    if ((flood.OfferStop(now) || SiteFlood(page).OfferStop(now)) && FHost.OfferStopWindows) {
        FWindowOpen = true;
        const bool stop = FHost.OfferStopWindows(page);
        FWindowOpen = false;
        if (!page) return false;
        if (stop) {
            page->WindowFlood().Closed(GetTickCount(), true);
            SiteFlood(page).Closed(GetTickCount(), true);
            WriteLog("TCommandChannel", "windows stopped for " + page->LocationURL());
            return false;
        }
    }
    return true;
}

void TCommandChannel::WindowClosed(TPage page) {
    if (!page) return;
    page->WindowFlood().Closed(GetTickCount(), false);
    SiteFlood(page).Closed(GetTickCount(), false);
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
    // The question says who asks.
    if (!MayRaiseWindow(page)) return;
    const QUrl url(QString::fromStdString(page->LocationURL()));
    const std::string site = url.host().isEmpty() ? page->LocationURL() : url.host().toStdString();
    std::string caption = MsgOr("sPaperSaveFromSite", "%s 要保存试卷");
    if (const size_t at = caption.find("%s"); at != std::string::npos) caption.replace(at, 2, site);
    FWindowOpen = true;
    const std::string fileName =
        FHost.AskSaveFile ? FHost.AskSaveFile(filter, caption) : std::string();
    FWindowOpen = false;
    WindowClosed(page);
    if (fileName.empty()) return;
    try {
        const std::string saved =
            SavePaper(fileName, ext, text, FHost.AccountNumber(), attachments, attachmentDir);
        if (FHost.PaperSaved) FHost.PaperSaved(saved);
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
        const auto paper = PaperOfPage(text);
        if (paper)
            SaveAsked(page, "sep|*.sep", std::string(kExamPaperExt), *paper, {},
                      FHost.AttachmentDir);
    });
}

void TCommandChannel::DownloadPaper(TPage page) {
    if (!LoginGate(page)) return;
    page->GetElementValue("DownloadPaper", [this, page](bool found, const std::string& text) {
        if (!found) return Abandon("no element \"DownloadPaper\"");
        if (!page) return;
        const auto read = PaperOfPage(text);
        if (!read) return;
        const TPaperText paper = *read;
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
                        const std::string saved =
                            SavePaper(target, kPaperDownloadExt, paper, FHost.AccountNumber(), {},
                                      FHost.AttachmentDir);
                        if (FHost.PaperSaved) FHost.PaperSaved(saved);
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
        const auto read = PaperOfPage(text);
        if (!read) return;
        const TPaperText paper = *read;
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
            text = DecodeTextLines(UnpackContent(bytes, uint32_t(2 * TTextLimits{}.MaxBytes + 2)));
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
