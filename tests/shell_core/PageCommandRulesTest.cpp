/*
 * Covers the rules behind page commands that work on plain values: which action opens a file, what
 * a saved picture or page source is called, how dialog filters are rewritten for Qt, and how large
 * a picture may get. These tests are tables of inputs and expected results with no state between
 * rows. The one exception works on an ini file and checks the default engine for hosts that are
 * not remembered.
 */
#include "shell/core/PageCommandRules.h"

#include "common/TempDir.h"
#include "platform/ProfileFile.h"
#include "shell/core/NavigationRules.h"

#include <gtest/gtest.h>

using namespace ovx;

TEST(PageCommandRules, OpenFileByExtension) {
    // What counts is the text after the last dot of the last path part, in any letter case:
    // b.html.pdf is a pdf, and the dot in the folder a.htm gives noextension no extension.
    const std::pair<const char*, TOpenFileAction> rows[] = {
        {"/a/b.htm", TOpenFileAction::PageOnEngineChoice},
        {"/a/b.HTML", TOpenFileAction::PageOnEngineChoice},
        {"/a/b.aspx", TOpenFileAction::PageOnEngineChoice},
        {"/a/b.Jpeg", TOpenFileAction::PageOnEngineChoice},
        {"/a/b.gif", TOpenFileAction::PageOnEngineChoice},
        {"/a/exam.STP", TOpenFileAction::AnswerPage},
        {"/a/exam.sep", TOpenFileAction::PaperViewer},
        {"/a/exam.Spd", TOpenFileAction::PaperViewer},
        {"/a/notes.txt", TOpenFileAction::AssociatedProgram},
        {"/a/archive.tar.gz", TOpenFileAction::AssociatedProgram},
        {"/a.htm/noextension", TOpenFileAction::AssociatedProgram},
        {"/a/b.html.pdf", TOpenFileAction::AssociatedProgram},
    };
    for (auto [path, action] : rows)
        EXPECT_EQ(OpenFileActionFor(path), action) << path;
}

TEST(PageCommandRules, PictureNameFollowsTheFilter) {
    // Filters count from 1. Filters 1 to 4 replace the text after the last dot of the file name,
    // so shot.x.y with filter 4 becomes shot.x.gif. The numbers 0 and 5 lie outside that range:
    // the name stays as chosen, and a format is still given.
    struct Row {
        const char* chosen;
        int filter;
        const char* file;
        const char* format;
    } rows[] = {
        {"/p/shot.jpg", 3, "/p/shot.png", "PNG"},
        {"/p/shot", 1, "/p/shot.jpg", "JPEG"},
        {"/p/shot.png", 2, "/p/shot.bmp", "BMP"},
        {"/p/shot.x.y", 4, "/p/shot.x.gif", "GIF"},
        {"/p.d/shot", 3, "/p.d/shot.png", "PNG"},
        {"/p/shot.whatever", 5, "/p/shot.whatever", "BMP"},
        {"/p/shot", 0, "/p/shot", "JPEG"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(PictureFileName(r.chosen, r.filter), r.file) << r.chosen << " " << r.filter;
        EXPECT_STREQ(PictureFormat(r.filter), r.format) << r.filter;
    }
}

TEST(PageCommandRules, SourceFileNameFromTheAddress) {
    const std::pair<const char*, const char*> rows[] = {
        {"http://www.example.com/index.html", "www.exampl.txt"},
        {"https://a.b/c", "_a.b_c.txt"},
        {"file:///home/u/a.htm", "_home_u_a..txt"},
        {"about:", ".txt"},    // shorter than eight characters
        {"about:bl", "l.txt"}, // exactly eight
        {"http://x?a=1&b=*", "x_a=1&b=_.txt"},
        {"http://数学.例子/题目", "数学.例子_题目.txt"}, // counted in characters
    };
    for (auto [url, name] : rows)
        EXPECT_EQ(SourceFileName(url), name) << url;
}

TEST(PageCommandRules, DialogFiltersInQtForm) {
    // The input alternates labels and patterns between "|" signs. A bracket at the end of a label
    // is replaced when it repeats patterns, so they don't appear twice.
    const std::pair<const char*, const char*> rows[] = {
        {"HTML文件(*.htm;*.html)|*.htm;*.html|所有文件(*.*)|*.*",
         "HTML文件 (*.htm *.html);;所有文件 (*.*)"},
        {"JPEG文件(*.jpg;*.jpeg)|*.jpg;*.jpeg|位图文件(*.bmp)|*.bmp",
         "JPEG文件 (*.jpg *.jpeg);;位图文件 (*.bmp)"},
        {"Web page|*.htm;*.html", "Web page (*.htm *.html)"},
        {"Notes (draft)|*.txt", "Notes (draft) (*.txt)"}, // words in brackets stay
        {"JPEG files (*.jpg)|*.jpg", "JPEG files (*.jpg)"},
    };
    for (auto [vcl, qt] : rows)
        EXPECT_EQ(QtFilterText(vcl), qt) << vcl;
}

TEST(NavigationRules, UnknownHostsTakeTheChosenDefaultEngine) {
    test::TTempDir dir;
    TProfileFile ini(dir / "Config.ini");
    TEngineMemory memory(ini);
    EXPECT_EQ(memory.GetKernelTypeByURL("http://new.host/x"), ktIE);
    // Changed after the memory has already answered once: the next lookup must follow the new
    // setting, not an earlier answer.
    ini.WriteString("Setting", "DefaultEngine", "Webkit");
    ini.WriteString("URL", "old.host", "IE");
    EXPECT_EQ(memory.GetKernelTypeByURL("http://new.host/x"), ktWebKit);
    EXPECT_EQ(memory.GetKernelTypeByURL("http://old.host/x"), ktIE) << "remembered hosts win";
}

// A page decides its own size; the picture of it may not ask for unbounded memory.
TEST(PageCommandRules, PictureSizeIsCappedOnBothSidesAndInArea) {
    // Each side is first brought between 1 and its own limit, then the height is cut to fit the
    // area. The division rounds down, so width times height can't exceed kMaxPicturePixels.
    const struct {
        int w, h, width, height;
    } rows[] = {
        {800, 600, 800, 600},
        {0, -5, 1, 1},
        {800, 100000, 800, kMaxPictureHeight},
        {10000000, 600, kMaxPictureWidth, 600},
        {10000000, 10000000, kMaxPictureWidth, int(kMaxPicturePixels / kMaxPictureWidth)},
        {4000, 32767, 4000, int(kMaxPicturePixels / 4000)},
    };
    for (const auto& r : rows) {
        const TPictureSize size = PictureSize(r.w, r.h);
        EXPECT_EQ(size.Width, r.width) << r.w << "x" << r.h;
        EXPECT_EQ(size.Height, r.height) << r.w << "x" << r.h;
        // Widened before multiplying: if a limit failed, 10000000 x 10000000 would overflow a
        // 32-bit int and could hide the error.
        EXPECT_LE(int64_t(size.Width) * size.Height, kMaxPicturePixels);
    }
}
