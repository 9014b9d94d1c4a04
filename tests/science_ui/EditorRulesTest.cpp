// Rules of the editor windows and of the "res:" scheme that need no page.
#include "pageengine/engine/ResSchemeHandler.h"
#include "science/ui/EditorScripts.h"

#include <gtest/gtest.h>
#include <set>

namespace ovx {
namespace {

// The third field is cut at its first comma: "f,g#h" yields "f" and "g#h", so a later "#" or text
// after it stays in the last path step. An empty item ends the list, which is why "B.dat" after
// "@@" is dropped while a single trailing "@" costs nothing.
TEST(EditorRules, InjectionListSplitsItemsFieldsAndFramePath) {
    struct Case {
        std::string List;
        std::vector<TInjectionItem> Expected;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"@JavaScript#A.dat#a", {}}, // the list ends at the first empty item
        {"JavaScript#A.dat#a", {{"JavaScript", "A.dat", {"a"}}}},
        {"XML#I.dat#frameA,island@JavaScript#B.dat#b",
         {{"XML", "I.dat", {"frameA", "island"}}, {"JavaScript", "B.dat", {"b"}}}},
        {"JavaScript#A.dat#f,g#h", {{"JavaScript", "A.dat", {"f", "g#h"}}}},
        {"JavaScript#A.dat#a@@JavaScript#B.dat#b", {{"JavaScript", "A.dat", {"a"}}}},
        {"JavaScript#A.dat", {{"JavaScript", "A.dat", {}}}},
        {"JavaScript#A.dat#a@", {{"JavaScript", "A.dat", {"a"}}}},
    };
    for (const Case& c : cases) {
        const auto items = ParseInjectionList(c.List);
        // The sizes must match before the loop, because it reads c.Expected with the index of the
        // parsed items.
        ASSERT_EQ(items.size(), c.Expected.size()) << c.List;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].Language, c.Expected[i].Language) << c.List;
            EXPECT_EQ(items[i].Entry, c.Expected[i].Entry) << c.List;
            EXPECT_EQ(items[i].Path, c.Expected[i].Path) << c.List;
        }
    }
}

TEST(EditorRules, LanguageNameForTheEditorPages) {
    // One name is translated; the other two cases show that a name without a translation comes
    // back unchanged.
    EXPECT_EQ(EditorLanguageName("中文"), "Chinese");
    EXPECT_EQ(EditorLanguageName("English"), "English");
    EXPECT_EQ(EditorLanguageName("日本語"), "日本語");
}

// A picture of a window: white where the set says, grey elsewhere.
struct TFakeCapture {
    std::set<std::pair<int, int>> White;
    // Answers for every coordinate, including ones outside the capture's width and height, so a
    // scan that strays too far finds white pixels planted there.
    bool operator()(int x, int y) const { return White.count({x, y}) != 0; }
};

TEST(EditorRules, DrawingOriginIsTheFirstWhitePixelInsideTheScannedArea) {
    struct Case {
        const char* What;
        int Width, Height;
        std::set<std::pair<int, int>> White;
        std::optional<std::pair<int, int>> Expected;
    };
    // The scan goes row by row, so the result is the topmost hit and then the leftmost. For a
    // width of 930 the last column is 880 (930 - 50) when the probe pixel is white and 680 (930 -
    // 250) when it is not. For a width of 300 the wide margin leaves column 50 as the last, so 60
    // and 51 are passed over and (50, 101) is found although it lies lower.
    const std::vector<Case> cases = {
        {"no white pixel", 930, 621, {}, std::nullopt},
        {"rows above 92 and columns left of 20 are not scanned",
         930,
         621,
         {{500, 91}, {19, 100}, {30, 120}},
         std::pair{30, 120}},
        {"first row wins over a pixel further left below it",
         930,
         621,
         {{400, 100}, {25, 101}},
         std::pair{400, 100}},
        {"probe pixel white: the scan reaches width - 50",
         930,
         621,
         {{640, 160}, {880, 95}},
         std::pair{880, 95}},
        {"probe pixel not white: the scan stops at width - 250",
         930,
         621,
         {{881, 95}, {681, 96}, {680, 97}},
         std::pair{680, 97}},
        {"a narrow capture keeps the wide margin",
         300,
         400,
         {{60, 100}, {51, 99}, {50, 101}},
         std::pair{50, 101}},
    };
    for (const Case& c : cases) {
        TFakeCapture capture{c.White};
        const auto origin = FindDrawingOrigin(c.Width, c.Height, capture);
        // With equal has_value() on both sides, testing origin alone is enough before both
        // optionals are read.
        ASSERT_EQ(origin.has_value(), c.Expected.has_value()) << c.What;
        if (origin) {
            EXPECT_EQ(origin->X, c.Expected->first) << c.What;
            EXPECT_EQ(origin->Y, c.Expected->second) << c.What;
        }
    }
}

TEST(EditorRules, ResAddressesNameOnlyEntriesOfTheLibrary) {
    // The folder ends with a slash, as the addresses below continue directly with the library's
    // name.
    const std::string dir = "/opt/Orbivex/";
    struct Case {
        std::string Path;
        std::optional<std::string> Entry;
    };
    // The library's name matches in either case, while the entry keeps the spelling of the
    // address. An entry is refused when it is empty, holds a "." or ".." step, an empty step or a
    // backslash. The library must also lie directly in the folder: "Sub/Glyphon.dll" and
    // "Glyphon.dllx" name nothing.
    const std::vector<Case> cases = {
        {"/opt/Orbivex/Glyphon.dll/MathType/index.HTM", "MathType/index.HTM"},
        {"/opt/Orbivex/glyphon.DLL/draw/index.htm", "draw/index.htm"},
        {"/opt/Orbivex/Glyphon.dll/Editor.htm", "Editor.htm"},
        {"/opt/Orbivex/Glyphon.dll/", std::nullopt},
        {"/opt/Orbivex/Glyphon.dll", std::nullopt},
        {"/opt/Orbivex/Tessary.dat", std::nullopt},
        {"/opt/Orbivex/Config.ini", std::nullopt},
        {"/opt/Orbivex/Glyphon.dll/../Config.ini", std::nullopt},
        {"/opt/Orbivex/Glyphon.dll/draw/./index.htm", std::nullopt},
        {"/opt/Orbivex/Glyphon.dll//index.htm", std::nullopt},
        {"/opt/Orbivex/Glyphon.dll/a\\b", std::nullopt},
        {"/opt/Orbivex/Glyphon.dllx/index.htm", std::nullopt},
        {"/opt/Other/Glyphon.dll/Editor.htm", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"/opt/Orbivex/Sub/Glyphon.dll/Editor.htm", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditorLibraryEntry(dir, c.Path), c.Entry) << c.Path;
}

} // namespace
} // namespace ovx
