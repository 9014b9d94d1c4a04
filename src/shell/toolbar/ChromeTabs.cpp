#include "shell/toolbar/ChromeTabs.h"

#include "shell/core/ShellTexts.h"
#include "shell/core/TabRules.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace ovx {
namespace {

QIcon SpinnerIcon() {
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 120, 215), 2));
    p.drawArc(QRectF(2, 2, 10, 10), 90 * 16, 270 * 16);
    return QIcon(pm);
}

QString Text(const char* key) {
    return QString::fromStdString(ShellMessage(key));
}

constexpr int kPinnedTabWidth = 44;

// The tabs of the strip: pinned ones are narrow, and a drag ends with them still in front.
class TStripBar : public QTabBar {
public:
    explicit TStripBar(QWidget* parent) : QTabBar(parent) {}
    std::function<bool(int index)> IsPinned;
    std::function<void()> OnDragEnd;

protected:
    QSize tabSizeHint(int index) const override {
        const QSize size = QTabBar::tabSizeHint(index);
        if (!IsPinned || !IsPinned(index)) return size;
        // As high as a tab with a caption: a pinned tab shows none, and the strip keeps its
        // height.
        const int captionHeight = fontMetrics().height() +
                                  style()->pixelMetric(QStyle::PM_TabBarTabVSpace, nullptr, this);
        return QSize(kPinnedTabWidth, std::max(size.height(), captionHeight));
    }
    QSize minimumTabSizeHint(int index) const override {
        return IsPinned && IsPinned(index) ? tabSizeHint(index)
                                           : QTabBar::minimumTabSizeHint(index);
    }
    void paintEvent(QPaintEvent* e) override {
        QTabBar::paintEvent(e);
        if (!hasFocus() || currentIndex() < 0) return;
        // The style's own focus mark on a tab is a faint dotted line: a ring the keyboard
        // user sees on any skin.
        QPainter p(this);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawRoundedRect(QRectF(tabRect(currentIndex())).adjusted(1, 1, -1, -1), 3, 3);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        QTabBar::mouseReleaseEvent(e);
        // After the bar has put the dragged tab down.
        if (OnDragEnd) QTimer::singleShot(0, this, [this] { OnDragEnd(); });
    }
};

bool CarriesAddress(const QMimeData* data) {
    return data && (data->hasUrls() || data->hasText());
}

} // namespace

TChromeTabs::TChromeTabs(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(2);
    auto* bar = new TStripBar(this);
    bar->IsPinned = [this](int index) { return PinnedAt(index); };
    bar->OnDragEnd = [this] { KeepPinnedFirst(); };
    FBar = bar;
    FBar->setTabsClosable(true);
    FBar->setMovable(true);
    FBar->setExpanding(false);
    FBar->setUsesScrollButtons(true);
    FBar->setElideMode(Qt::ElideRight);
    FBar->setDocumentMode(true);
    FBar->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 60px; max-width: 200px; }"));
    layout->addWidget(FBar, 0);
    FAdd = new QToolButton(this);
    FAdd->setText(QStringLiteral("+"));
    FAdd->setAutoRaise(true);
    FAddEx = new QToolButton(this);
    FAddEx->setText(QStringLiteral("+⚡"));
    FAddEx->setAutoRaise(true);
    RefreshTexts();
    // The strip lies on the skin's frame, which may be dark: the add buttons bring their own
    // light ground so they read on any skin.
    for (QToolButton* add : {FAdd, FAddEx})
        add->setStyleSheet(
            QStringLiteral("QToolButton { background: rgba(255, 255, 255, 215); color: #202020;"
                           " border: none; border-radius: 3px; padding: 1px 6px; }"
                           "QToolButton:hover { background: white; }"));
    layout->addWidget(FAdd);
    layout->addWidget(FAddEx);
    layout->addStretch(1);
    setMinimumHeight(32);

    connect(FAdd, &QToolButton::clicked, this, [this] {
        if (OnButtonAddClick) OnButtonAddClick();
    });
    connect(FAddEx, &QToolButton::clicked, this, [this] {
        if (OnButtonAddExClick) OnButtonAddExClick();
    });
    connect(FBar, &QTabBar::tabCloseRequested, this, [this](int index) {
        // Pinned tabs have no close button; this guards against a stray request.
        if (FPinned.contains(TagAt(index))) return;
        if (OnButtonCloseTabClick) OnButtonCloseTabClick(index);
    });
    setAcceptDrops(true);
    connect(FBar, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && OnActiveTabChanged) OnActiveTabChanged(index);
    });
    FBar->setContextMenuPolicy(Qt::NoContextMenu); // the strip's own menu covers the tabs
}

