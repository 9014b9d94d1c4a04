#pragma once
// A graph from the Tools menu's graph editor: its picture shown, copied to the clipboard as a
// PNG picture or SVG, or saved as either.
#include <QImage>
#include <QString>
#include <QWidget>

#include <string>

class QPushButton;

namespace ovx {

class TfrmGraphResult : public QWidget {
public:
    // result is the graph editor's result (JSON with the picture in "png"); a top-level window
    // that deletes itself when closed.
    TfrmGraphResult(const std::string& result, QWidget* centreOn);

    const QImage& Picture() const { return FPicture; }
    const QString& Svg() const { return FSvg; }
    void CopyPicture();
    void CopySvg();
    // Asks for a file name (.png or .svg) when none is given; false when not saved.
    bool SavePicture(const QString& path = QString());

    // Shown when the picture file cannot be written.
    QString NotSavedText = QStringLiteral("图片没有保存：%1");

    QPushButton* btnCopyPicture = nullptr;
    QPushButton* btnCopySvg = nullptr;
    QPushButton* btnSavePicture = nullptr;

private:
    QImage FPicture;
    QString FSvg;
};

} // namespace ovx
