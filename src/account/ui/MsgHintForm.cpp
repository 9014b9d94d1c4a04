#include "account/ui/MsgHintForm.h"

#include "look/ui/LanguageFollower.h"
#include "look/ui/LinkedLabel.h"

#include <algorithm>

#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

namespace ovx {

TfrmMsgHint::TfrmMsgHint(QPixmap background, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus),
      FBackground(std::move(background)) {
    setObjectName(QStringLiteral("frmMsgHint"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    resize(210, 120);

    lbTitle = new QLabel(this);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    lbTitle->move(32, 8);
    // The title sits on the picture's dark band.
    lbTitle->setStyleSheet(QStringLiteral("color: white"));
    auto* imgFace = new QLabel(this);
    imgFace->setObjectName(QStringLiteral("imgFace"));
    imgFace->setGeometry(14, 42, 40, 40);
    imgFace->setCursor(Qt::PointingHandCursor);
    imgFace->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(40, 40));
    lbHint1 = new QLabel(this);
    lbHint1->setObjectName(QStringLiteral("lbHint1"));
    lbHint1->setStyleSheet(QStringLiteral("color: black"));
    lbMessage = new QLabel(this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setStyleSheet(QStringLiteral("color: black"));
    // The server's words, never markup.
    lbMessage->setTextFormat(Qt::PlainText);
    for (QLabel* label : {lbHint1, lbMessage})
        label->setWordWrap(true);
    // A link to a reader: its press action runs the link as a click does.
    auto* link = new TLinkedLabel(this);
    connect(link, &TLinkedLabel::LinkClicked, this, [this] { lbNameClick(); });
    lbName = link;
    lbName->setObjectName(QStringLiteral("lbName"));
    lbName->setStyleSheet(QStringLiteral("color: navy"));
    lbName->setCursor(Qt::PointingHandCursor);
    lbName->installEventFilter(this);
    auto* btnClose = new QToolButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(189, 6, 12, 18);
    btnClose->setAutoRaise(true);
    btnClose->setFocusPolicy(Qt::NoFocus);
    btnClose->setText(QStringLiteral("×"));
    btnClose->setStyleSheet(QStringLiteral("QToolButton { color: white; }"));
    connect(btnClose, &QToolButton::clicked, this, &QWidget::close);

    Timer1.setInterval(900000);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    FollowLanguage(this, [this](bool) { LayOut(); });
}

TfrmMsgHint* TfrmMsgHint::Show(const std::string& skinDir, const QString& title,
                               const QString& text, const QString& link,
                               std::function<void()> onLink, QWidget* owner,
                               const QString& message) {
    QString dir = QString::fromStdString(skinDir);
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    QPixmap background(dir + QStringLiteral("MsgHint.bmp"));
    if (background.isNull()) return nullptr;
    auto* hint = new TfrmMsgHint(std::move(background), owner);
    hint->FOnLink = std::move(onLink);
    hint->lbTitle->setText(title);
    hint->lbHint1->setText(text);
    hint->lbMessage->setText(message.trimmed());
    hint->lbName->setText(link);
    hint->UserID = 10000;
    hint->URL.clear();
    hint->HintType = 1;
    hint->LayOut();

    // Grow from the bottom edge of the work area until the window is 120 pixels high.
    QScreen* screen = owner && owner->screen() ? owner->screen() : hint->screen();
    const QRect area = screen->availableGeometry();
    int top = area.height();
    int height = 0;
    int left = 0;
    while (top > area.height() - hint->FHeight) {
        --top;
        ++height;
        left = area.width() - hint->width() - 1;
    }
    hint->setGeometry(area.x() + left, area.y() + top, hint->width(), height);
    hint->FAlpha = 255;
    hint->setWindowOpacity(1.0);
    hint->Step = 3;
    hint->Timer1.start();
    hint->show();
    return hint;
}

void TfrmMsgHint::LayOut() {
    // The texts wrap beside the face, under the title band, and the link follows them; a long
    // message from the server makes the notice taller rather than cut it.
    constexpr int kLeft = 60, kRight = 8, kBand = 25, kMaxHeight = 320;
    const int textWidth = 210 - kLeft - kRight;
    const QFontMetrics metrics(font());
    lbTitle->setText(metrics.elidedText(lbTitle->text(), Qt::ElideRight, 189 - 32 - 4));
    lbTitle->adjustSize();
    int top = kBand + 9;
    for (QLabel* label : {lbHint1, lbMessage}) {
        label->setVisible(!label->text().isEmpty());
        if (label->text().isEmpty()) continue;
        label->setFixedWidth(textWidth);
        label->setFixedHeight(label->heightForWidth(textWidth));
        label->move(kLeft, top);
        top += label->height() + 4;
    }
    lbName->adjustSize();
    lbName->move(kLeft, std::max(top + 2, 67));
    FHeight = std::clamp(lbName->y() + lbName->height() + 10, 120, kMaxHeight);
    if (!lbMessage->text().isEmpty() && lbName->y() + lbName->height() + 10 > kMaxHeight) {
        // Too long even so: the message gives way to the link and shows whole as a tip.
        const int room = kMaxHeight - 10 - lbName->height() - 6 - lbMessage->y();
        lbMessage->setFixedHeight(std::max(0, room));
        lbMessage->setToolTip(lbMessage->text());
        lbName->move(kLeft, lbMessage->y() + lbMessage->height() + 6);
    }
    if (isVisible()) setGeometry(x(), y() + height() - FHeight, width(), FHeight);
}

// The first tick comes after the long wait and switches to 1 ms ticks. Each tick takes 5 off the
// opacity, so 255 reaches 0 on the 51st, where the timer stops and the window closes.
void TfrmMsgHint::Timer1Timer() {
    if (Step != 3) return;
    Timer1.setInterval(1);
    FAlpha = std::max(0, FAlpha - 5);
    setWindowOpacity(FAlpha / 255.0);
    if (FAlpha == 0) {
        Timer1.stop();
        close();
    }
}

void TfrmMsgHint::lbNameClick() {
    // The callback runs first because close() gives the object up for deletion, and FOnLink with
    // it.
    if (FOnLink) FOnLink();
    close();
}

void TfrmMsgHint::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rounded top corners, square bottom corners.
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, width() + 1, height()), 2.5, 2.5);
    // The rectangle from y = 11 down covers the full width and fills in the lower rounded corners,
    // leaving just the top two cut. The mask depends on the size, so it is rebuilt at each resize.
    const QRegion shape =
        QRegion(rounded.toFillPolygon().toPolygon()).united(QRegion(0, 11, width(), height()));
    setMask(shape);
}