void TChromeTabs::RefreshTexts() {
    FAdd->setToolTip(Text("StrNewTabEx"));
    FAddEx->setToolTip(Text("StrNewTab"));
    // Their captions are signs; a reader says the hint.
    FAdd->setAccessibleName(FAdd->toolTip());
    FAddEx->setAccessibleName(FAddEx->toolTip());
}

int TChromeTabs::AddTab(const QString& caption, int tag) {
    const QSignalBlocker block(FBar); // the caller shows the page once the tab is set up
    const int index = FBar->addTab(caption);
    FBar->setTabData(index, tag);
    FBar->setTabToolTip(index, caption);
    FCaptions.insert(tag, caption);
    FBar->setCurrentIndex(index);
    return index;
}

void TChromeTabs::RemoveTab(int index) {
    const int tag = TagAt(index);
    FPinned.remove(tag);
    FCaptions.remove(tag);
    FSiteIcons.remove(tag);
    FSpinning.remove(tag);
    delete FSpareCloseButtons.take(tag);
    FBar->removeTab(index);
}

bool TChromeTabs::PinnedAt(int index) const {
    return index >= 0 && index < FBar->count() && FPinned.contains(TagAt(index));
}

int TChromeTabs::PinnedCount() const {
    int pinned = 0;
    for (int i = 0; i < FBar->count(); ++i)
        pinned += PinnedAt(i) ? 1 : 0;
    return pinned;
}

void TChromeTabs::SetPinned(int index, bool pinned) {
    if (index < 0 || index >= FBar->count() || PinnedAt(index) == pinned) return;
    const int tag = TagAt(index);
    if (pinned)
        FPinned.insert(tag);
    else
        FPinned.remove(tag);
    // A newly pinned tab joins the end of the pinned ones; an unpinned one leads the rest.
    FBar->moveTab(index,
                  TabPlace(pinned ? FBar->count() : 0, FBar->count(), PinnedCount(), pinned));
    SetCloseButtonShown(IndexOfTag(tag), !pinned);
    ShowTab(IndexOfTag(tag)); // also gives the tab its new size
}

void TChromeTabs::MoveTab(int index, int place) {
    if (index < 0 || index >= FBar->count()) return;
    const int to = TabPlace(place, FBar->count(), PinnedCount(), PinnedAt(index));
    if (to != index) FBar->moveTab(index, to);
}

QTabBar::ButtonPosition TChromeTabs::CloseSide() const {
    return QTabBar::ButtonPosition(
        FBar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, FBar));
}

void TChromeTabs::SetCloseButtonShown(int index, bool shown) {
    // A pinned tab's own close button waits, hidden, until the tab is unpinned: remaking the
    // buttons would leave the old ones on show until their deferred deletion.
    const int tag = TagAt(index);
    const QTabBar::ButtonPosition side = CloseSide();
    if (!shown) {
        QWidget* button = FBar->tabButton(index, side);
        if (!button) return;
        FBar->setTabButton(index, side, nullptr); // hides it
        FSpareCloseButtons.insert(tag, button);
        return;
    }
    QWidget* button = FSpareCloseButtons.take(tag);
    if (!button || FBar->tabButton(index, side)) return;
    // Hidden under the mouse (the menu's click), it would come back drawn as hovered.
    button->setAttribute(Qt::WA_UnderMouse, false);
    FBar->setTabButton(index, side, button);
}

void TChromeTabs::KeepPinnedFirst() {
    int next = 0;
    for (int i = 0; i < FBar->count(); ++i)
        if (PinnedAt(i)) {
            if (i != next) FBar->moveTab(i, next);
            ++next;
        }
}

void TChromeTabs::dragEnterEvent(QDragEnterEvent* e) {
    if (CarriesAddress(e->mimeData())) e->acceptProposedAction();
}

void TChromeTabs::dragMoveEvent(QDragMoveEvent* e) {
    if (CarriesAddress(e->mimeData())) e->acceptProposedAction();
}

