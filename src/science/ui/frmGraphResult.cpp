/*
 * Shows a finished graph and offers it for copying or saving. The constructor takes the picture
 * and the SVG text out of one JSON text, so the buttons get their state at once, each enabled only
 * if there is something for it to hand out. The copy and save methods then work from FPicture and
 * FSvg.
 */
#include "science/ui/frmGraphResult.h"

#include "look/ui/LanguageFollower.h"
#include "science/ui/PictureExport.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace ovx {
namespace {

// Gives an empty string when json is not an object or the member is missing or not a string, so
// callers need no checks of their own.
std::string Member(const nlohmann::json& json, const char* name) {
    if (!json.is_object() || !json.contains(name) || !json[name].is_string()) return {};
    return json[name].get<std::string>();
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption, bool enabled) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setEnabled(enabled);
    return b;
}

} // namespace

TfrmGraphResult::TfrmGraphResult(const std::string& result, QWidget* centreOn) : QWidget(nullptr) {
    // With false as the last argument a text that is not JSON throws nothing but gives a discarded
    // value. Member returns empty strings for it, and the window opens without a picture and with
    // its buttons disabled.
    const auto json = nlohmann::json::parse(result, nullptr, false);
    FPicture = QImage::fromData(
        QByteArray::fromBase64(QByteArray::fromStdString(Member(json, "png"))), "PNG");
    // Only a whole SVG document is offered as one.
    const QString svg = QString::fromStdString(Member(json, "svg"));
    // Only the end is trimmed for the test: a line break after the closing tag is accepted, while
    // anything before the opening tag, such as an XML declaration, leaves FSvg empty.
    if (svg.startsWith(QLatin1String("<svg")) && svg.trimmed().endsWith(QLatin1String("</svg>")))
        FSvg = svg;
    setObjectName(QStringLiteral("frmGraphResult"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("图形"));
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgGraph"));
    picture->setAlignment(Qt::AlignCenter);
    if (!FPicture.isNull()) picture->setPixmap(QPixmap::fromImage(FPicture));
    layout->addWidget(picture, 1);
    auto* buttons = new QHBoxLayout;
    btnCopyPicture = Button(this, "btnCopyPicture", "复制图片", !FPicture.isNull());
    btnCopySvg = Button(this, "btnCopySvg", "复制 SVG", !FSvg.isEmpty());
    // One of the two forms is enough, as SavePictureFile offers the SVG filter only when there is
    // SVG text.
    btnSavePicture =
        Button(this, "btnSavePicture", "保存图片...", !FPicture.isNull() || !FSvg.isEmpty());
    for (QPushButton* b : {btnCopyPicture, btnCopySvg, btnSavePicture})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(btnCopyPicture, &QPushButton::clicked, this, [this] { CopyPicture(); });
    connect(btnCopySvg, &QPushButton::clicked, this, [this] { CopySvg(); });
    connect(btnSavePicture, &QPushButton::clicked, this, [this] { SavePicture(); });
    FollowLanguage(this);
    // Follows the setting of the pixmap so that the window fits the picture, and comes before the
    // move, which needs the final size.
    adjustSize();
    if (centreOn) move(centreOn->frameGeometry().center() - rect().center());
}

void TfrmGraphResult::CopyPicture() {
    if (!FPicture.isNull()) QApplication::clipboard()->setImage(FPicture);
}

void TfrmGraphResult::CopySvg() {
    if (!FSvg.isEmpty()) CopyTyped(QStringLiteral("image/svg+xml"), FSvg);
}

// No check is needed here: SavePictureFile tests the form that the file name calls for and returns
// false when it is missing.
bool TfrmGraphResult::SavePicture(const QString& path) {
    return SavePictureFile(this, path, QStringLiteral("graph.png"), FPicture, FSvg, NotSavedText);
}

} // namespace ovx
