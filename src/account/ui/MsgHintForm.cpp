#include "account/ui/MsgHintForm.h"

#include "look/ui/LanguageFollower.h"
#include "look/ui/LinkedLabel.h"

#include <QEvent>
#include <QFileInfo>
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
    // The title sits on the skin's caption band, which the skins keep dark.
    lbTitle->setStyleSheet(QStringLiteral("color: white"));
    auto* imgFace = new QLabel(this);
    imgFace->setObjectName(QStringLiteral("imgFace"));
    imgFace->setGeometry(14, 42, 40, 40);
    imgFace->setCursor(Qt::PointingHandCursor);
    imgFace->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(40, 40));
    lbHint1 = new QLabel(this);
    lbHint1->setObjectName(QStringLiteral("lbHint1"));
    lbHint1->move(60, 49);
    lbHint1->setStyleSheet(QStringLiteral("color: black"));
    // A link to a reader: its press action runs the link as a click does.
    auto* link = new TLinkedLabel(this);
    connect(link, &TLinkedLabel::LinkClicked, this, [this] { lbNameClick(); });
    lbName = link;
    lbName->setObjectName(QStringLiteral("lbName"));
    lbName->move(60, 67);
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
    FollowLanguage(this, [this](bool) {
        for (QLabel* label : {lbTitle, lbHint1, lbName})
            label->adjustSize();
    });
}

TfrmMsgHint* TfrmMsgHint::Show(const std::string& skinDir, const QString& title,
                               const QString& text, const QString& link,
                               std::function<void()> onLink, QWidget* owner) {
    QString dir = QString::fromStdString(skinDir);
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    QPixmap background(dir + QStringLiteral("MsgHint.bmp"));
    if (background.isNull()) return nullptr;
    auto* hint = new TfrmMsgHint(std::move(background), owner);
    hint->FOnLink = std::move(onLink);
    hint->lbTitle->setText(title);
    hint->lbTitle->adjustSize();
    hint->lbHint1->setText(text);
    hint->lbHint1->adjustSize();
    hint->lbName->setText(link);
    hint->lbName->adjustSize();
    hint->UserID = 10000;
    hint->URL.clear();
    hint->HintType = 1;

    // Grow from the bottom edge of the work area until the window is 120 pixels high.
    QScreen* screen = owner && owner->screen() ? owner->screen() : hint->screen();
    const QRect area = screen->availableGeometry();
    int top = area.height();
    int height = 0;
    int left = 0;
    while (top > area.height() - 120) {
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
    if (FOnLink) FOnLink();
    close();
}

void TfrmMsgHint::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rounded top corners, square bottom corners.
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, width() + 1, height()), 2.5, 2.5);
    const QRegion shape =
        QRegion(rounded.toFillPolygon().toPolygon()).united(QRegion(0, 11, width(), height()));
    setMask(shape);
}

void TfrmMsgHint::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(rect(), FBackground);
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
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ovx
