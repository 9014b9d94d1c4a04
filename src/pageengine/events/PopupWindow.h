#pragma once
// A pop-up that does not become a page (an "about:blank" target, or every pop-up when the
// options say so) opens in a window of its own, as the engine would open it by itself.
#include <QWebEngineView>

class QWebEngineProfile;

namespace ovx {

class TPopupWindow : public QWebEngineView {
public:
    // Opens a new window and returns its page; the window deletes itself when closed.
    static QWebEnginePage* Open(QWebEngineProfile* profile);
    // Windows opened so far and still open (tests).
    static int OpenCount();
    // The pop-up window showing page, or null when page is not in one.
    static TPopupWindow* Of(const QWebEnginePage* page);

private:
    explicit TPopupWindow(QWebEngineProfile* profile);
    ~TPopupWindow() override;
};

} // namespace ovx
