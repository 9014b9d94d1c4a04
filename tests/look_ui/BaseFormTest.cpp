/*
 * Drives a skinned frameless window through skin loading, hit testing, sizing, dragging and
 * painting. Each test builds its own TBaseForm and loads a skin from the sample program folder
 * before it measures anything. Resizes, shows and hand-made mouse events are followed by a run of
 * the event loop where the result depends on events being handled. Expected colours are read from
 * the form's own frame picture, so the screenshot test checks how the picture is stretched and
 * tinted, not fixed colour values.
 */
#include "look/ui/BaseForm.h"
#include "LookUiSupport.h"
#include "look/Tint.h"
#include "look/ui/PngButton.h"
#include "look/ui/QtBitmap.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace ovx {
namespace {

using test::SkinConfig;

// Cuts off the alpha byte so that a comparison looks at red, green and blue alone.
QRgb Pixel(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFF;
}
// qRgb sets the alpha byte to 0xFF, so it is masked here just as in Pixel; otherwise equal colours
// would compare unequal.
QRgb Rgb(TRgb c) {
    return qRgb(c.R, c.G, c.B) & 0xFFFFFF;
}

TEST(BaseForm, LoadsDefaultSkin) {
    TBaseForm form;
    form.resize(640, 480);
    ASSERT_EQ(form.LoadSkin(SkinConfig("Default"), "BrowserForm"), TSkinLoad::Applied);
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.Layout().Complete());
    EXPECT_EQ(form.Layout().Top(), 33);
    // The skin colour is the frame picture's pixel at (32, 60), the same pixel the screenshot test
    // expects in the middle of the window.
    EXPECT_EQ(form.SkinColor(), ToQColor(form.Frame().Current().At(32, 60)));
    // Buttons sit at their distance from the right edge and keep it when the window resizes.
    EXPECT_EQ(form.BtnClose()->geometry(), QRect(640 - 35, 1, 33, 22));
    // The three buttons touch without a gap: minimise covers 545 to 574, maximise 575 to 604, and
    // close starts at 605.
    EXPECT_EQ(form.BtnMax()->geometry(), QRect(640 - 65, 1, 30, 22));
    EXPECT_EQ(form.BtnMin()->geometry(), QRect(640 - 95, 1, 30, 22));
    EXPECT_FALSE(form.BtnClose()->isHidden());
    EXPECT_FALSE(form.BtnClose()->NormalPicture().isNull());
    EXPECT_FALSE(form.BtnMin()->DownPicture().isNull());
    // This is a distance from the right edge, not an x position: 640 - 545 = 95.
    EXPECT_EQ(form.TitleClickRight(), 95); // the drag area ends at the minimise button
    EXPECT_FALSE(form.IconImage()->isHidden());
    EXPECT_EQ(form.IconImage()->pos(), QPoint(8, 6));
    EXPECT_TRUE(form.BottomRightImage()->isHidden());
    form.show();
    form.resize(700, 500);
    // Lets the show and the resize be handled before the new button positions are read.
    QApplication::processEvents();
    EXPECT_EQ(form.BtnClose()->x(), 700 - 35);
    EXPECT_EQ(form.BtnMin()->x(), 700 - 95);

    TBaseForm other;
    other.resize(640, 480);
    ASSERT_EQ(other.LoadSkin(SkinConfig("Graphite"), "BrowserForm"), TSkinLoad::Applied);
    // Graphite brings a corner picture and Default does not, so the same image widget is visible
    // here and hidden in the form above.
    EXPECT_FALSE(other.BottomRightImage()->isHidden());
    EXPECT_EQ(other.BottomRightImage()->pos(), QPoint(640 - 14, 480 - 14));
}

