#pragma once
// The page-to-host command channel of compatibility pages: a frame of the page loads an
// "about:" address, the host reads the command's data from elements of the page, acts, and
// answers with script in the page.
#include "pageengine/events/DialogFlood.h"

#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ovx {

class TIECompatBrowser;
class TProfileFetcher;
class TScriptControl;
struct TAttachment;
class TCommandFolder;
struct TPaperText;

// What the channel needs from the main window.
struct TChannelHost {
    std::function<uint32_t()> AccountNumber; // 0 while nobody is logged in
    std::function<void(int message)> PostToMainWindow;
    // A message box with an error icon (text, caption).
    std::function<void(const std::string& text, const std::string& caption)> ShowError;
    // Asks for a file to save ("sep|*.sep") under the caption given (it names the site that
    // asks); empty when the user cancels.
    std::function<std::string(const std::string& filter, const std::string& caption)> AskSaveFile;
    // A paper was saved (the file written), for the user to see.
    std::function<void(const std::string& fileName)> PaperSaved;
    // A paper or attachment the user asked for could not be written: the file and errno.
    std::function<void(const std::string& fileName, int error)> NotSaved;
    // The host script engine, ready for LXLatexEngine.xmlRender (loaded on first use).
    std::function<TScriptControl*()> ScriptEngine;
    // Text of a resource pack entry (decoded); throws when the pack cannot be read.
    std::function<std::string(const std::string& entry)> PackEntry;
    // Pages of the maker's own sites (by host) and the program's own template pages: they
    // may save papers without asking and learn the program's folder.
    std::function<bool(const std::string& url)> IsMakerPage;
    // The program's own template pages ("file:" inside its "Template/" folder).
    std::function<bool(const std::string& url)> IsTemplatePage;
    // The page the user sees; editors open only for it.
    std::function<bool(TIECompatBrowser* page)> IsActivePage;
    // An editor window is open; further open commands are ignored meanwhile.
    std::function<bool()> EditorOpen;
    // Ties the editor about to open to the page and document that asked for it.
    std::function<void(TIECompatBrowser* page)> BindEditor;
    // The page raised its second window within a short time: true stops its windows.
    std::function<bool(TIECompatBrowser* page)> OfferStopWindows;
    // Whether the pending answer file was meant for this page (its tab).
    std::function<bool(TIECompatBrowser* page)> OwnsAnswerFile;
    std::string* PendingEditorData = nullptr;
    std::optional<std::string>* PendingAnswerFile = nullptr;
    std::string AppPath;       // program folder, trailing '/'
    std::string AttachmentDir; // the program's own temporary folder, trailing '/'
    // DOMPurify (Template/purify.min.js); put into a page that receives an answer file and
    // has no sanitiser of its own.
    std::string SanitizerFile;
    TProfileFetcher* Fetcher = nullptr;
};

// Limits on the formulas a page hands to the host script engine.
inline constexpr size_t kMaxFormulaBytes = 64 * 1024;
inline constexpr int kFormulaTimeoutMs = 2000;
inline constexpr size_t kMaxQueuedFormulas = 256; // per page, waiting behind the running one

// An answer file as read for its page.
struct TAnswerRead {
    enum { Missing, Damaged, TooLarge, Read } Result = Missing;
    std::string Html;  // the text, lines joined by "\n"
    std::string Error; // for the trace
};

class TCommandChannel {
public:
    explicit TCommandChannel(TChannelHost host);
    ~TCommandChannel();

    // Every finished document of a compatibility page, with its address; command addresses
    // start a command, anything else does nothing.
    void DocumentComplete(TIECompatBrowser* browser, const std::string& url);

    // The engine scripts are injected once their entries were read; this reads them now.
    void InjectEngineScripts(TIECompatBrowser* browser, std::function<void()> then = nullptr);

private:
    using TPage = QPointer<TIECompatBrowser>;

    void RenderLatex(TPage page, const std::string& suffix);
    void NextFormula(TPage page);
    void ConvertNextTaken(TPage page);
    void ConvertTakenTogether(TPage page);
    void ConvertedTogether(TPage page, bool ok, const std::string& converted);
    void DrawTaken(TPage page);
    void ShowLatex(TPage page, const std::string& formula, const std::string& suffix);
    void ConvertedLatex(TPage page, bool ok, const std::string& converted,
                        const std::string& suffix);
    bool MayRaiseWindow(TPage page);
    TDialogFlood& SiteFlood(TPage page);
    void WindowClosed(TPage page);
    bool MayFetch(TPage page, const std::string& command);
    void Complete(TPage page, bool showAnswer, bool render, const std::string& traceModule,
                  const std::string& traceText);
    void ShowAnswer(TPage page, const std::string& answer, const TAnswerRead& read);
    void OpenEditor(TPage page, const std::string& elementId, const std::string& traceModule,
                    int message);
    bool LoginGate(TPage page);
    void GetPaper(TPage page);
    void DownloadPaper(TPage page);
    void DownloadSEP(TPage page);
    void DownloadFile(TPage page, bool withAttachments);
    void SaveAsked(TPage page, const std::string& filter, const std::string& ext,
                   const TPaperText& text, const std::vector<TAttachment>& attachments,
                   const std::string& attachmentDir);
    std::vector<TAttachment> AttachmentsFrom(TPage page, bool found, const std::string& json);
    void FetchAttachments(std::vector<TAttachment> list, std::shared_ptr<TCommandFolder> folder,
                          bool announce, std::function<void()> then);
    void FetchPaper(TPage page, const std::string& address,
                    std::function<void(const TPaperText&)> then);
    const std::string& EngineEntry(const std::string& name);

    TChannelHost FHost;
    std::string FLatexEngine, FCanvasEngine; // decoded entries, read on first injection
    bool FWindowOpen = false;                // a box or dialog of the channel is showing
    // Windows raised by each site across its pages and tabs, so ten tabs of one site get the
    // offer to stop them as one page does.
    std::map<std::string, TDialogFlood> FSiteFloods;
    // Answers of the engine thread come back only while the channel exists.
    std::shared_ptr<TCommandChannel*> FAlive;
    std::string FSanitizer; // the sanitiser's script, read on first answer
};

} // namespace ovx
