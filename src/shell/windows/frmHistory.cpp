/*
 * Lists visits as a tree of days and lets the user open or delete the selected rows. Reload asks
 * the store for visits and rebuilds the tree, leaving ids, addresses and day bounds on the rows;
 * OpenSelected and DeleteSelected work from that row data alone. A row with a parent is a visit
 * and a row without one is a day. The functions at the end find the window again by its object
 * name among the main window's children, so it is made once and then reused.
 */
#include "shell/windows/frmHistory.h"

#include "look/ui/LanguageFollower.h"
#include "shell/core/ShellTexts.h"
#include "shell/history/History.h"
#include "shell/windows/frmMain.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <limits>

namespace ovx {
namespace {

// Kept in column 0: visit rows carry kVisitId and kURL, day rows carry kDayStart and kDayEnd in
// milliseconds since the epoch.
enum TRole { kVisitId = Qt::UserRole, kURL, kDayStart, kDayEnd };

QString Message(const char* key) {
    return QString::fromStdString(ShellMessage(key));
}

// The day's date in the interface language, after "Today" or "Yesterday" where it is one.
QString DayCaption(const QDate& day) {
    // Taken at each call, so a caption made before midnight stays as it is until Reload or
    // ShowTexts makes it again.
    const QDate today = QDate::currentDate();
    const QString date =
        QLocale(Message("sLocale")).toString(day, QStringLiteral("yyyy-MM-dd dddd"));
    if (day == today) return Message("sHisToday") + QLatin1Char(' ') + date;
    if (day == today.addDays(-1)) return Message("sHisYesterday") + QLatin1Char(' ') + date;
    return date;
}

// Gets the date back from the stored start of the day, so captions can change language without
// another read of the store.
QDate DayOf(const QTreeWidgetItem* dayItem) {
    return QDateTime::fromMSecsSinceEpoch(dayItem->data(0, kDayStart).toLongLong()).date();
}

} // namespace

// Keeps only a reference to history, which must outlive the window. The tree stays empty until the
// first Reload.
TfrmHistory::TfrmHistory(THistory& history, TOpen open, QWidget* parent)
    : QWidget(parent, Qt::Window), FHistory(history), FOpen(std::move(open)) {
    // HistoryWindowOf searches for this exact name; change both together.
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("历史记录"));
    auto* root = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    edSearch = new QLineEdit(this);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setClearButtonEnabled(true);
    btnOpen = new QPushButton(QStringLiteral("打开"), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnDelete = new QPushButton(QStringLiteral("删除"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    row->addWidget(edSearch, 1);
    row->addWidget(btnOpen);
    row->addWidget(btnDelete);
    root->addLayout(row);
    tvHistory = new QTreeWidget(this);
    tvHistory->setObjectName(QStringLiteral("tvHistory"));
    tvHistory->setColumnCount(3); // title, address, time
    tvHistory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvHistory->setUniformRowHeights(true);
    tvHistory->header()->resizeSection(0, 300);
    tvHistory->header()->resizeSection(1, 320);
    root->addWidget(tvHistory, 1);
    connect(edSearch, &QLineEdit::textChanged, this, [this] { Reload(); });
    connect(btnOpen, &QPushButton::clicked, this, [this] { OpenSelected(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    // Activating a visit opens the whole selection, not just the activated row.
    connect(tvHistory, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (item->parent()) OpenSelected();
    });
    resize(760, 520);
    // The title and the buttons come from the window's section; the rest from the messages.
    FollowLanguage(this, [this](bool) { ShowTexts(); });
    ShowTexts();
}

void TfrmHistory::ShowTexts() {
    edSearch->setPlaceholderText(Message("sHisSearchHint"));
    // Through the header item: setting the labels anew would reset the columns' widths.
    QTreeWidgetItem* header = tvHistory->headerItem();
    header->setText(0, Message("sHisTitle"));
    header->setText(1, Message("sHisURL"));
    header->setText(2, Message("sHisTime"));
    // Only the day captions depend on the language, so the visit rows, the selection and the
    // expanded days are left alone.
    for (int i = 0; i < tvHistory->topLevelItemCount(); ++i) {
        QTreeWidgetItem* day = tvHistory->topLevelItem(i);
        day->setText(0, DayCaption(DayOf(day)));
    }
}

void TfrmHistory::Reload() {
    FHistory.Flush();
    const auto visits = FHistory.Visits(0, std::numeric_limits<int64_t>::max(),
                                        edSearch->text().trimmed().toStdString(), kMaxListed);
    // Destroys the old rows, so item pointers taken before a Reload must not be used after it.
    tvHistory->clear();
    QTreeWidgetItem* dayItem = nullptr;
    QDate shownDay;
    for (const THistoryVisit& v : visits) {
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(v.Time);
        // Compares with the previous visit only, which relies on the visits arriving in time
        // order. Visits on the 3rd at 14:05 and 09:30, then on the 2nd at 22:10, give two day
        // rows, with two visits and one.
        if (!dayItem || time.date() != shownDay) {
            shownDay = time.date();
            dayItem = new QTreeWidgetItem(tvHistory, {DayCaption(shownDay)});
            dayItem->setFirstColumnSpanned(true);
            dayItem->setData(0, kDayStart, QDateTime(shownDay, QTime(0, 0)).toMSecsSinceEpoch());
            // The start of the next calendar day rather than 24 hours later, so days of 23 or 25
            // hours at a clock change are covered.
            dayItem->setData(0, kDayEnd,
                             QDateTime(shownDay.addDays(1), QTime(0, 0)).toMSecsSinceEpoch());
            dayItem->setExpanded(true);
        }
        const QString url = QString::fromStdString(v.URL);
        // A visit without a title shows its address in both columns.
        const QString title = v.Title.empty() ? url : QString::fromStdString(v.Title);
        auto* item = new QTreeWidgetItem(dayItem, {title, url, time.toString("HH:mm")});
        item->setData(0, kVisitId, qint64(v.Id));
        item->setData(0, kURL, url);
        item->setToolTip(1, url);
    }
}

void TfrmHistory::OpenSelected() {
    for (QTreeWidgetItem* item : tvHistory->selectedItems())
        if (item->parent() && FOpen) FOpen(item->data(0, kURL).toString().toStdString());
}

void TfrmHistory::DeleteSelected() {
    const auto selected = tvHistory->selectedItems();
    if (selected.isEmpty()) return;
    for (QTreeWidgetItem* item : selected) {
        // Passes only the day's bounds, so the search text does not narrow what is deleted.
        if (!item->parent())
            FHistory.DeleteVisitsBetween(item->data(0, kDayStart).toLongLong(),
                                         item->data(0, kDayEnd).toLongLong());
        else if (!item->parent()->isSelected()) // a selected day takes its visits anyway
            FHistory.DeleteVisit(item->data(0, kVisitId).toLongLong());
    }
    // Waits until the loop is done, because rebuilding the tree would destroy the items still to
    // be visited.
    Reload();
}

void TfrmHistory::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Delete && tvHistory->hasFocus()) {
        DeleteSelected();
        return;
    }
    // A window of its own without a close button in reach: Esc closes it, as a dialog's.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Without a delete-on-close attribute this only hides the window, and ShowHistoryWindow
        // finds it again with its search text.
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

namespace {
// Gives null both when no such child exists and when the child is of another class.
TfrmHistory* HistoryWindowOf(TfrmMain& window) {
    return dynamic_cast<TfrmHistory*>(
        window.findChild<QWidget*>(QStringLiteral("frmHistory"), Qt::FindDirectChildrenOnly));
}
} // namespace

void RefreshHistoryWindow(TfrmMain& window) {
    if (TfrmHistory* form = HistoryWindowOf(window)) form->Reload();
}

void ShowHistoryWindow(TfrmMain& window) {
    THistory* history = window.History();
    if (!history) return;
    TfrmHistory* form = HistoryWindowOf(window);
    if (!form) {
        TfrmMain* w = &window;
        form = new TfrmHistory(
            *history,
            [w](const std::string& url) { w->OpenHost(w->EngineMemory().EngineChoice(url), url); },
            &window);
        // Over the main window, where the user is looking, not wherever the desktop puts it.
        form->move(window.geometry().center() - form->rect().center());
    }
    // Needed for a reused window too: pages may have been visited since it was last filled.
    form->Reload();
    form->show();
    form->raise();
    form->activateWindow();
}

} // namespace ovx
