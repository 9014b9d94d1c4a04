/*
 * Checks how a skin's Config.ini becomes frame settings, how menu items map to names and colours,
 * and how a look choice turns into messages and a save. The first tests write or read real
 * Config.ini files and follow the values into paths and button widths. The controller tests need
 * no window: TRecorder supplies the callbacks and logs their calls as strings in one list, so the
 * order of posting and saving can be compared as well as the content.
 */
#include "TestFolder.h"
#include "look/LookController.h"
#include "look/LookMenus.h"
#include "look/SkinDescription.h"

#include "look/LanguageFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace ovx {
namespace {

// The button widths are differences of the right offsets: RightMax 70 - RightClose 40 gives
// MaxWidth 30, and RightMin 100 - 70 gives MinWidth 30.
TEST(SkinDescription, DefaultsAndValues) {
    test::TTempFolder program;
    const std::string path =
        program.Write("Skins/A/Config.ini", "[BrowserForm]\nFileName=Frame.bmp\nLayout.Top=0x1E\n"
                                            "Layout.Left=4\nColor.X=bad\nSystemBtn.RightClose=40\n"
                                            "SystemBtn.RightMax=70\nSystemBtn.RightMin=100\n"
                                            "btnMax.Visible=0\nIcon=\n");
    // The section is asked for in lower case while the file says [BrowserForm], so the lookup must
    // ignore case.
    const auto skin = ReadSkinDescription(path, "browserform");
    ASSERT_TRUE(skin);
    EXPECT_EQ(skin->FileName, "Frame.bmp");
    EXPECT_EQ(skin->PathOf(skin->FileName), program.Dir() + "Skins/A/Frame.bmp");
    // 0x1E is read as hexadecimal, 30; the unreadable Color.X=bad below falls back to 0 instead of
    // failing the whole skin.
    EXPECT_EQ(skin->LayoutTop, 30);
    EXPECT_EQ(skin->LayoutLeft, 4);
    EXPECT_EQ(skin->ColorX, 0);
    EXPECT_EQ(skin->CloseWidth, 33);
    EXPECT_EQ(skin->MaxWidth, 30);
    EXPECT_EQ(skin->MinWidth, 30);
    EXPECT_TRUE(skin->CloseVisible);
    EXPECT_FALSE(skin->MaxVisible);
    EXPECT_TRUE(skin->Icon.empty());
    // An empty name must stay empty; joined to the skin folder it would look like a path that
    // exists.
    EXPECT_EQ(skin->PathOf(skin->Icon), "");
    // A missing file gives no description at all, but a file without the asked section still gives
    // one filled with defaults.
    EXPECT_FALSE(ReadSkinDescription(program.Dir() + "Skins/B/Config.ini", "BrowserForm"));
    EXPECT_TRUE(ReadSkinDescription(path, "Other")->FileName.empty());
}

// The offsets count from the right edge, so the leftmost visible button has the largest one: with
// Close and Min shown and Max hidden the margin is still 100. With no button visible the second
// argument, 105, is returned.
TEST(SkinDescription, DragAreaEndsAtLeftmostVisibleButton) {
    TSkinDescription skin;
    skin.RightClose = 40, skin.RightMax = 70, skin.RightMin = 100;
    struct Case {
        bool close, max, min;
        int expected;
    } cases[] = {{true, true, true, 100},    {true, true, false, 70},  {true, false, false, 40},
                 {false, false, false, 105}, {true, false, true, 100}, {false, true, false, 70}};
    for (const Case& c : cases) {
        skin.CloseVisible = c.close, skin.MaxVisible = c.max, skin.MinVisible = c.min;
        EXPECT_EQ(CaptionRightMargin(skin, 105), c.expected);
    }
}

// Every sample skin carries each file a skin folder holds, and its frame description is usable.
TEST(SkinDescription, ShippedSkinsAreComplete) {
    const char* source = std::getenv("OVX_SOURCE_DIR");
    // Must stop the test here: building a std::string from a null pointer is undefined.
    ASSERT_NE(source, nullptr);
    const std::string program = std::string(source) + "/data/program/";
    const auto skins = ListSkins(program);
    ASSERT_EQ(skins, (std::vector<std::string>{"Default", "Graphite"}));
    for (const std::string& name : skins) {
        const auto skin =
            ReadSkinDescription(SkinFolder(program, name) + "Config.ini", "BrowserForm");
        ASSERT_TRUE(skin) << name;
        EXPECT_FALSE(skin->FileName.empty());
        EXPECT_GT(skin->LayoutTop, 0);
        std::vector<std::string> files = {skin->FileName,  "I2.bmp",  "Toolbar.bmp",
                                          "Status_OK.png", "OVX.bmp", "MsgHint.bmp"};
        for (const char* button : {"Close", "Max", "Restore", "Min"})
            for (const char* state : {"_Normal.png", "_Hover.png", "_Down.png"})
                files.push_back(std::string(button) + state);
        // Icon and the bottom right picture are optional. An empty name would become an empty path
        // and fail the file check, so it is not added.
        if (!skin->Icon.empty()) files.push_back(skin->Icon);
        if (!skin->BottomRightFileName.empty()) files.push_back(skin->BottomRightFileName);
        for (const std::string& file : files)
            EXPECT_TRUE(std::filesystem::is_regular_file(skin->PathOf(file)))
                << name << ": " << file;
    }
}

// Item names are a fixed prefix plus the plain number, not padded to a width: "S000" and 12 give
// "S00012".
TEST(LookMenus, NamesTagsAndPresets) {
    EXPECT_EQ(LanguageItemName(0), "A0000");
    EXPECT_EQ(SkinItemName(12), "S00012");
    EXPECT_EQ(ColorOfTag(0), 0);
    EXPECT_EQ(ColorOfTag(1), 0x00E49C01);
    // -1 is a real colour value here, unlike tag 8, which has no fixed colour and gives an empty
    // result.
    EXPECT_EQ(ColorOfTag(7), -1);
    EXPECT_FALSE(ColorOfTag(8));
    EXPECT_EQ(kColorMenuItems[7].Caption, "雪花银");
    EXPECT_EQ(ParseCustomColorPreset(kCustomColorPresets[0]), 0x00EADEBA);
    EXPECT_EQ(ParseCustomColorPreset(kCustomColorPresets[14]), -1);
    EXPECT_FALSE(ParseCustomColorPreset("ColorA="));
    EXPECT_FALSE(ParseCustomColorPreset("ColorA=12G4"));
}

// The match is exact: 0x00E49C02 differs by one from the colour of tag 1 and so counts as a custom
// colour.
TEST(LookMenus, ColourInEffectNamesItsItem) {
    const std::pair<int32_t, int> rows[] = {
        {0, 0},
        {0x00E49C01, 1},
        {0x000069AC, 2},
        {0x0086005B, 6},
        {-1, 7},
        {0x00336699, kCustomColorTag},
        {0x00E49C02, kCustomColorTag},
    };
    for (auto [color, tag] : rows)
        EXPECT_EQ(ColorMenuTag(color), tag) << std::hex << color;
}

// The callbacks keep a pointer to the recorder, so it must be declared before the controller and
// not be moved.
struct TRecorder {
    std::vector<std::string> events;
    bool saveWorks = true;
    TLookController::TCallbacks Callbacks() {
        return {[this](int m) { events.push_back("all:" + std::to_string(m)); },
                [this](int m) { events.push_back("main:" + std::to_string(m)); },
                [this](const TLookState& s) {
                    events.push_back("save:" + s.Language + "/" + s.SkinName + "/" +
                                     std::to_string(s.UIMainColor));
                    return saveWorks;
                },
                [this](const std::string& text, const std::string& caption) {
                    events.push_back("info:" + caption + ":" + text);
                }};
    }
};

TEST(LookController, ChoicesPostAndSave) {
    TRecorder rec;
    TLookController look("/prog/", {"中文", "Default", 0x00E49C01, ""}, rec.Callbacks());
    EXPECT_EQ(look.State().SkinFolder, "/prog/Skins/Default/");

    look.ChooseLanguage("English");
    look.ChooseSkin("Alt"); // resets the colour
    EXPECT_EQ(look.State().SkinFolder, "/prog/Skins/Alt/");
    look.ChooseColor(7);
    look.ChooseColor(8, std::nullopt); // dialog cancelled: colour stays
    look.ChooseColor(8, 0x00123456);
    // Colours are logged in decimal: 0x00E49C01 is 14982145 and 0x00123456 is 1193046. Language
    // and skin post first and save after; a colour saves first and posts after. The cancelled
    // dialog still saves and posts, with the old -1.
    EXPECT_EQ(rec.events,
              (std::vector<std::string>{"all:1027", "save:English/Default/14982145", "main:1026",
                                        "save:English/Alt/0", "save:English/Alt/-1", "main:1025",
                                        "save:English/Alt/-1", "main:1025",
                                        "save:English/Alt/1193046", "main:1025"}));
}

TEST(LookController, FailedSaveShowsAdministratorMessage) {
    TRecorder rec;
    rec.saveWorks = false;
    TLookController look("/prog/", {}, rec.Callbacks());
    look.ChooseColor(3);
    EXPECT_EQ(look.State().UIMainColor, 0x00A6DFAB); // the in-memory choice stays
    // The three events are the save attempt, the message box and the post to the main window: a
    // failed save does not keep the colour from being applied.
    ASSERT_EQ(rec.events.size(), 3u);
    EXPECT_EQ(rec.events[1], "info:提示:必须以管理员权限运行程序才能修改参数！");
    EXPECT_EQ(rec.events[2], "main:1025");
}

} // namespace
} // namespace ovx
