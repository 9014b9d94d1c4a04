/*
 * Builds the find bar's widgets and turns typing, the buttons, Enter and Esc into searches of the
 * page. Each of these searches goes through Find, whose answer comes back later to ShowResult,
 * which stores the two counts and writes them into the label. One event filter serves two objects:
 * the panel, whose resizing moves the bar, and the edit, whose Enter and Esc it takes.
 */
#include "pageengine/events/SearchTextBar.h"

#include "pageengine/events/PageTexts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

namespace ovx {

TSearchTextBar::TSearchTextBar(QWidget* panel, QWebEnginePage* page, QWidget* browser)
    : QFrame(panel), FPage(page), FBrowser(browser) {
    setObjectName(QStringLiteral("ovxFindBar"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    setFixedSize(372, 35);
    FEditSearch = new QLineEdit(this);
    FEditSearch->setGeometry(3, 3, 268, 25);
    FMatches = new QLabel(FEditSearch);
    FMatches->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    FMatches->setStyleSheet(QStringLiteral("color: #777; background: transparent;"));
    // The count lies over the right end of the edit: x is 268 - 64 = 204 and the width 60, so it
    // ends at 264. The text margin of 64 set next keeps long input from running under it.
    FMatches->setGeometry(268 - 64, 0, 60, 25);
    FEditSearch->setTextMargins(0, 0, 64, 0);
    FEditSearch->installEventFilter(this);
    FEditSearch->setAccessibleName(PageText("sFindText", "查找内容"));
    auto button = [this](const char* text, int x, const char* key, const char* tip) {
        auto* b = new QToolButton(this);
        b->setText(QString::fromUtf8(text));
        b->setGeometry(x, 3, 25, 25);
        b->setToolTip(PageText(key, tip));
        b->setAccessibleName(b->toolTip()); // the captions are signs
        return b;
    };
    FButtonGoBack = button("▲", 279, "sFindPrevious", "上一个");
    FButtonGoForward = button("▼", 310, "sFindNext", "下一个");
    FButtonClose = button("✖", 341, "sClose", "关闭");
    // The arrow buttons pass the focus on to the browser, while typing and Enter leave it in the
    // edit.
    connect(FButtonGoBack, &QToolButton::clicked, this, [this] { Find(false, true); });
    connect(FButtonGoForward, &QToolButton::clicked, this, [this] { Find(true, true); });
    connect(FButtonClose, &QToolButton::clicked, this, [this] { Close(); });
    // Searching as the user types, from the top of the page.
    connect(FEditSearch, &QLineEdit::textEdited, this, [this] { Find(true, false); });
    panel->installEventFilter(this);
    hide();
}

void TSearchTextBar::Place() {
    // Keeps 20 pixels to the right edge: in a panel 1000 wide, x is 1000 - 372 - 20 = 608.
    move(parentWidget()->width() - width() - 20, 0);
}

void TSearchTextBar::Open() {
    FEditSearch->clear();
    FMatches->clear();
    FActiveMatch = FMatchCount = 0;
    Place();
    show();
    raise();
    FEditSearch->setFocus();
}

void TSearchTextBar::Close() {
    FPage->findText(QString()); // stops the search and clears the selection
    FActiveMatch = FMatchCount = 0;
    hide();
    if (FBrowser) FBrowser->setFocus();
}

void TSearchTextBar::Find(bool forward, bool focusBrowser) {
    const QString text = FEditSearch->text();
    QWebEnginePage::FindFlags flags;
    if (!forward) flags |= QWebEnginePage::FindBackward;
    // The answer may arrive after the bar has been deleted along with its panel; the QPointer is
    // null by then.
    QPointer<TSearchTextBar> self(this);
    FPage->findText(text, flags, [self](const QWebEngineFindTextResult& result) {
        if (self) self->ShowResult(result);
    });
    // Clears the count at once instead of waiting for the engine's answer.
    if (text.isEmpty()) {
        FMatches->clear();
        FActiveMatch = FMatchCount = 0;
    }
    if (focusBrowser && FBrowser) FBrowser->setFocus();
}

void TSearchTextBar::ShowResult(const QWebEngineFindTextResult& result) {
    FActiveMatch = result.activeMatch();
    FMatchCount = result.numberOfMatches();
    // An answer to an earlier search may come in after the edit was emptied; the label stays blank
    // then.
    if (FEditSearch->text().isEmpty())
        FMatches->clear();
    else
        FMatches->setText(QStringLiteral("%1/%2").arg(FActiveMatch).arg(FMatchCount));
}

bool TSearchTextBar::eventFilter(QObject* watched, QEvent* event) {
    // A hidden bar is not moved, since Open places it before showing it.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) Place();
    if (watched == FEditSearch) {
        // The edit keeps Enter and Esc for itself, ahead of any window shortcut.
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            const bool esc = key->key() == Qt::Key_Escape;
            if (!enter && !esc) return false;
            // Accepting the override makes Qt send the same key again as a KeyPress, which is
            // where it acts.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            // Shift+Enter searches backward.
            if (esc)
                Close();
            else
                Find(!(key->modifiers() & Qt::ShiftModifier), false);
            return true;
        }
    }
    return false;
}

} // namespace ovx
