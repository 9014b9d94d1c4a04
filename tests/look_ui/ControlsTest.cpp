/*
 * Checks two small controls by sending them hand-made events and reading back their state, signals
 * and pixels. The shape button must react inside its picture's outline alone, so a disc on a
 * key-coloured background is used with points on both sides of the edge. The label must swap its
 * colour on enter and leave and report its link on release.
 */
#include "look/ui/LinkedLabel.h"
#include "look/ui/NoShape.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace ovx {
namespace {

// As in Qt's own events, buttons is the state after the event, so a release of the left button is
// sent with NoButton.
void Mouse(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), QPointF(w.mapToGlobal(pos)), Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// A 20 x 20 picture: a filled disc of radius 8 on a green background (the bottom-left pixel).
QImage Disc() {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(qRgb(0, 255, 0));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if ((x - 10) * (x - 10) + (y - 10) * (y - 10) <= 64)
                image.setPixel(x, y, qRgb(200, 40, 40));
    return image;
}

TEST(NoShape, ClicksOnlyInsideTheShape) {
    TNoShape shape;
    EXPECT_EQ(shape.size(), QSize(80, 80));
    shape.SetBitmap(Disc());
    EXPECT_EQ(shape.size(), QSize(20, 20)); // auto-size
    int clicks = 0;
    QObject::connect(&shape, &TNoShape::clicked, [&] { ++clicks; });

    Mouse(shape, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    EXPECT_TRUE(shape.IsPressed());
    Mouse(shape, QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton);
    EXPECT_FALSE(shape.IsPressed());
    EXPECT_EQ(clicks, 1);

    Mouse(shape, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    // A click needs both the press and the release inside the shape.
    Mouse(shape, QEvent::MouseButtonRelease, {1, 1}, Qt::NoButton); // released outside
    EXPECT_EQ(clicks, 1);
    Mouse(shape, QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton); // corner is outside
    EXPECT_FALSE(shape.IsPressed());

    // The pressed picture is drawn one pixel lower and to the right.
    shape.setToolTip("tip");
    Mouse(shape, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    const QImage pressed = shape.grab().toImage();
    Mouse(shape, QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton);
    const QImage normal = shape.grab().toImage();
    // The disc's topmost row: (10, 2) gives 0 + 64 = 64 and just belongs to it, while (1, 1) gives
    // 81 + 81 = 162 and lies outside.
    EXPECT_EQ(normal.pixel(10, 2), qRgb(200, 40, 40));
    EXPECT_EQ(qAlpha(normal.pixel(0, 0)), 0); // outside the shape: see-through
    EXPECT_EQ(pressed.pixel(11, 3), normal.pixel(10, 2));

    // A tooltip text is set, so it is the position that counts. Events start out accepted, which
    // means the shape itself must have refused this one.
    QHelpEvent outside(QEvent::ToolTip, QPoint(1, 1), shape.mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(&shape, &outside);
    EXPECT_FALSE(outside.isAccepted());
}

TEST(LinkedLabel, TakesLinkColourUnderTheMouse) {
    TLinkedLabel label;
    label.setText("link");
    label.SetFontColor(Qt::darkBlue);
    label.SetLinkColor(Qt::blue);
    label.SetLink("https://example.invalid/");
    QString clicked;
    QObject::connect(&label, &TLinkedLabel::LinkClicked, [&](const QString& l) { clicked = l; });
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&label, &enter);
    EXPECT_EQ(label.FontColor(), QColor(Qt::blue));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.FontColor(), QColor(Qt::darkBlue));
    // Gives the label a known size so that the release at (5, 5) lies inside it.
    label.resize(40, 20);
    Mouse(label, QEvent::MouseButtonRelease, {5, 5}, Qt::NoButton);
    EXPECT_EQ(clicked, "https://example.invalid/");
}

} // namespace
} // namespace ovx
