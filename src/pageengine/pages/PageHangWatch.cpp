#include "pageengine/pages/PageHangWatch.h"

#include "pageengine/events/PageTexts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <csignal>
#include <utility>

namespace ovx {
namespace {

// A script the page answers after the load has been waiting this long means the renderer
// works; one that has not come back by then means the load is stuck behind the page's script.
constexpr int kLoadStuckMs = 4000;
// An address typed into a page that has not answered for this long ends its renderer at once.
constexpr int kLoadIntoHungMs = 1500;

qint64 Now() {
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

} // namespace

TPageHangWatch::TPageHangWatch(QWebEnginePage* page, QWidget* dialogParent,
                               std::function<bool()> isShown, QObject* parent)
    : QObject(parent), FPage(page), FDialogParent(dialogParent), FIsShown(std::move(isShown)) {
    FTimer.setInterval(kProbeMs);
    connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
    FTimer.start();
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        Forget();
        if (FBox) FBox->close();
        FLoadToCheck = nullptr;
        if (auto load = std::exchange(FLoadAfterEnd, nullptr)) QTimer::singleShot(0, this, load);
    });
    // A script sent to a renderer that has since been replaced never comes back.
    connect(page, &QWebEnginePage::renderProcessPidChanged, this, [this] { Forget(); });
    // A load that has shown its new address has reached a renderer that works.
    connect(page, &QWebEnginePage::urlChanged, this, [this] { FLoadToCheck = nullptr; });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (!ok) return;
        Forget();
        FLoadToCheck = nullptr;
    });
}

TPageHangWatch::~TPageHangWatch() {
    if (FBox) FBox->deleteLater();
}

bool TPageHangWatch::Unresponsive(int ms) const {
    // Without a renderer (a fresh tab, a download) there is nobody to answer, and nobody stuck.
    return FWaiting && FSentToPid > 0 && FSentToPid == FPage->renderProcessPid() &&
           Now() - FSentAt >= ms;
}

void TPageHangWatch::Forget() {
    FWaiting = false;
    FOfferAfter = 0;
}

void TPageHangWatch::Tick() {
    if (FLoadToCheck) {
        if (Unresponsive(kLoadStuckMs) && Now() - FLoadedAt >= kLoadStuckMs) {
            FLoadAfterEnd = std::exchange(FLoadToCheck, nullptr);
            EndRenderer();
            return;
        }
        if (Now() - FLoadedAt > 4 * kLoadStuckMs) FLoadToCheck = nullptr;
    }
    if (FWaiting && QApplication::activeModalWidget()) {
        // A page waits for its own dialog (an alert) like for the user: no fault of it.
        FSentAt = Now();
        return;
    }
    if (FWaiting) {
        if (!FOffering && Unresponsive(FHangMs) && Now() >= FOfferAfter && FIsShown && FIsShown())
            Offer();
        return;
    }
    if (!FLoadToCheck && !(FIsShown && FIsShown())) return;
    FWaiting = true;
    FSentAt = Now();
    FSentToPid = FPage->renderProcessPid();
    const unsigned probe = ++FProbe;
    QPointer<TPageHangWatch> self(this);
    // In a world of its own: the page's script cannot answer for the renderer.
    FPage->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                         [self, probe](const QVariant&) {
                             if (self) self->Answered(probe);
                         });
}

void TPageHangWatch::Answered(unsigned probe) {
    if (probe != FProbe) return;
    Forget();
    // The page has come back by itself: the question is moot.
    if (FBox) FBox->close();
}

void TPageHangWatch::Load(std::function<void()> load) {
    if (Unresponsive(kLoadIntoHungMs)) {
        FLoadAfterEnd = std::move(load);
        EndRenderer();
        return;
    }
    load();
    FLoadToCheck = std::move(load);
    FLoadedAt = Now();
    if (!FWaiting) Tick();
}

void TPageHangWatch::EndRenderer() {
    const qint64 pid = FPage->renderProcessPid();
    if (pid <= 0 || pid == QApplication::applicationPid()) {
        // No renderer of its own to end: load what was asked for anyway.
        if (auto load = std::exchange(FLoadAfterEnd, nullptr)) load();
        return;
    }
    ::kill(pid_t(pid), SIGKILL);
}

void TPageHangWatch::Offer() {
    FOffering = true;
    if (AskWaitOrStop) {
        OfferAnswered(AskWaitOrStop());
        return;
    }
    const QUrl address = FPage->url();
    QString text = PageText("sPageHung", "此网页没有响应：%s\n您可以等待它响应，或者结束此网页。");
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("%s"),
                 address.host().isEmpty() ? address.toDisplayString() : address.host());
    auto* box = new QMessageBox(QMessageBox::Warning, PageText("sPageHungCaption", "网页无响应"),
                                text, QMessageBox::NoButton, FDialogParent);
    box->setObjectName(QStringLiteral("ovxPageHung"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    QPushButton* wait = box->addButton(PageText("sPageHungWait", "等待"), QMessageBox::RejectRole);
    QPushButton* stop =
        box->addButton(PageText("sPageHungStop", "结束网页"), QMessageBox::DestructiveRole);
    box->setDefaultButton(wait);
    connect(box, &QMessageBox::buttonClicked, this,
            [this, stop](QAbstractButton* button) { OfferAnswered(button == stop); });
    connect(box, &QObject::destroyed, this, [this] { FOffering = false; });
    FBox = box;
    // Not modal: the user may go on with other tabs meanwhile.
    box->show();
}

void TPageHangWatch::OfferAnswered(bool stop) {
    FOffering = false;
    if (stop) {
        EndRenderer();
        return;
    }
    FOfferAfter = Now() + FHangMs;
}

} // namespace ovx