TEST(BaseForm, MissingFileOrEmptyFrameNameLeavesWindowUnchanged) {
    QTemporaryDir dir;
    const QString noFrame = dir.filePath("Config.ini");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before LoadSkin reads it. Layout.Top=9 differs from the 33 of the Default skin, so a
    // half-applied configuration would show in the Top check below.
    std::ofstream(noFrame.toStdString()) << "[BrowserForm]\nFileName=\nLayout.Top=9\n";
    const QString badFrame = dir.filePath("Bad.ini");
    std::ofstream(badFrame.toStdString()) << "[BrowserForm]\nFileName=Missing.bmp\nLayout.Top=9\n";

    TBaseForm form;
    form.resize(400, 300);
    ASSERT_EQ(form.LoadSkin(SkinConfig("Default"), "BrowserForm"), TSkinLoad::Applied);
    // Taken after a good load, as the state that the three unsuccessful loads must leave in place.
    const TBitmap24 frame = form.Frame().Current();
    const QColor colour = form.SkinColor();
    const QRect close = form.BtnClose()->geometry();

    // A configuration file that does not exist is skipped before the names are stored, unlike the
    // next case, where the file exists but names no picture. A picture that is named but absent
    // counts as Failed.
    EXPECT_EQ(form.LoadSkin(dir.filePath("Nowhere.ini"), "BrowserForm"), TSkinLoad::Skipped);
    EXPECT_EQ(form.SkinFileName(), SkinConfig("Default"));
    EXPECT_EQ(form.LoadSkin(noFrame, "BrowserForm"), TSkinLoad::Skipped);
    EXPECT_EQ(form.SkinFileName(), noFrame); // the names are remembered, nothing else changes
    EXPECT_EQ(form.LoadSkin(badFrame, "BrowserForm"), TSkinLoad::Failed);
    for (const TBaseForm* f : {&form}) {
        EXPECT_EQ(f->Frame().Current(), frame);
        EXPECT_EQ(f->Layout().Top(), 33);
        EXPECT_EQ(f->SkinColor(), colour);
        EXPECT_EQ(f->BtnClose()->geometry(), close);
    }

    // Without an earlier skin there is nothing to keep: a skipped load leaves the button hidden
    // and the layout incomplete.
    TBaseForm bare;
    EXPECT_EQ(bare.LoadSkin(noFrame, "BrowserForm"), TSkinLoad::Skipped);
    EXPECT_TRUE(bare.BtnClose()->isHidden());
    EXPECT_FALSE(bare.Layout().Complete());
}

TEST(BaseForm, HitTestFollowsMarginsAndCanBeSwitchedOff) {
    TBaseForm form;
    form.resize(800, 600);
    form.LoadSkin(SkinConfig("Default"), "BrowserForm");
    // The window is 800 x 600, so this point is 3 pixels from both edges and falls in the corner.
    // The title band ends at the layout's Top of 33, which puts y = 20 inside the caption and y =
    // 40 below it.
    EXPECT_EQ(form.HitTest({797, 597}), THitArea::BottomRight);
    EXPECT_EQ(form.HitTest({400, 2}), THitArea::Top);
    EXPECT_EQ(form.HitTest({400, 20}), THitArea::Caption);
    EXPECT_EQ(form.HitTest({800 - 95, 20}), THitArea::Default); // under the minimise button
    EXPECT_EQ(form.HitTest({400, 40}), THitArea::Default);
    // The handler changes the area through the reference, and what it writes is what HitTest
    // returns.
    form.OnNCHITTEST = [](QPoint pos, THitArea& area) {
        if (pos.y() > 500) area = THitArea::Caption;
    };
    EXPECT_EQ(form.HitTest({400, 550}), THitArea::Caption);
    form.OnNCHITTEST = nullptr;
    // The switch covers the caption as well as the borders: (400, 20) was Caption above and is now
    // Default.
    form.SetCanSetSize(false);
    EXPECT_EQ(form.HitTest({0, 0}), THitArea::Default);
    EXPECT_EQ(form.HitTest({400, 20}), THitArea::Default);
}

