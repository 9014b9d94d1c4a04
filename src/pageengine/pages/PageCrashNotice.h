#pragma once
// What a tab shows when its page's renderer process has ended: the reason and a reload
// button. It stands in for the dead page, so it also takes the page's reload keys (F5,
// Ctrl+R), which the page itself no longer receives.
#include <QWebEnginePage>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace ovx {

// The reason for the notice, from the language file.
QString PageCrashReason(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);

class TPageCrashNotice : public QWidget {
public:
    explicit TPageCrashNotice(QWidget* parent = nullptr);

    void ShowFor(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    QString Reason() const;
    QPushButton* ReloadButton() const { return FReload; }

    std::function<void()> OnReload;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QLabel* FTitle;
    QLabel* FReason;
    QPushButton* FReload;
};

} // namespace ovx
