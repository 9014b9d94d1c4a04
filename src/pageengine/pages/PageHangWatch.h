#pragma once
// Notices a page whose renderer no longer answers (a script in an endless loop): while the page
// is shown, a tiny script is sent to it every second; when none has come back for a few
// seconds, the user is offered to wait or to end the page's renderer, and the crash notice
// then stands in for the page. An address loaded into a page that does not answer ends its
// renderer first, so the address always loads.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QMessageBox;
class QWebEnginePage;
class QWidget;

namespace ovx {

class TPageHangWatch : public QObject {
public:
    // isShown: whether the user sees the page now (only then is it probed).
    TPageHangWatch(QWebEnginePage* page, QWidget* dialogParent, std::function<bool()> isShown,
                   QObject* parent);
    ~TPageHangWatch() override;

    static constexpr int kProbeMs = 1000;
    // How long without an answer before the offer (5 s; tests take less).
    void SetHangMs(int ms) { FHangMs = ms; }
    // A script has been waiting for at least ms.
    bool Unresponsive(int ms) const;

    // Runs load (the page's own navigation) and makes sure it happens: on a page that does not
    // answer, the renderer is ended first and load runs again once it has gone.
    void Load(std::function<void()> load);
    // Ends the page's renderer process (never this process).
    void EndRenderer();

    // The offer; true: end the page. Unset: a box of its own that does not block the window.
    std::function<bool()> AskWaitOrStop;

private:
    void Tick();
    void Answered(unsigned probe);
    void Forget();
    void Offer();
    void OfferAnswered(bool stop);

    QWebEnginePage* FPage;
    QPointer<QWidget> FDialogParent;
    std::function<bool()> FIsShown;
    QTimer FTimer;
    int FHangMs = 5000;
    unsigned FProbe = 0;    // number of the last probe sent
    bool FWaiting = false;  // the last probe has not come back
    qint64 FSentAt = 0;     // when it was sent (ms, monotonic)
    qint64 FSentToPid = 0;  // the renderer it went to
    qint64 FOfferAfter = 0; // no offer before this time (the user chose to wait)
    bool FOffering = false;
    QPointer<QMessageBox> FBox;
    std::function<void()> FLoadAfterEnd; // an address to load once the renderer has gone
    std::function<void()> FLoadToCheck;  // an address loaded while a probe was waiting
    qint64 FLoadedAt = 0;
};

} // namespace ovx
