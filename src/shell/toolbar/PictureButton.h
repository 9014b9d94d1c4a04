#pragma once
// A flat button drawn from three pictures: normal, hover and pressed.
#include <QAbstractButton>
#include <QPixmap>

namespace ovx {

class TPictureButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TPictureButton(QWidget* parent = nullptr);

    // Loads the three pictures by resource name and redraws.
    void SetPictures(const QString& normal, const QString& hover, const QString& pressed);
    const QString& NormalName() const { return FNames[0]; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QString FNames[3];
    QPixmap FPictures[3];
    bool FHover = false;
};

} // namespace ovx
