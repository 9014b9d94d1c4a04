#pragma once
// The compatibility engine: a web view in its own profile that behaves, towards the rest of
// the program, like the old embedded browser control of ktIE pages.
//
// Events (assign what you need; each runs on the UI thread):
//   OnDocumentComplete(url, topLevel)  a document finished loading: the top-level document
//       (on load end) and every frame (on its load event), each with its own address.
//       "about:" command addresses a frame (or the page) tries to load are cancelled and
//       reported here instead, without replacing anything.
//   OnNavigateComplete(url)   the page's address changed or a document completed.
//   OnTitleChange(title)  OnStatusTextChange(text)  (window.status assignments, link hover)
//   OnDownloadBegin()  OnDownloadComplete()   a load of the page starts / ends.
//   OnNewWindow()  a page asks for a new window; return the browser that takes it, or null
//       to refuse. Script may ask only right after the user acted on the page; while
//       PopupsKilled says so, only a link the user clicked opens a window.
//   OnWindowClosing()  the page's script asks to close its window (window.close()).
//   OnAddFavorite(url, title)  the page called window.external.AddFavorite right after the
//       user acted on it, with a web address: show the browser's add-to-favorites dialog.
//   OnExternalScheme(url)  a link or script of the page asks for an address of a scheme the
//       engine does not load itself (a desktop program's); nothing is started without it.
//
// Commands count only when they come from the top-level document or a frame of its origin:
// the injected script of those documents alone knows this page's command token.
#include "pageengine/events/DialogFlood.h"
#include "pageengine/events/UserActivation.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QDialog;
class QWebEngineProfile;
class QWebEngineView;
class QWebEnginePage;

namespace ovx {

class TIECompatPage;
class TIEContentInterceptor;
class TIEShimHost;

// The six content filters of the settings menu.
struct TContentFilters {
    bool NoImage = false;
    bool NoVideo = false;
    bool NoBgsound = false;
    bool NoJava = false;
    bool NoScript = false;
    bool NoActivex = false;
};

// Download-control options of a compatibility page.
enum TDownloadControl : unsigned {
    dcDownloadImages = 1u << 0,
    dcDownloadVideos = 1u << 1,
    dcDownloadBGSounds = 1u << 2,
    dcDontExecuteJava = 1u << 3,
    dcDontExecuteScripts = 1u << 4,
    dcDontDownloadActiveX = 1u << 5,
    dcDontExecuteActiveX = 1u << 6,
};
unsigned DownloadControlFromFilters(const TContentFilters& filters);

// Asks for a printer and prints the view's page on it.
void PrintWebView(QWebEngineView* view, QWidget* dialogParent);
// The name a print job of the view's page gets: its title, which is also the file name the
// print dialog offers when printing to a file.
QString PrintJobName(const QWebEngineView* view);

// Commands of the old ExecWB call that the program uses.
// Preview, page setup, save as, properties and select all are page commands of the shell
// and work the same on both engines.
enum class TIECommand { Print, OpticalZoom };

class TIECompatBrowser : public QWidget {
    Q_OBJECT
public:
    TIECompatBrowser(QWebEngineProfile* profile, unsigned downloadControl,
                     QWidget* parent = nullptr);
    ~TIECompatBrowser() override;

    void Navigate(const std::string& url);
    // For an address that carries a secret: its response stays out of the engine's disk
    // cache, and once loaded it is dropped from the visited links and the page's history.
    void NavigateUncached(const std::string& url);
    void GoBack();
    void GoForward();
    void Refresh();
    void Stop();

    std::string LocationURL() const;  // address of the top-level document
    std::string LocationName() const; // its title
    bool HasDocument() const;         // a load has ended with a document
    bool Busy() const { return FBusy; }

    // Runs code in the page's own script world; errors are swallowed. The callback, when
    // given, receives the value the code evaluates to, converted to text ("" for none).
    void ExecScript(const std::string& code,
                    std::function<void(const std::string&)> done = nullptr);

    // Runs the program's own code (reading the document, switching edit mode) in Qt's
    // application world: it shares the document but not the page's scripts, so it works when
    // the script filter has switched those off. The callback receives the value as text.
    void ExecHostScript(const std::string& code,
                        std::function<void(const std::string&)> done = nullptr);

