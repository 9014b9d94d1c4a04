/*
 * Builds the fixed-size About box in a grid: the picture on the left, name, version and link
 * beside it, the OK button below. A click on the link passes the address to the caller's openSite
 * and then accepts the dialog, as OK does without the call. The dialog is also the link label's
 * event filter, which is how it learns that the mouse enters or leaves.
 */
#include "shell/windows/frmAbout.h"

#include "config/Version.h"
#include "look/ui/LinkedLabel.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>

namespace ovx {

TfrmAbout::TfrmAbout(const QString& picture, const QString& siteURL,
                     std::function<void(const QString&)> openSite, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(348, 201);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 12);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    QPixmap pixmap(picture);
    // A picture that is missing or cannot be read gives way to the style's information icon.
    if (pixmap.isNull())
        pixmap = style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(64, 64);
    // Never enlarged: a small picture stretched to the box's size shows its pixels.
    const qreal ratio = devicePixelRatioF();
    // The limit is 96 logical pixels, counted here in device pixels: at a ratio of 1.5 it is 144,
    // so a 256 pixel square is scaled to 144 and still takes 96 on the screen.
    const int side = int(96 * ratio);
    if (pixmap.width() > side || pixmap.height() > side)
        pixmap = pixmap.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Set after scaling, since the sizes compared above are device pixels.
    pixmap.setDevicePixelRatio(ratio);
    image->setPixmap(pixmap);
    grid->addWidget(image, 0, 0, 3, 1, Qt::AlignTop);

    lbName = new QLabel(QStringLiteral("岚溪科学浏览器"), this);
    lbName->setObjectName(QStringLiteral("lbName"));
    QFont bold = lbName->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    lbName->setFont(bold);
    grid->addWidget(lbName, 0, 1, 1, 2);
    lbVersion = new QLabel(QStringLiteral("版本："), this);
    lbVersion->setObjectName(QStringLiteral("lbVersion"));
    lbVersionValue = new QLabel(QString::fromLatin1(kProductVersion), this);
    grid->addWidget(lbVersion, 1, 1);
    grid->addWidget(lbVersionValue, 1, 2);
    lbHome = new QLabel(QStringLiteral("主页："), this);
    lbHome->setObjectName(QStringLiteral("lbHome"));
    lbLink = new TLinkedLabel(this);
    // The fixed-size box has room for a host name, not a long address: the scheme is left out
    // and anything longer is shortened in the middle; the tip and the link keep it whole.
    QString shown = siteURL;
    for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")})
        if (shown.startsWith(scheme)) shown.remove(0, scheme.size());
    if (shown.endsWith(QLatin1Char('/'))) shown.chop(1);
    // Measured with the label's own font, so a change of font has to come before this line.
    lbLink->setText(lbLink->fontMetrics().elidedText(shown, Qt::ElideMiddle, 170));
    lbLink->setToolTip(siteURL);
    lbLink->SetLink(siteURL);
    lbLink->setCursor(Qt::PointingHandCursor);
    lbLink->SetFontColor(Qt::blue);
    grid->addWidget(lbHome, 2, 1);
    grid->addWidget(lbLink, 2, 2);
    grid->setColumnStretch(2, 1);

    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    grid->addWidget(btnOK, 3, 2, Qt::AlignRight);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // Without this the label's Enter and Leave events would not reach eventFilter.
    lbLink->installEventFilter(this);
    connect(lbLink, &TLinkedLabel::LinkClicked, this,
            [this, openSite = std::move(openSite)](const QString& link) {
                // An empty openSite is allowed; the click then just closes the box.
                if (openSite) openSite(link);
                accept();
            });
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    // The link is underlined while the mouse is over it.
    if (watched == lbLink && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        QFont font = lbLink->font();
        // Enter sets the underline and Leave removes it; working on a copy of the current font
        // keeps its other properties.
        font.setUnderline(event->type() == QEvent::Enter);
        lbLink->setFont(font);
    }
    // The event is passed on, so the label still handles it itself.
    return QDialog::eventFilter(watched, event);
}

} // namespace ovx
