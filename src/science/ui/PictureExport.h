#pragma once
// How the Tools menu's result windows hand a formula or graph to other programs: as a typed
// text on the clipboard, or as a PNG or SVG file written whole or not at all.
#include <QImage>
#include <QString>

class QWidget;

namespace ovx {

// Puts text on the clipboard under its own type (e.g. "image/svg+xml") and as plain text.
void CopyTyped(const QString& mimeType, const QString& text);

// Writes the picture to path: SVG text for a ".svg" name (when there is one), else the PNG.
// When path is empty the user is asked for one under owner's title; a file that cannot be
// written is then said with notSaved ("%1" the path). False when nothing was saved.
bool SavePictureFile(QWidget* owner, QString path, const QString& defaultName, const QImage& png,
                     const QString& svg, const QString& notSaved);

} // namespace ovx