TEST(BaseForm, TrackingSizesAndMaximise) {
    TBaseForm form;
    form.LoadSkin(SkinConfig("Default"), "BrowserForm");
    form.SetFormMinSize(300, 200);
    // A size below the minimum is raised to it in both directions, even while the window is
    // hidden.
    form.resize(100, 100);
    EXPECT_EQ(form.size(), QSize(300, 200));

    // While a maximum size is set, the window must end up unmaximised and still at 450 x 350 after
    // the toggle and the double click.
    form.SetFormMaxSize(500, 400);
    form.resize(450, 350);
    form.show();
    QApplication::processEvents();
    form.ToggleMaximize();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(200, 100), QPointF(200, 100),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &dbl);
    QApplication::processEvents();
    EXPECT_FALSE(form.isMaximized());
    EXPECT_EQ(form.size(), QSize(450, 350));

    // Zero in both directions lifts the maximum, after which the toggle does maximise.
    form.SetFormMaxSize(0, 0);
    // The button shows the restore picture while maximised and the maximise picture otherwise;
    // both are read straight from the skin folder for comparison.
    const QImage restore(form.SkinFolder() + "Restore_Normal.png");
    const QImage max(form.SkinFolder() + "Max_Normal.png");
    form.ToggleMaximize();
    QApplication::processEvents();
    EXPECT_TRUE(form.isMaximized());
    // An image taken from a pixmap may have another pixel format, and QImage can treat equal
    // colours in different formats as unequal, so both sides are converted first.
    EXPECT_EQ(form.BtnMax()->NormalPicture().toImage().convertToFormat(QImage::Format_ARGB32),
              restore.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(form.BtnClose()->x(), form.width() - 35);
    form.ToggleMaximize();
    QApplication::processEvents();
    EXPECT_FALSE(form.isMaximized());
    EXPECT_EQ(form.BtnMax()->NormalPicture().toImage().convertToFormat(QImage::Format_ARGB32),
              max.convertToFormat(QImage::Format_ARGB32));
}

