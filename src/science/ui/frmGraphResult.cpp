#include "science/ui/frmGraphResult.h"

#include "look/ui/LanguageFollower.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace ovx {
namespace {

QImage PictureOf(const std::string& result) {
    const auto json = nlohmann::json::parse(result, nullptr, false);
    if (!json.is_object() || !json.contains("png") || !json["png"].is_string()) return {};
    const std::string& png = json["png"].get_ref<const std::string&>();
    return QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(png)), "PNG");
}

} // namespace

TfrmGraphResult::TfrmGraphResult(const std::string& result, QWidget* centreOn)
    : QWidget(nullptr), FPicture(PictureOf(result)) {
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
    btnCopyPicture = new QPushButton(QStringLiteral("复制图片"), this);
    btnCopyPicture->setObjectName(QStringLiteral("btnCopyPicture"));
    btnSavePicture = new QPushButton(QStringLiteral("保存图片..."), this);
    btnSavePicture->setObjectName(QStringLiteral("btnSavePicture"));
    btnCopyPicture->setEnabled(!FPicture.isNull());
    btnSavePicture->setEnabled(!FPicture.isNull());
    buttons->addWidget(btnCopyPicture);
    buttons->addWidget(btnSavePicture);
    layout->addLayout(buttons);
    connect(btnCopyPicture, &QPushButton::clicked, this, [this] { CopyPicture(); });
    connect(btnSavePicture, &QPushButton::clicked, this, [this] { SavePicture(); });
    FollowLanguage(this);
    adjustSize();
    if (centreOn) move(centreOn->frameGeometry().center() - rect().center());
}

void TfrmGraphResult::CopyPicture() {
    if (!FPicture.isNull()) QApplication::clipboard()->setImage(FPicture);
}

bool TfrmGraphResult::SavePicture(const QString& given) {
    if (FPicture.isNull()) return false;
    const QString path =
        !given.isEmpty()
            ? given
            : QFileDialog::getSaveFileName(this, windowTitle(), QStringLiteral("graph.png"),
                                           QStringLiteral("PNG (*.png)"));
    if (path.isEmpty()) return false;
    QSaveFile file(path);
    const bool saved =
        file.open(QIODevice::WriteOnly) && FPicture.save(&file, "PNG") && file.commit();
    if (!saved && given.isEmpty())
        QMessageBox::warning(this, windowTitle(), NotSavedText.arg(path));
    return saved;
}

} // namespace ovx