    // Element access by id in the top-level document; found is false when there is no such
    // element (or, for values, when it has no value).
    using TTextResult = std::function<void(bool found, const std::string& text)>;
    void GetElementValue(const std::string& id, TTextResult done);
    void SetElementValue(const std::string& id, const std::string& value,
                         std::function<void(bool found)> done = nullptr);
    void GetElementInnerHTML(const std::string& id, TTextResult done);
    void SetElementInnerHTML(const std::string& id, const std::string& html,
                             std::function<void(bool found)> done = nullptr);
    void RemoveElement(const std::string& id, std::function<void(bool found)> done = nullptr);
    void SetBodyInnerHTML(const std::string& html, std::function<void(bool ok)> done = nullptr);
    void SetBodyZoom(const std::string& zoom, std::function<void(bool ok)> done = nullptr);
    void GetBodyZoom(TTextResult done);

    // Print, preview, page setup, save as, properties, select all; OpticalZoom takes the
    // percentage (e.g. 150).
    void ExecWB(TIECommand command, int argument = 0);

    void SetDownloadControl(unsigned options);
    unsigned DownloadControl() const { return FDownloadControl; }

    // A document's identity: changes with every top-level load, so an answer meant for one
    // document never reaches the next.
    uint64_t DocumentSerial() const { return FDocumentSerial; }
    // Whether a report carries the token of this page's trusted documents.
    bool IsCommandToken(std::string_view token) const {
        return !token.empty() && token == FCommandToken;
    }
    // Every window the page can raise (script dialogs, the command channel's boxes, save
    // dialogs, logins, editors) counts here; the user may stop them for the document.
    TDialogFlood& WindowFlood() { return FWindowFlood; }
    // Runs a dialog of the page; closing the page rejects it (and any that follow).
    int RunModal(QDialog& dialog);
    void EndDialogs();

    // A download of the page starts: did the user start it (a click or key on the page just
    // before, or the address the program loaded for the user)? Uses that action up, so a
    // page's further downloads are not the user's.
    bool DownloadStartedByUser(const QUrl& address);
    // Whether the user clicked or typed on the page just before; uses that action up.
    bool ConsumeUserAction();
    // A question about one of the page's downloads is one of its windows: false when they are
    // stopped, or the user stops them at the offer that follows quick repeats.
    bool MayAskForDownload();
    void DownloadQuestionClosed();

    void SetFocusToDocument();
    QWebEngineView* View() const { return FView; }
    QWebEnginePage* Page() const;
    TIEShimHost* ShimHost() const { return FShimHost; }

    std::function<void(const std::string& url, bool topLevel)> OnDocumentComplete;
    std::function<void(const std::string& url)> OnNavigateComplete;
    std::function<void(const std::string& title)> OnTitleChange;
    std::function<void(const std::string& text)> OnStatusTextChange;
    std::function<void()> OnDownloadBegin;
    std::function<void()> OnDownloadComplete;
    std::function<TIECompatBrowser*()> OnNewWindow;
    std::function<void()> OnWindowClosing;
    std::function<void(const std::string& url, const std::string& title)> OnAddFavorite;
    std::function<void(const std::string& url)> OnExternalScheme;
    // The advertisement switch: script-opened windows are refused even after a click.
    std::function<bool()> PopupsKilled;

private:
    friend class TIECompatPage;
    void HandleReport(const std::string& consoleLine);
    void HandleCommandNavigation(const std::string& aboutAddress, bool mainFrame);
    void HandleLoadStarted();
    void HandleLoadFinished(bool ok);
    // A new window for the page: the user's activation goes with it.
    TIECompatBrowser* OpenNewWindow();
    void ForgetUncachedAddress();
    void ApplyDownloadControl();
    void RunForText(const std::string& script, TTextResult done);
    void RunForBool(const std::string& script, std::function<void(bool)> done);
    // alert (no result), confirm and prompt of the page's scripts, with the flood guard.
    enum class TJsDialog { Alert, Confirm, Prompt };
    bool RunJsDialog(TJsDialog kind, const QUrl& origin, const QString& text,
                     const QString& defaultText, QString* result);

    QWebEngineView* FView = nullptr;
    TIECompatPage* FPage = nullptr;
    TIEContentInterceptor* FInterceptor = nullptr;
    TIEShimHost* FShimHost = nullptr;
    QUrl FUncachedAddress; // loading; forgotten from history once loaded
    unsigned FDownloadControl = 0;
    bool FBusy = false;
    bool FHasDocument = false;
    // Cancelling a top-level command navigation still makes the engine report a load that
    // started and failed; those two signals are not real loads.
    int FCancelledTopLoads = 0;
    std::string FCommandToken; // random, per page; only trusted documents' script holds it
    uint64_t FDocumentSerial = 0;
    TDialogFlood FWindowFlood;
    TUserActivation FActivation;
    QUrl FHoveredLink; // the link under the pointer, which a click opens
    std::vector<QPointer<QDialog>> FDialogs;
    bool FEndingDialogs = false;
};

} // namespace ovx
