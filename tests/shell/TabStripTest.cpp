// The tab strip and the window's edges as a user drives them: links dropped on the strip and
// on the address bar, reopening a closed tab at its place and on its engine, pinned tabs,
// sizing the frameless window from every edge and corner, and "Done" after a Chromium load.
#include "MainWindowFixture.h"
#include "look/ui/BaseForm.h"
#include "shell/core/ShellTexts.h"
#include "shell/toolbar/AddressBar.h"
#include "shell/toolbar/ChromeTabs.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>

namespace ovx {
namespace {

using test::MainWindowTest;
using test::WaitFor;

// A link dragged out of a page: its address as a link, its words as text.
std::unique_ptr<QMimeData> Link(const std::string& url, const char* words) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl(QString::fromStdString(url))});
    data->setText(QString::fromUtf8(words));
    return data;
}

// As a drag ends over target: entering, moving, then the drop.
void Drop(QWidget* target, QPoint pos, const QMimeData* data) {
    const Qt::DropActions actions = Qt::CopyAction | Qt::LinkAction;
    QDragEnterEvent enter(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(pos), actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

TEST_F(MainWindowTest, LinksDroppedOnTheStripAndTheAddressBar) {
    Make({Server.Url("/a.html")});
    ASSERT_TRUE(WaitFor([&] { return ActiveShows(Server.Url("/a.html")); }));
    TChromeTabs* strip = Win->ChromeTabs1;

    // On the strip's empty part: a new tab with the link's address, not its words.
    const auto b = Link(Server.Url("/b.html"), "Page 2");
    Drop(strip, QPoint(strip->width() - 10, strip->height() / 2), b.get());
    ASSERT_EQ(Tabs(), 2);
    EXPECT_TRUE(WaitFor([&] { return ActiveShows(Server.Url("/b.html")); }));

    // On a tab: that tab loads it, and becomes the active one.
    const auto red = Link(Server.Url("/red.html"), "Red page");
    const QRect first = strip->Bar()->tabRect(0);
    Drop(strip, strip->Bar()->mapTo(strip, first.center()), red.get());
    EXPECT_EQ(Tabs(), 2);
    EXPECT_EQ(strip->ActiveIndex(), 0);
    EXPECT_TRUE(WaitFor([&] { return ActiveShows(Server.Url("/red.html")); }));

    // On the address bar: the link replaces the text.
    ASSERT_TRUE(WaitFor([&] { return Win->cbURL->Text() == Server.Url("/red.html"); }));
    Drop(Win->cbURL->lineEdit(), QPoint(5, 5), b.get());
    EXPECT_EQ(Win->cbURL->Text(), Server.Url("/b.html"));
}

// Esc in the address bar brings back the shown page's address after a drop and after typing;
// with the suggestions open, the one Esc closes them and restores too. Keys go where the
// keyboard is: to the open suggestion list, else to the box (the focus of its line edit).
TEST_F(MainWindowTest, EscInTheAddressBarBringsBackThePageAddress) {
    Make({Server.Url("/a.html")});
    Win->OpenHost(ktWebKit, Server.Url("/b.html"));
    TAddressBar* box = Win->cbURL;
    QLineEdit* edit = box->lineEdit();
    ASSERT_TRUE(WaitFor([&] { return ActiveShows(Server.Url("/b.html")); }));
    ASSERT_TRUE(WaitFor([&] { return box->Text() == Server.Url("/b.html"); }));
    // The box's line edit hands its focus to the box: keys reach the box, not the line edit.
    ASSERT_EQ(edit->focusProxy(), box);
    auto esc = [&] {
        QWidget* keyboard = QApplication::activePopupWidget();
        QTest::keyClick(keyboard ? keyboard : box, Qt::Key_Escape);
    };

    const auto red = Link(Server.Url("/red.html"), "Red page");
    Drop(edit, QPoint(5, 5), red.get());
    ASSERT_EQ(box->Text(), Server.Url("/red.html"));
    esc();
    EXPECT_EQ(box->Text(), Server.Url("/b.html")) << "after a drop";
    EXPECT_EQ(edit->selectedText(), edit->text()) << "selected for overtyping";

    box->setFocus();
    QTest::keyClicks(edit, QStringLiteral("quadratic formula"));
    ASSERT_TRUE(WaitFor([&] { return box->SuggestionList()->isVisible(); }));
    esc();
    EXPECT_FALSE(box->SuggestionList()->isVisible());
    EXPECT_EQ(box->Text(), Server.Url("/b.html")) << "after typing";
    EXPECT_TRUE(ActiveShows(Server.Url("/b.html"))) << "Esc loads nothing";

    // While a page loads, Esc first gives the box back its address and leaves the load alone;
    // the next Esc stops the load.
    Server.AddSlow("/slow.html", "<html><body>slow</body></html>", 4000, "text/html");
    Enter(Server.Url("/slow.html"));
    ASSERT_TRUE(WaitFor([&] { return Active()->isLoading(); }));
    box->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("typed while loading"));
    esc();
    EXPECT_EQ(box->Text(), Server.Url("/slow.html")) << "the address being loaded";
    EXPECT_TRUE(Active()->isLoading()) << "the first Esc belongs to the box";
    esc();
    EXPECT_TRUE(WaitFor([&] { return !Active()->isLoading(); }, 2000)) << "the second stops";

    // In another tab, that tab's address.
    Win->ChromeTabs1->SetActiveIndex(0);
    ASSERT_TRUE(WaitFor([&] { return box->Text() == Server.Url("/a.html"); }));
    box->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("127.0.0.1/other"));
    esc();
    EXPECT_EQ(box->Text(), Server.Url("/a.html")) << "in the compatibility tab";
    EXPECT_TRUE(ActiveShows(Server.Url("/a.html")));
}

