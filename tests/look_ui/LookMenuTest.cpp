/*
 * Checks the look menus from a click to the stored state and the posted messages, and checks that
 * tinting a window is repeatable and can be undone. In the first test a binder fills the menus
 * from a controller; triggering an action changes the controller's state and calls the save
 * callback at once, while the messages arrive when the event loop runs. The second test works on
 * real skin pictures: it compares bitmaps after different colour sequences with those of a fresh
 * window and with the files on disk.
 */
#include "LookUiSupport.h"
#include "look/LookMenus.h"
#include "look/Tint.h"
#include "look/ui/BmpPanel.h"
#include "look/ui/LookApply.h"
#include "look/ui/LookMenuBinder.h"
#include "look/ui/QtBitmap.h"
#include "look/ui/WindowMessage.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace ovx {
namespace {

// Records the window messages it receives.
class TMessageSink : public QWidget {
public:
    std::vector<int> messages;
    // MessageOf gives 0 for an event that is not a window message, so those go on to QWidget. A
    // window message is noted and ends here.
    bool event(QEvent* e) override {
        if (int m = TWindowMessageEvent::MessageOf(e)) {
            messages.push_back(m);
            return true;
        }
        return QWidget::event(e);
    }
};

// Null when nothing in the group is checked; callers use the result directly, so a mark must
// exist.
QAction* Checked(QActionGroup* group) {
    return group->checkedAction();
}

// Walks one controller through five choices in turn, so each step starts from the state the one
// before left.
TEST(LookMenus, BuildAndChoose) {
    TMessageSink main, other;
    std::vector<TLookState> saves;
    // The binder uses this controller, so it is declared first and outlives the binder.
    TLookController controller(test::SampleProgramDir().toStdString(),
                               {"中文", "Default", 0x00E49C01, ""},
                               QtLookCallbacks(&main, [&](const TLookState& s) {
                                   // Keeps a copy of each saved state, so that earlier saves can
                                   // still be checked after later choices.
                                   saves.push_back(s);
                                   return true;
                               }));
    TLookMenuBinder binder(controller);
    QMenu miLanguage, miSkin, miColor;
    // A leftover entry: building must clear the menu first, or the count below would be 3.
    miLanguage.addAction("stale");
    binder.BuildLanguageMenu(&miLanguage);
    binder.BuildSkinMenu(&miSkin);
    binder.BuildColorMenu(&miColor);

    ASSERT_EQ(miLanguage.actions().size(), 2);
    EXPECT_EQ(miLanguage.actions()[0]->objectName(), "A0000");
    EXPECT_EQ(miLanguage.actions()[0]->text(), "English");
    // The item carries its place in the list as data, here 1 for the second language.
    EXPECT_EQ(miLanguage.actions()[1]->data().toInt(), 1);
    EXPECT_EQ(Checked(binder.LanguageGroup())->text(), "中文");
    ASSERT_EQ(miSkin.actions().size(), 2);
    EXPECT_EQ(miSkin.actions()[1]->objectName(), "S0001");
    EXPECT_EQ(Checked(binder.SkinGroup())->text(), "Default");
    ASSERT_EQ(miColor.actions().size(), 9);
    // The stored colour has its mark at start.
    EXPECT_EQ(Checked(binder.ColorGroup())->objectName(), "mic1");

    // Both windows are shown so that the language message can be seen to reach each of them, not
    // just the main one.
    other.show();
    main.show();
    miLanguage.actions()[0]->trigger();
    QApplication::processEvents();
    EXPECT_EQ(controller.State().Language, "English");
    EXPECT_EQ(main.messages, std::vector<int>{WM_LOOK_APPLY_LANGUAGE});
    EXPECT_EQ(other.messages, std::vector<int>{WM_LOOK_APPLY_LANGUAGE});

    // The second skin in the list is Graphite. Choosing it also sets the colour to 0, so the mark
    // in the colour menu has to move to mic0.
    miSkin.actions()[1]->trigger();
    QApplication::processEvents();
    EXPECT_EQ(controller.State().SkinName, "Graphite");
    EXPECT_EQ(controller.State().UIMainColor, 0);
    EXPECT_EQ(Checked(binder.ColorGroup())->objectName(), "mic0") << "a new skin has no tint";
    EXPECT_EQ(main.messages.back(), WM_LOOK_RELOAD_SKIN);

    miColor.actions()[7]->trigger();
    // Checked before the events are processed: the state changes in the click itself, and only the
    // message waits for the loop.
    EXPECT_EQ(controller.State().UIMainColor, -1);
    // An empty result stands for a cancelled dialog; the colour must stay at the -1 chosen just
    // before.
    binder.ChooseCustomColor = [](int32_t) { return std::nullopt; }; // dialog cancelled
    miColor.actions()[8]->trigger();
    QApplication::processEvents();
    EXPECT_EQ(controller.State().UIMainColor, -1);
    EXPECT_EQ(Checked(binder.ColorGroup())->objectName(), "micCustom");
    EXPECT_EQ(main.messages.back(), WM_LOOK_APPLY_COLOR);
    binder.ChooseCustomColor = [](int32_t) { return std::optional<int32_t>(0x00336699); };
    miColor.actions()[8]->trigger();
    EXPECT_EQ(controller.State().UIMainColor, 0x00336699);
    // Language, skin, the -1 colour, the cancelled dialog and the custom colour make five: a
    // cancelled dialog saves the unchanged state too.
    ASSERT_EQ(saves.size(), 5u);
    EXPECT_EQ(saves.back().UIMainColor, 0x00336699);
    EXPECT_EQ(saves[1].SkinFolder, test::SampleProgramDir().toStdString() + "Skins/Graphite/");
}

// Each tint must start from the untinted pictures. If the second were laid over the first, the
// result would differ from a window that was given the second colour only.
TEST(LookApply, ColourTwiceEqualsSecondOnceAndZeroRestores) {
    const QString folder = test::SampleProgramDir() + "Skins/Default/";
    TBaseForm form;
    form.resize(400, 360);
    ASSERT_EQ(ReloadWindowSkin(&form, folder, 0), TSkinLoad::Applied);
    // The toolbar and the label are stack objects with a parent. Declared after the form, they are
    // destroyed before it, so the form does not try to delete them.
    TBmpPanel toolbar(&form);
    toolbar.LoadGlyph(folder + "Toolbar.bmp");
    toolbar.SetGlyphBorders(3, 3, 3, 3);
    QLabel image(&form);
    toolbar.setGeometry(75, 33, 400 - 77, 36);
    image.setGeometry(2, 33, 72, 32);
    const TLookTargets targets{&form, &toolbar, &image};
    const TBitmap24 originalImage = LoadBitmap24(folder + "I2.bmp");

    ApplyInterfaceColor(targets, folder, 0x000069AC);
    ApplyInterfaceColor(targets, folder, 0x00A6DFAB);
    // These are copies, taken before the later call with colour 0 changes the pictures.
    const TBitmap24 frameTwice = form.Frame().Current();
    const TBitmap24 toolbarTwice = toolbar.Glyph().Current();
    const TBitmap24 imageTwice = ToBitmap24(image.pixmap().toImage());
    test::SaveArtefact(form.grab().toImage(), "MainLook-AppleGreen.png");

    TBaseForm fresh;
    fresh.resize(400, 360);
    ReloadWindowSkin(&fresh, folder, 0);
    // This toolbar has no borders or geometry set, which does not matter: the bitmaps are
    // compared, not the drawn result.
    TBmpPanel freshToolbar(&fresh);
    freshToolbar.LoadGlyph(folder + "Toolbar.bmp");
    QLabel freshImage(&fresh);
    ApplyInterfaceColor({&fresh, &freshToolbar, &freshImage}, folder, 0x00A6DFAB);
    EXPECT_EQ(frameTwice, fresh.Frame().Current());
    EXPECT_EQ(toolbarTwice, freshToolbar.Glyph().Current());
    EXPECT_EQ(imageTwice, ToBitmap24(freshImage.pixmap().toImage()));
    // Tinting the file's picture directly gives a reference that does not depend on
    // ApplyInterfaceColor.
    TBitmap24 expectedImage = originalImage;
    TintBitmap(expectedImage, 0x00A6DFAB);
    EXPECT_EQ(imageTwice, expectedImage);

    // Colour 0 means no tint: the frame equals its own original, and the toolbar and image equal
    // their files again.
    ApplyInterfaceColor(targets, folder, 0);
    EXPECT_EQ(form.Frame().Current(), form.Frame().Original());
    EXPECT_EQ(toolbar.Glyph().Current(), LoadBitmap24(folder + "Toolbar.bmp"));
    EXPECT_EQ(ToBitmap24(image.pixmap().toImage()), originalImage);
}

} // namespace
} // namespace ovx
