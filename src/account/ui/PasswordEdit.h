#pragma once
// The guarded password field: filters what comes in, refuses to unmask (or shows a dummy text
// for a moment), and never hands the password to anyone but itself - in particular not to
// other programs reading widget texts through accessibility.
#include "account/PasswordFilter.h"

#include <QLineEdit>
#include <QTimer>
#include <functional>

namespace ovx {

class TPasswordEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TPasswordEdit(QWidget* parent = nullptr);
    ~TPasswordEdit() override;

    // The control's own read: the real text.
    QString Text() const { return text(); }
    // What every other reader gets: the dummy text when ShowDummy is on, else nothing.
    QString ForeignText() const;

    // Incoming text is filtered unless pwNoCare (set, replace selection, paste).
    void SetText(const QString& value);
    void ReplaceSelection(const QString& value);
    // Pastes the filtered clipboard text and writes the filtered text back to the clipboard.
    void Paste();

    QChar PasswordChar() const { return FPasswordChar; }
    // #0 and the current character are ignored.
    void SetPasswordChar(QChar c);

    // Someone asks to show the field unmasked: refused unless ShowDummy, in which case the
    // dummy text shows for DummyDisplayTime ms and the real text comes back. True when granted.
    bool RequestUnmask();
    bool DummyShowing() const { return FDummyShowing; }

    TPasswordFilter& Filter() { return FFilter; }
    QString DummyText = QStringLiteral("我的密码可不能随便查看哦！");
    bool ShowDummy = false;
    bool BeepOnErrKey = true;
    int DummyDisplayTime() const { return FReloadTimer.interval(); }
    void SetDummyDisplayTime(int ms) { FReloadTimer.setInterval(ms); }

    // The refused characters, in order.
    std::function<void(const QString& errKeys)> OnErrorKeys;
    // Runs for every typed character after filtering; key is 0 when it was dropped. Setting
    // key to 0 consumes it.
    std::function<void(QChar& key)> OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString Filtered(const QString& value);
    void Refused(const QString& keys);
    void ReloadTimerTimer();

    TPasswordFilter FFilter;
    QChar FPasswordChar = QLatin1Char('*');
    QString FRealText;
    bool FDummyShowing = false;
    QTimer FReloadTimer;
    class TMaskStyle* FStyle = nullptr;
};

} // namespace ovx