TEST_F(MainWindowTest, ReopenedTabComesBackAtItsPlaceOnItsEngine) {
    Make({Server.Url("/a.html")});
    Win->OpenHost(ktIE, Server.Url("/b.html"));
    Win->OpenHost(ktWebKit, Server.Url("/red.html"));
    ASSERT_EQ(Tabs(), 3);
    TBrowserPage* compat = Win->MyBrowser1->GetPageByID(Win->ChromeTabs1->TagAt(1));
    ASSERT_TRUE(
        WaitFor([&] { return compat->IEBrowser()->LocationURL() == Server.Url("/b.html"); }));
    Win->ChromeTabs1->OnButtonCloseTabClick(1);
    ASSERT_TRUE(WaitFor([&] { return Tabs() == 2 && Win->MyBrowser1->PageCount() == 2; }));

    Win->activateWindow();
    QTest::keyClick(Win->cbURL->lineEdit(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(Tabs(), 3);
    EXPECT_EQ(Win->ChromeTabs1->ActiveIndex(), 1) << "back where it was";
    ASSERT_EQ(Active()->KernelType(), ktIE) << "on its own engine";
    EXPECT_TRUE(WaitFor([&] { return ActiveShows(Server.Url("/b.html")); }));
    EXPECT_EQ(Win->MyBrowser1->GetPageByID(Win->ChromeTabs1->TagAt(2))->URL(),
              Server.Url("/red.html"));
}

TEST_F(MainWindowTest, PinnedTabsAreNarrowWithoutCloseButtonAndLeadTheStrip) {
    Make({Server.Url("/a.html")});
    Win->OpenHost(ktWebKit, Server.Url("/b.html"));
    Win->OpenHost(ktWebKit, Server.Url("/red.html"));
    TChromeTabs* strip = Win->ChromeTabs1;
    QTabBar* bar = strip->Bar();
    const auto side = QTabBar::ButtonPosition(
        bar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, bar));
    const int redTag = strip->TagAt(2);
    auto menuItem = [&](int tab, const std::string& key) {
        QMenu* menu = strip->BuildContextMenu(bar->mapTo(strip, bar->tabRect(tab).center()));
        QAction* found = nullptr;
        for (QAction* a : menu->actions())
            if (a->text().toStdString() == ShellMessage(key)) found = a;
        return found;
    };

    QAction* pin = menuItem(2, "StrPinThisTab");
    ASSERT_NE(pin, nullptr);
    pin->trigger();
    QApplication::processEvents();
    EXPECT_EQ(strip->TagAt(0), redTag) << "a pinned tab goes to the start";
    EXPECT_TRUE(strip->PinnedAt(0));
    EXPECT_EQ(bar->tabButton(0, side), nullptr) << "no close button";
    EXPECT_NE(bar->tabButton(1, side), nullptr);
    EXPECT_LE(bar->tabRect(0).width(), 50) << "narrow";
    EXPECT_GT(bar->tabRect(1).width(), bar->tabRect(0).width() + 20);
    // What is drawn, before any deferred deletion: every close button on show belongs to an
    // unpinned tab.
    auto strayButtons = [&] {
        QStringList stray;
        for (QAbstractButton* b : bar->findChildren<QAbstractButton*>()) {
            if (!b->isVisible() || qobject_cast<QToolButton*>(b)) // not the scroll arrows
                continue;
            bool owned = false;
            for (int i = 0; i < bar->count(); ++i)
                owned = owned || (bar->tabButton(i, side) == b && !strip->PinnedAt(i));
            if (!owned) stray << QStringLiteral("%1,%2").arg(b->x()).arg(b->y());
        }
        return stray.join(' ').toStdString();
    };
    EXPECT_EQ(strayButtons(), "") << "close buttons shown outside their unpinned tabs";
    emit bar->tabCloseRequested(0);
    EXPECT_EQ(Tabs(), 3);

    // Dragging another tab in front of it: the pinned tab is first again once it is put down.
    bar->moveTab(1, 0);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
    EXPECT_TRUE(WaitFor([&] { return strip->TagAt(0) == redTag; }));

    QAction* unpin = menuItem(0, "StrUnpinThisTab");
    ASSERT_NE(unpin, nullptr);
    unpin->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(strip->PinnedAt(0));
    EXPECT_NE(bar->tabButton(strip->IndexOfTag(redTag), side), nullptr) << "closable again";
    EXPECT_TRUE(bar->tabButton(strip->IndexOfTag(redTag), side)->isVisible());
    EXPECT_GT(bar->tabRect(strip->IndexOfTag(redTag)).width(), 50);
    EXPECT_EQ(strayButtons(), "");
    // Its close button closes it again.
    qobject_cast<QAbstractButton*>(bar->tabButton(strip->IndexOfTag(redTag), side))->click();
    EXPECT_TRUE(WaitFor([&] { return Tabs() == 2 && strip->IndexOfTag(redTag) < 0; }));
}

TEST_F(MainWindowTest, APinnedTabShowsTheSiteIconInsteadOfACutCaption) {
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(QColor(220, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    Server.Add("/red.png", png, "image/png");
    Server.Add("/links.html", "<html><head><title>Links and downloads</title>"
                              "<link rel='icon' href='/red.png'></head><body>L</body></html>");
    Make({"about:blank"});
    Win->OpenHost(ktWebKit, Server.Url("/links.html"));
    TChromeTabs* strip = Win->ChromeTabs1;
    QTabBar* bar = strip->Bar();
    const int index = strip->ActiveIndex();
    ASSERT_TRUE(WaitFor([&] { return strip->CaptionAt(index) == "Links and downloads"; }));
    ASSERT_TRUE(WaitFor([&] { return Active()->WebPage()->icon().availableSizes().size() > 0; }));
    const int tag = strip->TagAt(index);
    const int height = bar->tabRect(index).height();
    strip->SetPinned(index, true);
    const int pinned = strip->IndexOfTag(tag);
    EXPECT_EQ(bar->tabText(pinned), "") << "no cut caption";
    EXPECT_EQ(bar->tabRect(pinned).height(), height) << "the strip keeps its height";
    EXPECT_EQ(bar->tabToolTip(pinned), "Links and downloads");
    EXPECT_EQ(strip->CaptionAt(pinned), "Links and downloads");
    const QImage icon = bar->tabIcon(pinned).pixmap(16, 16).toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(QColor(icon.pixel(8, 8)), QColor(220, 0, 0)) << "the site's own icon";
    // A title that changes while pinned stays in the tip; unpinned, the caption is back.
    strip->SetCaption(pinned, "Links");
    EXPECT_EQ(bar->tabText(pinned), "");
    strip->SetPinned(pinned, false);
    EXPECT_EQ(bar->tabText(strip->IndexOfTag(tag)), "Links");
}

// A press near an edge, over whatever control lies there, sizes the window with the mouse;
// the sizing cursor shows before. Without a window manager the window follows the mouse
// itself.
TEST_F(MainWindowTest, EveryEdgeAndCornerSizesTheWindow) {
    Make({"about:blank"});
    Win->showNormal();
    QApplication::processEvents();
    struct Row {
        const char* edge;
        double fx, fy; // where, as a fraction of the window (0 and 1: 3 pixels inside)
        QPoint move;
        QMargins change; // how the geometry's sides move (left, top, right, bottom)
        Qt::CursorShape cursor;
    } rows[] = {
        {"left", 0, 0.5, {-30, 0}, {30, 0, 0, 0}, Qt::SizeHorCursor},
        {"right", 1, 0.5, {40, 0}, {0, 0, 40, 0}, Qt::SizeHorCursor},
        {"top", 0.5, 0, {0, -20}, {0, 20, 0, 0}, Qt::SizeVerCursor},
        {"bottom", 0.5, 1, {0, 25}, {0, 0, 0, 25}, Qt::SizeVerCursor},
        {"top left", 0, 0, {-10, -10}, {10, 10, 0, 0}, Qt::SizeFDiagCursor},
        {"top right", 1, 0, {15, -5}, {0, 5, 15, 0}, Qt::SizeBDiagCursor},
        {"bottom left", 0, 1, {-5, 15}, {5, 0, 0, 15}, Qt::SizeBDiagCursor},
        {"bottom right", 1, 1, {35, 30}, {0, 0, 35, 30}, Qt::SizeFDiagCursor},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.edge);
        Win->setGeometry(200, 150, 1000, 700);
        QApplication::processEvents();
        const QRect before = Win->geometry();
        const QPoint inWindow(r.fx == 0   ? 3
                              : r.fx == 1 ? before.width() - 3
                                          : int(before.width() * r.fx),
                              r.fy == 0   ? 3
                              : r.fy == 1 ? before.height() - 3
                                          : int(before.height() * r.fy));
        QWidget* under = Win->childAt(inWindow);
        if (!under) under = Win.get();
        const QPoint global = Win->mapToGlobal(inWindow);
        const QPoint local = under->mapFromGlobal(global);
        QMouseEvent hover(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(under, &hover);
        ASSERT_NE(QApplication::overrideCursor(), nullptr) << under->metaObject()->className();
        EXPECT_EQ(QApplication::overrideCursor()->shape(), r.cursor);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(under, &press);
        // The window holds the mouse while it follows it.
        QWidget* grabber = QWidget::mouseGrabber();
        ASSERT_EQ(grabber, Win.get()) << under->metaObject()->className();
        const QPoint to = global + r.move;
        QMouseEvent drag(QEvent::MouseMove, Win->mapFromGlobal(to), to, Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grabber, &drag);
        QMouseEvent release(QEvent::MouseButtonRelease, Win->mapFromGlobal(to), to, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grabber, &release);
        EXPECT_EQ(Win->geometry(), before.marginsAdded(r.change));
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    }
    // Away from the edges the ordinary cursor comes back.
    const QPoint middle(Win->width() / 2, Win->height() / 2);
    QWidget* page = Win->childAt(middle);
    ASSERT_NE(page, nullptr);
    QMouseEvent hover(QEvent::MouseMove, page->mapFrom(Win.get(), middle), Win->mapToGlobal(middle),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(page, &hover);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindowTest, ChromiumPageSaysDoneWhenLoaded) {
    TProfileFile(Dir + "Config.ini").WriteString("URL", Host, "Webkit");
    Make({Server.Url("/a.html")});
    ASSERT_EQ(Active()->KernelType(), ktWebKit);
    EXPECT_TRUE(WaitFor([&] {
        return !Active()->isLoading() && Win->StatusPanel->text() == "完成";
    })) << Win->StatusPanel->text().toStdString();
}

} // namespace
} // namespace ovx
