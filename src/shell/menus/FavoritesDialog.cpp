#include "shell/menus/FavoritesDialog.h"

#include "look/ui/LanguageFollower.h"
#include "shell/core/ShellTexts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ovx {
namespace {

// Named labels: the language files find their texts by the names.
QLabel* Label(QWidget* parent, const char* name, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

TfrmAddFavorite::TfrmAddFavorite(const QString& name, const QString& favoritesFolder,
                                 QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmAddFavorite"));
    setWindowTitle(QStringLiteral("添加到收藏夹"));
    auto* form = new QFormLayout(this);
    edName = new QLineEdit(name, this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMinimumWidth(280);
    form->addRow(Label(this, "lbName", "名称："), edName);
    cbFolder = new QComboBox(this);
    cbFolder->setObjectName(QStringLiteral("cbFolder"));
    QString top = favoritesFolder;
    if (!top.endsWith(QLatin1Char('/'))) top += QLatin1Char('/');
    // The top folder shows under its name in the interface language.
    const QString topName = QString::fromStdString(ShellMessage("sFavoritesFolder"));
    cbFolder->addItem(topName, top);
    QStringList folders;
    QDirIterator it(top, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << it.next();
    folders.sort(Qt::CaseInsensitive);
    for (const QString& folder : folders)
        cbFolder->addItem(topName + QLatin1Char('/') + QDir(top).relativeFilePath(folder),
                          folder + QLatin1Char('/'));
    form->addRow(Label(this, "lbFolder", "创建位置："), cbFolder);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("添加"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnAdd"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(edName, &QLineEdit::textChanged, this, [this, buttons] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!edName->text().trimmed().isEmpty());
    });
    form->addRow(buttons);
    // As large as its texts need, in either language, and no larger: a window manager then
    // draws no sizing handle along the bottom (which looked like a clipped control).
    form->setSizeConstraint(QLayout::SetFixedSize);
    FollowLanguage(this);
}

QString TfrmAddFavorite::ChosenName() const {
    return edName->text().trimmed();
}

QString TfrmAddFavorite::ChosenFolder() const {
    return cbFolder->currentData().toString();
}

} // namespace ovx
