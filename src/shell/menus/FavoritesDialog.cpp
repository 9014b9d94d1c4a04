#include "shell/menus/FavoritesDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace ovx {

TfrmAddFavorite::TfrmAddFavorite(const QString& name, const QString& favoritesFolder,
                                 QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmAddFavorite"));
    setWindowTitle(QStringLiteral("添加到收藏夹"));
    auto* form = new QFormLayout(this);
    edName = new QLineEdit(name, this);
    edName->setMinimumWidth(280);
    form->addRow(QStringLiteral("名称："), edName);
    cbFolder = new QComboBox(this);
    QString top = favoritesFolder;
    if (!top.endsWith(QLatin1Char('/'))) top += QLatin1Char('/');
    cbFolder->addItem(QStringLiteral("收藏夹"), top);
    QStringList folders;
    QDirIterator it(top, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << it.next();
    folders.sort(Qt::CaseInsensitive);
    for (const QString& folder : folders)
        cbFolder->addItem(QStringLiteral("收藏夹/") + QDir(top).relativeFilePath(folder),
                          folder + QLatin1Char('/'));
    form->addRow(QStringLiteral("创建位置："), cbFolder);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("添加"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(edName, &QLineEdit::textChanged, this, [this, buttons] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!edName->text().trimmed().isEmpty());
    });
    form->addRow(buttons);
}

QString TfrmAddFavorite::ChosenName() const {
    return edName->text().trimmed();
}

QString TfrmAddFavorite::ChosenFolder() const {
    return cbFolder->currentData().toString();
}

} // namespace ovx
