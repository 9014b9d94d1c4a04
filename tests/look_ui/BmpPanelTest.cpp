/*
 * Takes one panel from loading its picture through tinting to hit testing, comparing with the
 * untinted picture.
 */
#include "look/ui/BmpPanel.h"
#include "LookUiSupport.h"
#include "look/Tint.h"

#include <gtest/gtest.h>

namespace ovx {
namespace {

TEST(BmpPanel, DrawsTintsAndAnswersHitTest) {
    TBmpPanel panel;
    panel.resize(200, 40);
    ASSERT_TRUE(panel.LoadGlyph(test::SampleProgramDir() + "Skins/Default/Toolbar.bmp"));
    EXPECT_FALSE(panel.LoadGlyph(test::SampleProgramDir() + "Skins/Default/Nothing.bmp"));
    panel.SetGlyphBorders(4, 4, 4, 4);
    // The failed load above has not replaced the picture; the rest of the test works on
    // Toolbar.bmp.
    const TBitmap24 source = panel.Glyph().Original();
    const QImage plain = panel.grab().toImage();
    EXPECT_EQ(plain.pixelColor(100, 0),
              QColor(source.At(20, 0).R, source.At(20, 0).G, source.At(20, 0).B));

    // Switching tinting on with no colour turns it grey; a colour replaces the grey.
    panel.SetAllowConvertColor(true);
    const QColor grey = panel.grab().toImage().pixelColor(100, 0);
    EXPECT_TRUE(grey.red() == grey.green() && grey.green() == grey.blue());
    panel.SetConvertColor(0x00E49C01);
    // Tinting starts from the original picture, not from the grey one, so tints do not add up.
    TBitmap24 expected = source;
    TintBitmap(expected, 0x00E49C01);
    EXPECT_EQ(panel.Glyph().Current(), expected);
    test::SaveArtefact(panel.grab().toImage(), "BmpPanel-Blue.png");

    EXPECT_EQ(panel.HitTest({100, 10}), THitArea::Default);
    // Hit areas need this switch. In the 200 x 40 panel, (198, 38) is 2 pixels from both edges.
    panel.SetCanDragChangeSize(true);
    EXPECT_EQ(panel.HitTest({100, 10}), THitArea::Caption);
    EXPECT_EQ(panel.HitTest({198, 38}), THitArea::BottomRight);
    EXPECT_EQ(panel.HitTest({100, 30}), THitArea::Default);
}

} // namespace
} // namespace ovx
