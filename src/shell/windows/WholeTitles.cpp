#include "shell/windows/WholeTitles.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>

namespace ovx {
namespace {

// Room for the frame's icon and buttons beside the title.
constexpr int kFrameButtons = 140;
constexpr char kWidened[] = "ovxWholeTitle";

class TWholeTitles : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow()) return false;
        const int needed = WholeTitleWidth(dialog);
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            // A message box sizes itself to its layout whenever that changes: a blank of the
            // needed width in the layout keeps it wide.
            auto* grid = qobject_cast<QGridLayout*>(box->layout());
            if (grid && !box->property(kWidened).toBool()) {
                box->setProperty(kWidened, true);
                const QMargins m = grid->contentsMargins();
                grid->addItem(new QSpacerItem(needed - m.left() - m.right(), 0, QSizePolicy::Fixed,
                                              QSizePolicy::Minimum),
                              grid->rowCount(), 0, 1, grid->columnCount());
            }
        } else if (dialog->width() < needed) {
            dialog->resize(std::max(needed, dialog->minimumWidth()), dialog->height());
        }
        return false;
    }
};

} // namespace

void KeepDialogTitlesWhole() {
    static QPointer<TWholeTitles> filter;
    if (filter || !qApp) return;
    filter = new TWholeTitles(qApp);
    qApp->installEventFilter(filter);
}

int WholeTitleWidth(const QWidget* window) {
    QString title = window->windowTitle();
    const QString name = QGuiApplication::applicationDisplayName();
    if (!name.isEmpty() && !title.endsWith(name))
        title += (title.isEmpty() ? QString() : QStringLiteral(" \u2014 ")) + name;
    // Frames draw titles larger and bold more often than not.
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.1);
    const int width = QFontMetrics(font).horizontalAdvance(title) + kFrameButtons;
    const QScreen* screen = window->screen();
    return screen ? std::min(width, screen->availableGeometry().width() * 4 / 5) : width;
}

} // namespace ovx
