#pragma once
// "添加到收藏夹": the name of the new link and the folder it goes into.
#include <QDialog>

class QComboBox;
class QLineEdit;

namespace ovx {

class TfrmAddFavorite : public QDialog {
public:
    TfrmAddFavorite(const QString& name, const QString& favoritesFolder, QWidget* parent);

    QString ChosenName() const;
    QString ChosenFolder() const; // a folder path with a trailing '/'

    QLineEdit* edName = nullptr;
    QComboBox* cbFolder = nullptr;
};

} // namespace ovx
