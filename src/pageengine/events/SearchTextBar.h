#pragma once
// The find bar of a page: an edit, "▲" (previous), "▼" (next), "✖" (close) and the match
// count. It floats at the top right of the page's browser panel and follows its width.
#include <QFrame>

class QLabel;
class QLineEdit;
class QToolButton;
class QWebEnginePage;
class QWebEngineFindTextResult;

namespace ovx {

class TSearchTextBar : public QFrame {
public:
    // panel: the browser panel the bar floats in; page: the page searched; browser: the
    // widget that gets the focus back.
    TSearchTextBar(QWidget* panel, QWebEnginePage* page, QWidget* browser);

    // Clears the edit, shows the bar and puts the focus into the edit.
    void Open();
    void Close();
    void Find(bool forward, bool focusBrowser);
    // Current match and number of matches of the last search; 0 / 0 before any.
    int ActiveMatch() const { return FActiveMatch; }
    int MatchCount() const { return FMatchCount; }

    QLineEdit* FEditSearch;
    QToolButton* FButtonGoBack;
    QToolButton* FButtonGoForward;
    QToolButton* FButtonClose;
    QLabel* FMatches;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();
    void ShowResult(const QWebEngineFindTextResult& result);

    QWebEnginePage* FPage;
    QWidget* FBrowser;
    int FActiveMatch = 0;
    int FMatchCount = 0;
};

} // namespace ovx
