#pragma once
// The tab strip: one tab per page (its data holds the page ID), two add buttons, a context
// menu, and the empty background that moves the frameless main window.
#include <QHash>
#include <QIcon>
#include <QSet>
#include <QTabBar>
#include <QWidget>
#include <functional>

class QMimeData;
class QToolButton;

namespace ovx {

class TChromeTabs : public QWidget {
public:
    explicit TChromeTabs(QWidget* parent = nullptr);

    int AddTab(const QString& caption, int tag); // appended at the end and made active
    void RemoveTab(int index);
    int Count() const;
    int ActiveIndex() const;
    void SetActiveIndex(int index);
    int TagAt(int index) const;
    int IndexOfTag(int tag) const;
    QString CaptionAt(int index) const;
    void SetCaption(int index, const QString& caption);
    void SetSpinner(int index, bool loading);
    bool SpinnerAt(int index) const;
    // The site's icon: a pinned tab shows it instead of its caption.
    void SetSiteIcon(int index, const QIcon& icon);
    // Pinned tabs are narrow, have no close button and lead the strip.
    void SetPinned(int index, bool pinned);
    bool PinnedAt(int index) const;
    int PinnedCount() const;
    // Moves a tab towards place; pinned and other tabs keep to their parts of the strip.
    void MoveTab(int index, int place);
    bool ShowFavChecked() const { return FShowFav; }
    void SetShowFavChecked(bool on) { FShowFav = on; }
    QTabBar* Bar() const { return FBar; }
    QToolButton* AddButton() const { return FAdd; }
    QToolButton* AddExButton() const { return FAddEx; }
    // Takes the hints again from the message list (after a language change).
    void RefreshTexts();

    std::function<void()> OnButtonAddClick;   // blank compatibility page
    std::function<void()> OnButtonAddExClick; // blank Chromium page
    std::function<void(int index)> OnButtonCloseTabClick;
    std::function<void(int index)> OnActiveTabChanged;
    std::function<void(bool checked)> OnShowFavClick;
    // A link, file or text dropped on a tab (its index) or on the empty part (-1).
    std::function<void(int index, const QMimeData* data)> OnDrop;

    // Builds the context menu for a click at pos (in strip coordinates); public for tests.
    class QMenu* BuildContextMenu(const QPoint& pos);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(class QDragEnterEvent* e) override;
    void dragMoveEvent(class QDragMoveEvent* e) override;
    void dropEvent(class QDropEvent* e) override;

private:
    QTabBar::ButtonPosition CloseSide() const;
    void SetCloseButtonShown(int index, bool shown);
    void KeepPinnedFirst();
    // Text and icon of a tab from its caption, spinner, pin and site icon.
    void ShowTab(int index);

    QTabBar* FBar;
    QToolButton* FAdd;
    QToolButton* FAddEx;
    QSet<int> FPinned;                       // tags of pinned tabs
    QHash<int, QWidget*> FSpareCloseButtons; // pinned tabs' close buttons, by tag
    QHash<int, QString> FCaptions;           // by tag: pinned tabs show no text
    QHash<int, QIcon> FSiteIcons;            // by tag
    QSet<int> FSpinning;                     // tags of tabs whose page loads
    bool FShowFav = true;
    bool FDragging = false;
    QPoint FDragOffset;
};

} // namespace ovx
