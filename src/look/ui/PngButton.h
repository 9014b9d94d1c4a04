#pragma once
// A button drawn from three pictures: normal, under the mouse, pressed. Without pictures it is
// an empty (still clickable) area.
#include <QAbstractButton>
#include <QPixmap>

namespace ovx {

class TPngButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TPngButton(QWidget* parent = nullptr);

    // Missing or unreadable files leave that picture empty.
    void LoadPictures(const QString& normal, const QString& hover, const QString& down);
    void SetPictures(const QPixmap& normal, const QPixmap& hover, const QPixmap& down);
    void ClearPictures() { SetPictures({}, {}, {}); }
    const QPixmap& NormalPicture() const { return FNormal; }
    const QPixmap& HoverPicture() const { return FHover; }
    const QPixmap& DownPicture() const { return FDown; }
    bool IsHovered() const { return FHovered; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap FNormal, FHover, FDown;
    bool FHovered = false;
};

} // namespace ovx
