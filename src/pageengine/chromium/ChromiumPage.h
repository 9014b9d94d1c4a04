#pragma once
// The Qt WebEngine page of a Chromium page: turns the engine's calls and signals into the
// events of the page's event table. Script dialogs and the other modal questions nest the
// event loop here, so the page counts them and can be closed safely while one is open.
#include "pageengine/pages/BasicDcefBrowserEvents.h"

#include <QPointer>
#include <QWebEnginePage>
#include <functional>
#include <vector>

class QDialog;

namespace ovx {

class TChromiumPage : public QWebEnginePage {
public:
    TChromiumPage(QWebEngineProfile* profile, TBasicDcefBrowserEvents& events,
                  QObject* parent = nullptr);

    // Runs a modal dialog as part of an engine call; closing the page rejects it.
    int RunModal(QDialog& dialog);
    bool InModal() const { return FModalDepth > 0; }
    // Rejects every open dialog; done runs once the last of them has returned (at once when
    // none is open). Used to destroy the page only outside the nested loops.
    void EndModals(std::function<void()> done);

    // Text Qt WebEngine passes to javaScriptConfirm for a leave-page question.
    static QString LeavePageText();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override;
    void javaScriptAlert(const QUrl& origin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue,
                          QString* result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

private:
    void Connect();
    // Waits in a nested loop until an answer given later (by the shell) has arrived.
    template <class Pred> void WaitFor(Pred answered);
    bool RunJsDialog(TJsDialogType type, const QUrl& origin, const QString& msg,
                     const QString& defaultValue, QString* result);
    void HandleNewWindow(class QWebEngineNewWindowRequest& request);
    void HandleAuthentication(const QUrl& url, class QAuthenticator* auth, bool isProxy,
                              const QString& proxyHost);

    TBasicDcefBrowserEvents& FEvents;
    int FModalDepth = 0;
    std::vector<QPointer<QDialog>> FDialogs;
    std::function<void()> FAfterModals;
};

} // namespace ovx
