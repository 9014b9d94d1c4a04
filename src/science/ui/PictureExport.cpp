/*
 * Hands a result to other programs, either as text on the clipboard or as a picture file. Files go
 * through QSaveFile, which replaces the target only on commit, so a failed write leaves an
 * existing file as it was.
 */
#include "science/ui/PictureExport.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QSaveFile>
#include <QWidget>

namespace ovx {

void CopyTyped(const QString& mimeType, const QString& text) {
    auto* data = new QMimeData; // the clipboard takes it
    data->setData(mimeType, text.toUtf8());
    data->setText(text);
    QApplication::clipboard()->setMimeData(data);
}

bool SavePictureFile(QWidget* owner, QString path, const QString& defaultName, const QImage& png,
                     const QString& svg, const QString& notSaved) {
    // Remembered before path is filled in: a caller that gave its own path gets only the return
    // value, without a message box.
    const bool asked = path.isEmpty();
    if (asked) {
        const QString filter = svg.isEmpty() ? QStringLiteral("PNG (*.png)")
                                             : QStringLiteral("PNG (*.png);;SVG (*.svg)");
        path = QFileDialog::getSaveFileName(owner, owner ? owner->windowTitle() : QString(),
                                            defaultName, filter);
        if (path.isEmpty()) return false;
    }
    QSaveFile file(path);
    bool saved = false;
    // The name decides the format, not the filter chosen in the dialog: "a.SVG" is written as SVG,
    // "a.txt" as PNG.
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        const QByteArray bytes = svg.toUtf8();
        saved = !svg.isEmpty() && file.open(QIODevice::WriteOnly) &&
                file.write(bytes) == bytes.size() && file.commit();
    } else {
        saved = !png.isNull() && file.open(QIODevice::WriteOnly) && png.save(&file, "PNG") &&
                file.commit();
    }
    if (!saved && asked)
        QMessageBox::warning(owner, owner ? owner->windowTitle() : QString(), notSaved.arg(path));
    return saved;
}

} // namespace ovx
