#pragma once
// A picture button of any shape: the pixels of the picture's transparent colour are outside,
// clicks and hints only count inside.
#include "look/ShapeMask.h"

#include <QPixmap>
#include <QWidget>

namespace ovx {

class TNoShape : public QWidget {
    Q_OBJECT
public:
    explicit TNoShape(QWidget* parent = nullptr);

    // The shape picture; its bottom-left pixel's colour marks the outside.
    void SetBitmap(const QImage& picture);
    bool LoadBitmap(const QString& fileName);
    // Optional pictures under the mouse and while pressed; the shape picture stands in for
    // missing ones.
    void SetBitmapUp(const QImage& picture);
    void SetBitmapDown(const QImage& picture);

    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool on);
    bool PreciseHint() const { return FPreciseHint; }
    void SetPreciseHint(bool on) { FPreciseHint = on; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

    bool IsPressed() const { return FPressed; }
    bool InShape(QPoint pos) const { return FMask.Contains(pos.x(), pos.y()); }

signals:
    void clicked();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap Masked(const QImage& picture) const;

    QImage FBitmap;
    QPixmap FNormal, FUp, FDown;
    TShapeMask FMask;
    QRgb FTransparent = 0;
    bool FPressed = false;
    bool FHovered = false;
    bool FAutoSize = true;
    bool FPreciseHint = true;
    QString FCaption;
};

} // namespace ovx
