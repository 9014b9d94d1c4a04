/*
 * Keeps a link string and a hover colour beside an ordinary QLabel; the text colour itself is held
 * in the palette, and the link is handed out by the signal, not opened here.
 */
#pragma once
// A label that takes its link colour while the mouse is over it.
#include <QColor>
#include <QLabel>

namespace ovx {

class TLinkedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkedLabel(QWidget* parent = nullptr);

    QString Link() const { return FLink; }
    void SetLink(const QString& link) { FLink = link; }
    QColor LinkColor() const { return FLinkColor; }
    // Read on enter, so a change made while the mouse is over the label shows at the next enter.
    void SetLinkColor(const QColor& color) { FLinkColor = color; }
    QColor FontColor() const { return palette().color(QPalette::WindowText); }
    void SetFontColor(const QColor& color);

signals:
    void LinkClicked(const QString& link);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString FLink;
    QColor FLinkColor = Qt::blue;
    QColor FSavedColor;
};

} // namespace ovx