TEST(BaseForm, DraggingTheCaptionMovesAndTheBorderSizes) {
    TBaseForm form;
    form.LoadSkin(SkinConfig("Default"), "BrowserForm");
    form.setGeometry(100, 100, 500, 400);
    form.show();
    QApplication::processEvents();
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        // The screen position is worked out at the time of sending, so the same local point stands
        // for another screen point once the window has moved.
        const QPoint global = form.mapToGlobal(local);
        QMouseEvent e(type, QPointF(local), QPointF(global), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(&form, &e);
    };
    const QPoint origin = form.pos();
    // The press at y = 15 lies in the caption. Moving from (200, 15) to (230, 35) shifts the
    // window by (30, 20), and the release adds nothing to that.
    send(QEvent::MouseButtonPress, {200, 15}, Qt::LeftButton);
    send(QEvent::MouseMove, {230, 35}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {230, 35}, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_EQ(form.pos(), origin + QPoint(30, 20));

    // The press is 2 pixels from the right and bottom edges of the 500 x 400 window. The pointer
    // then travels (40, 20), which gives 540 x 420.
    send(QEvent::MouseButtonPress, {498, 398}, Qt::LeftButton);
    send(QEvent::MouseMove, {538, 418}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {538, 418}, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_EQ(form.size(), QSize(540, 420));
}

// Renders the window with the default skin, untinted and tinted "雪花银", and checks frame pixels
// against the skin's frame picture.
TEST(BaseForm, ScreenshotOfDefaultAndSilverFrame) {
    TBaseForm form;
    form.resize(480, 360);
    ASSERT_EQ(form.LoadSkin(SkinConfig("Default"), "BrowserForm"), TSkinLoad::Applied);
    // The mask checks below depend on this call, which sets the key colour that is cut out of the
    // rounded corners.
    form.SetTransparentColorFromFrame();
    form.show();
    QApplication::processEvents();
    // The untinted picture, which therefore serves as the reference for both the plain and the
    // tinted screenshot.
    const TBitmap24 source = form.Frame().Original();

    const QImage plain = form.grab().toImage();
    test::SaveArtefact(plain, "BaseForm-Default.png");
    ASSERT_EQ(plain.size(), QSize(480, 360));
    // Window points are matched to picture points: the right edge 479 to column 63, the bottom
    // edge 359 to row 79, and the stretched middle to column 32.
    EXPECT_EQ(Pixel(plain, 240, 12), Rgb(source.At(32, 12)));  // caption band, stretched
    EXPECT_EQ(Pixel(plain, 240, 200), Rgb(source.At(32, 60))); // centre: the skin colour
    EXPECT_EQ(Pixel(plain, 0, 150), Rgb(source.At(0, 50)));    // left edge, repeated
    EXPECT_EQ(Pixel(plain, 479, 150), Rgb(source.At(63, 50))); // right edge
    EXPECT_EQ(Pixel(plain, 240, 359), Rgb(source.At(32, 79))); // bottom edge
    EXPECT_EQ(Pixel(plain, 3, 3), Rgb(source.At(3, 3)));       // top-left corner
    EXPECT_FALSE(form.mask().contains(QPoint(0, 0)));          // rounded corner see-through
    EXPECT_TRUE(form.mask().contains(QPoint(240, 200)));

    form.SetAllowConvertColor(true);
    // The value -1 selects the silver look. Hue and saturation come from white, hence grey, while
    // lightness comes from each source pixel, as the expected values below compute it.
    form.ChangeUIColor(-1);
    QApplication::processEvents();
    const QImage silver = form.grab().toImage();
    test::SaveArtefact(silver, "BaseForm-Silver.png");
    const QColor caption = silver.pixelColor(240, 12);
    EXPECT_EQ(caption.red(), caption.green());
    EXPECT_EQ(caption.green(), caption.blue());
    const THsl grey = RgbToHsl({255, 255, 255});
    EXPECT_EQ(Pixel(silver, 240, 12), Rgb(TintedPixel(grey, RgbToHsl(source.At(32, 12)).L)));
    EXPECT_EQ(Pixel(silver, 240, 200), Rgb(TintedPixel(grey, RgbToHsl(source.At(32, 60)).L)));
    // The skin colour is tinted along with the frame, so controls that use it keep matching the
    // window.
    EXPECT_EQ(form.SkinColor(), silver.pixelColor(240, 200));
    // Light and dark areas stay light and dark.
    EXPECT_LT(qGray(silver.pixel(240, 25)), qGray(silver.pixel(240, 200)));
    EXPECT_LT(qGray(silver.pixel(0, 150)), qGray(silver.pixel(240, 200)));
    EXPECT_FALSE(form.mask().contains(QPoint(0, 0))); // the key colour was not tinted

    // Zero takes the tint away without reloading the skin, and the picture must match the first
    // screenshot pixel for pixel. RGB32 leaves alpha out of the comparison.
    form.ChangeUIColor(0);
    QApplication::processEvents();
    EXPECT_EQ(form.grab().toImage().convertToFormat(QImage::Format_RGB32),
              plain.convertToFormat(QImage::Format_RGB32));

    // Another skin on the shown window: it stays shown and gets the corner picture.
    ASSERT_EQ(form.LoadSkin(SkinConfig("Graphite"), "BrowserForm"), TSkinLoad::Applied);
    QApplication::processEvents();
    EXPECT_TRUE(form.isVisible());
    const QImage graphite = form.grab().toImage();
    test::SaveArtefact(graphite, "BaseForm-Graphite.png");
    EXPECT_EQ(Pixel(graphite, 240, 12), Rgb(form.Frame().Original().At(32, 12)));
    // The grip picture lies over the frame's bottom-right corner.
    EXPECT_EQ(form.BottomRightImage()->geometry(), QRect(480 - 14, 360 - 14, 12, 12));
    // The grip covers x 466 to 477 and y 346 to 357, so (477, 357) is its last pixel and must
    // differ from the frame. The point at x = 462 lies left of it and still shows the frame.
    EXPECT_NE(Pixel(graphite, 477, 357), Rgb(form.Frame().Original().At(61, 77)));
    EXPECT_EQ(Pixel(graphite, 462, 357), Rgb(form.Frame().Original().At(32, 77)));
}

} // namespace
} // namespace ovx
