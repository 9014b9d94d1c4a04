#include "shell/toolbar/ChromeTabs.h"

#include "shell/core/ShellTexts.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QTabBar>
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

} // namespace

TChromeTabs::TChromeTabs(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(2);
    FBar = new QTabBar(this);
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
        // A pinned tab ignores its close button until it is unpinned.
        if (FPinned.contains(TagAt(index))) return;
        if (OnButtonCloseTabClick) OnButtonCloseTabClick(index);
    });
    connect(FBar, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && OnActiveTabChanged) OnActiveTabChanged(index);
    });
    FBar->setContextMenuPolicy(Qt::NoContextMenu); // the strip's own menu covers the tabs
}

void TChromeTabs::RefreshTexts() {
    FAdd->setToolTip(Text("StrNewTabEx"));
    FAddEx->setToolTip(Text("StrNewTab"));
}

int TChromeTabs::AddTab(const QString& caption, int tag) {
    const QSignalBlocker block(FBar); // the caller shows the page once the tab is set up
    const int index = FBar->addTab(caption);
    FBar->setTabData(index, tag);
    FBar->setTabToolTip(index, caption);
    FBar->setCurrentIndex(index);
    return index;
}

void TChromeTabs::RemoveTab(int index) {
    FBar->removeTab(index);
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
    return FBar->tabText(index);
}
void TChromeTabs::SetCaption(int index, const QString& caption) {
    FBar->setTabText(index, caption);
    FBar->setTabToolTip(index, caption);
}
void TChromeTabs::SetSpinner(int index, bool loading) {
    if (index < 0 || index >= FBar->count()) return;
    FBar->setTabIcon(index, loading ? SpinnerIcon() : QIcon());
}
bool TChromeTabs::SpinnerAt(int index) const {
    return !FBar->tabIcon(index).isNull();
}

QMenu* TChromeTabs::BuildContextMenu(const QPoint& pos) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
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
                        [this, tag, pinned] {
                            if (pinned)
                                FPinned.remove(tag);
                            else
                                FPinned.insert(tag);
                        });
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
