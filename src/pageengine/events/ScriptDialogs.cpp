/*
 * Builds the dialogs for a page's alert, confirm, prompt and leave-page requests, without showing
 * them. Alerts and leave-page questions use the standard message box, while confirm and prompt
 * share one hand-laid form. Text from the page is displayed as plain text, so markup in it appears
 * literally. The offer to stop further dialogs is an optional check box, and its readers answer
 * false when it was not added.
 */
#include "pageengine/events/ScriptDialogs.h"

#include "pageengine/events/PageTexts.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <algorithm>

namespace ovx {
namespace {

QString StopText() {
    return PageText("sStopDialogs", "禁止此网页再显示对话框");
}

} // namespace

QString ScriptDialogCaption(const std::string& originUrl) {
    // Only the origin: a page must not be able to make its dialog look like another site's.
    const QUrl url(QString::fromStdString(originUrl));
    QString origin = url.scheme() + QStringLiteral("://") + url.host();
    // Without an explicit port QUrl gives -1 and nothing is added; port 8080 adds ":8080".
    if (url.port() > 0) origin += QLatin1Char(':') + QString::number(url.port());
    // Addresses without a host have no origin to build, so the whole address is shown.
    if (url.host().isEmpty()) origin = QString::fromStdString(originUrl);
    QString caption = PageText("sJsDialogCaption", "%s 上的网页显示");
    // A translated caption lacking the placeholder still gets the origin, put in front.
    return caption.contains(QStringLiteral("%s")) ? caption.replace(QStringLiteral("%s"), origin)
                                                  : origin + caption;
}

// The caller owns the box even when a parent is given, so it must be released before that parent
// is destroyed.
std::unique_ptr<QMessageBox> MakeAlertDialog(QWidget* parent, const QString& caption,
                                             const QString& text, bool offerStop) {
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("ovxAlert"));
    box->setTextFormat(Qt::PlainText);
    if (offerStop) box->setCheckBox(new QCheckBox(StopText(), box.get()));
    return box;
}

std::unique_ptr<QMessageBox> MakeLeavePageDialog(QWidget* parent, const QString& message) {
    QString text = message;
    // The page's message gets a line of its own above the question; an empty one adds no blank
    // line.
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += PageText("sLeavePageMsg", "确定要离开此页吗？");
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question,
                                             PageText("sLeavePageCaption", "确认导航"), text,
                                             QMessageBox::Ok | QMessageBox::Cancel, parent);
    box->setObjectName(QStringLiteral("ovxLeavePage"));
    box->setTextFormat(Qt::PlainText);
    return box;
}

bool StopTicked(const QMessageBox& box) {
    return box.checkBox() && box.checkBox()->isChecked();
}

// Controls are placed from top to bottom: y is the next free row and width grows to fit each one.
// The buttons come last because they are aligned to the right edge, which is known only then.
TConfirmDialog::TConfirmDialog(QWidget* parent, const QString& caption, const QString& text,
                               bool prompt, const QString& defaultText, bool offerStop)
    : QDialog(parent) {
    setObjectName(prompt ? QStringLiteral("ovxPrompt") : QStringLiteral("ovxConfirm"));
    setWindowTitle(caption);
    // Laid out in dialog units of the font: w is the average letter width, h the line height.
    const QFontMetrics fm(font());
    // The average over 52 letters, kept at 1 or more so that the sizes derived from it do not
    // vanish.
    const int w = std::max(1, fm.horizontalAdvance(QStringLiteral(
                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                                  52);
    const int h = fm.height();
    QString shown = text;
    // Drops one leading control character, such as a line break, unless it is the whole text.
    if (shown.size() > 1 && shown.front().unicode() < 32) shown.remove(0, 1);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The text wraps at half the screen's width, or at 640 pixels when there is no screen.
    const int maxWidth = screen ? screen->availableGeometry().width() / 2 : 640;
    const QRect textRect =
        fm.boundingRect(QRect(0, 0, maxWidth, 10000), Qt::TextWordWrap | Qt::TextExpandTabs, shown);
    Message = new QLabel(shown, this);
    Message->setTextFormat(Qt::PlainText);
    Message->setWordWrap(true);
    // A horizontal unit is a quarter of w and a vertical one an eighth of h. With w = 6 and h = 16
    // the margin is 12 and a button measures 75 x 28. Multiplying before dividing keeps the
    // integer rounding small.
    const int margin = 8 * w / 4;
    Message->setGeometry(margin, h, textRect.width() + w, textRect.height());
    // QRect's bottom() is the last row inside, hence the added 1.
    int y = Message->geometry().bottom() + 1;
    const int buttonW = 50 * w / 4, buttonH = 14 * h / 8;
    // Both buttons with a margin on either side and between them must fit: at least 186 in that
    // example.
    int width = std::max(Message->geometry().right() + 1 + margin, 2 * buttonW + 3 * margin);
    if (prompt) {
        Edit = new QLineEdit(defaultText, this);
        y += 8;
        width = std::max(width, 280);
        Edit->setGeometry(margin, y, width - 2 * margin, Edit->sizeHint().height());
        y = Edit->geometry().bottom() + 1;
    }
    if (offerStop) {
        StopBox = new QCheckBox(StopText(), this);
        y += 8;
        width = std::max(width, StopBox->sizeHint().width() + 2 * margin);
        StopBox->setGeometry(margin, y, StopBox->sizeHint().width(), StopBox->sizeHint().height());
        y = StopBox->geometry().bottom() + 1;
    }
    y += 15;
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton->setGeometry(width - margin - buttonW, y, buttonW, buttonH);
    // At a width of 186, OK starts at 12 and Cancel at 99, one margin after OK ends.
    OKButton->setGeometry(width - 2 * (margin + buttonW), y, buttonW, buttonH);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(width, y + buttonH + 13);
    if (Edit) Edit->setFocus();
}

// A confirm dialog has no edit field and gives a null string. The text is returned whether or not
// the dialog was accepted; only the dialog's result tells that.
QString TConfirmDialog::Value() const {
    return Edit ? Edit->text() : QString();
}

bool TConfirmDialog::StopChecked() const {
    return StopBox && StopBox->isChecked();
}

} // namespace ovx
