/*
 * Shows a page in a free-standing window that owns itself: it has no parent, and closing it, by
 * the user or by the page's script, deletes it.
 */
#include "pageengine/events/PopupWindow.h"

#include <QWebEnginePage>

namespace ovx {
namespace {
// Counts constructed windows until their destructor runs, which may be slightly after closing.
int GOpenPopups = 0;
}

TPopupWindow::TPopupWindow(QWebEngineProfile* profile) {
    setAttribute(Qt::WA_DeleteOnClose);
    auto* page = new QWebEnginePage(profile, this);
    setPage(page);
    connect(page, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    connect(page, &QWebEnginePage::titleChanged, this, &QWidget::setWindowTitle);
    resize(800, 600);
    ++GOpenPopups;
}

TPopupWindow::~TPopupWindow() {
    // The view lets go of its page before the page goes.
    QWebEnginePage* own = page();
    setPage(nullptr);
    delete own;
    --GOpenPopups;
}

QWebEnginePage* TPopupWindow::Open(QWebEngineProfile* profile) {
    auto* window = new TPopupWindow(profile);
    window->show();
    return window->page();
}

// A page shown in another kind of view fails the cast and gives null.
TPopupWindow* TPopupWindow::Of(const QWebEnginePage* page) {
    return page ? dynamic_cast<TPopupWindow*>(QWebEngineView::forPage(page)) : nullptr;
}

int TPopupWindow::OpenCount() {
    return GOpenPopups;
}

} // namespace ovx