void TfrmMsgHint::paintEvent(QPaintEvent*) {
    // Nine parts: the corners and the title band keep their size, edges and centre stretch.
    QPainter painter(this);
    const QPixmap& p = FBackground;
    const int l = std::min(2, p.width() / 2), r = l, t = std::min(25, p.height() / 2),
              b = std::min(2, p.height() / 2);
    const int sw = p.width() - l - r, sh = p.height() - t - b;
    const int dw = width() - l - r, dh = height() - t - b;
    const int sx[] = {0, l, p.width() - r}, sws[] = {l, sw, r};
    const int dx[] = {0, l, width() - r}, dws[] = {l, dw, r};
    const int sy[] = {0, t, p.height() - b}, shs[] = {t, sh, b};
    const int dy[] = {0, t, height() - b}, dhs[] = {t, dh, b};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            painter.drawPixmap(QRect(dx[col], dy[row], dws[col], dhs[row]), p,
                               QRect(sx[col], sy[row], sws[col], shs[row]));
}

bool TfrmMsgHint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lbName) {
        QFont f = lbName->font();
        if (event->type() == QEvent::Enter) {
            f.setUnderline(true);
            lbName->setFont(f);
            lbName->setStyleSheet(QStringLiteral("color: blue"));
        } else if (event->type() == QEvent::Leave) {
            f.setUnderline(false);
            lbName->setFont(f);
            lbName->setStyleSheet(QStringLiteral("color: navy"));
        } else if (event->type() == QEvent::MouseButtonRelease) {
            lbNameClick();
            // close() deletes through deleteLater, so the object still exists while this handler
            // returns. Returning true ends the handling of the event here.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ovx
