#pragma once
// The notice at the bottom right of the screen: never takes the focus, stays 15 minutes,
// then fades out; a link runs the caller's action.
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

namespace ovx {

class TfrmMsgHint : public QWidget {
    Q_OBJECT
public:
    // Creates and shows a notice; nothing (and no window) when the skin folder has no
    // "MsgHint.bmp". The window deletes itself when it closes.
    // message is the update server's own text, shown under text when there is one.
    static TfrmMsgHint* Show(const std::string& skinDir, const QString& title, const QString& text,
                             const QString& link, std::function<void()> onLink,
                             QWidget* owner = nullptr, const QString& message = {});

    QLabel* lbTitle = nullptr;
    QLabel* lbHint1 = nullptr;
    QLabel* lbMessage = nullptr;
    QLabel* lbName = nullptr;
    QTimer Timer1;
    int Step = 0;
    uint32_t UserID = 0;
    QString URL;
    int HintType = 0;
    int AlphaValue() const { return FAlpha; }

    // One tick of Timer1: the first switches to 1 ms steps; each lowers the alpha by 5 and
    // the window closes at 0.
    void Timer1Timer();
    void lbNameClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TfrmMsgHint(QPixmap background, QWidget* owner);
    void LayOut();

    QPixmap FBackground;
    std::function<void()> FOnLink;
    int FAlpha = 255;
    int FHeight = 120;
};

} // namespace ovx