void TChromeTabs::dropEvent(QDropEvent* e) {
    if (!CarriesAddress(e->mimeData())) return;
    const int tab = FBar->tabAt(FBar->mapFrom(this, e->position().toPoint()));
    e->acceptProposedAction();
    if (OnDrop) OnDrop(tab, e->mimeData());
}
int TChromeTabs::Count() const {
    return FBar->count();
}
int TChromeTabs::ActiveIndex() const {
    return FBar->currentIndex();
}
void TChromeTabs::SetActiveIndex(int index) {
    FBar->setCurrentIndex(index);
}
int TChromeTabs::TagAt(int index) const {
    const QVariant v = FBar->tabData(index);
    return v.isValid() ? v.toInt() : -1;
}
int TChromeTabs::IndexOfTag(int tag) const {
    for (int i = 0; i < FBar->count(); ++i)
        if (TagAt(i) == tag) return i;
    return -1;
}
QString TChromeTabs::CaptionAt(int index) const {
    return FCaptions.value(TagAt(index), FBar->tabText(index));
}
void TChromeTabs::SetCaption(int index, const QString& caption) {
    if (index < 0 || index >= FBar->count()) return;
    FCaptions.insert(TagAt(index), caption);
    ShowTab(index);
}
void TChromeTabs::SetSpinner(int index, bool loading) {
    if (index < 0 || index >= FBar->count()) return;
    if (loading)
        FSpinning.insert(TagAt(index));
    else
        FSpinning.remove(TagAt(index));
    ShowTab(index);
}
bool TChromeTabs::SpinnerAt(int index) const {
    return index >= 0 && index < FBar->count() && FSpinning.contains(TagAt(index));
}
void TChromeTabs::SetSiteIcon(int index, const QIcon& icon) {
    if (index < 0 || index >= FBar->count()) return;
    FSiteIcons.insert(TagAt(index), icon);
    ShowTab(index);
}
void TChromeTabs::ShowTab(int index) {
    if (index < 0 || index >= FBar->count()) return;
    const int tag = TagAt(index);
    const bool pinned = FPinned.contains(tag);
    const QString caption = FCaptions.value(tag);
    // A pinned tab has room for an icon, not for words: a cut caption ("L...") says nothing.
    FBar->setTabText(index, pinned ? QString() : caption);
    FBar->setTabToolTip(index, caption);
    QIcon icon;
    if (FSpinning.contains(tag))
        icon = SpinnerIcon();
    else if (pinned)
        icon = FSiteIcons.value(tag).isNull() ? style()->standardIcon(QStyle::SP_FileIcon)
                                              : FSiteIcons.value(tag);
    FBar->setTabIcon(index, icon);
}

QMenu* TChromeTabs::BuildContextMenu(const QPoint& pos) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setWindowTitle(Text("StrTabMenu"));
    menu->addAction(Text("StrNewTab"), this, [this] {
        if (OnButtonAddExClick) OnButtonAddExClick();
    });
    menu->addAction(Text("StrNewTabEx"), this, [this] {
        if (OnButtonAddClick) OnButtonAddClick();
    });
    menu->addSeparator();
    QAction* fav = menu->addAction(Text("StrShowFav"));
    fav->setCheckable(true);
    fav->setChecked(FShowFav);
    connect(fav, &QAction::toggled, this, [this](bool on) {
        FShowFav = on;
        if (OnShowFavClick) OnShowFavClick(on);
    });
    menu->addSeparator();
    const int tab = FBar->tabAt(FBar->mapFrom(this, pos));
    if (tab >= 0) {
        const int tag = TagAt(tab);
        // Deleting a tab closes its page too: a page without a tab could never be reached.
        menu->addAction(Text("StrDeleteTab"), this, [this, tag] {
            const int index = IndexOfTag(tag);
            if (index >= 0 && OnButtonCloseTabClick) OnButtonCloseTabClick(index);
        });
        menu->addSeparator();
        const bool pinned = FPinned.contains(tag);
        menu->addAction(Text(pinned ? "StrUnpinThisTab" : "StrPinThisTab"), this,
                        [this, tag, pinned] { SetPinned(IndexOfTag(tag), !pinned); });
        menu->addSeparator();
    }
    auto* group = new QActionGroup(menu);
    for (int i = 0; i < FBar->count(); ++i) {
        const QString caption =
            FBar->tabText(i).isEmpty() ? Text("StrNoCaption") : FBar->tabText(i);
        QAction* item = menu->addAction(caption);
        item->setCheckable(true);
        item->setChecked(i == FBar->currentIndex());
        group->addAction(item);
        const int tag = TagAt(i);
        connect(item, &QAction::triggered, this, [this, tag] {
            const int index = IndexOfTag(tag);
            if (index >= 0) FBar->setCurrentIndex(index);
        });
    }
    return menu;
}

void TChromeTabs::contextMenuEvent(QContextMenuEvent* e) {
    BuildContextMenu(e->pos())->popup(e->globalPos());
}

void TChromeTabs::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    QWidget* w = window();
    // Let the window system move the window where it can; otherwise move it ourselves.
    if (w->windowHandle() && w->windowHandle()->startSystemMove()) return;
    FDragging = true;
    FDragOffset = e->globalPosition().toPoint() - w->frameGeometry().topLeft();
}

void TChromeTabs::mouseMoveEvent(QMouseEvent* e) {
    if (FDragging && !window()->isMaximized())
        window()->move(e->globalPosition().toPoint() - FDragOffset);
}

void TChromeTabs::mouseReleaseEvent(QMouseEvent*) {
    FDragging = false;
}

void TChromeTabs::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    QWidget* w = window();
    w->isMaximized() ? w->showNormal() : w->showMaximized();
}

} // namespace ovx
