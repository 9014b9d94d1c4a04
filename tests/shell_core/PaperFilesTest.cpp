/*
 * Checks how a program argument is recognised as a paper file and how an extension maps to a kind
 * of paper file. PaperFileOfArgument turns plain paths and file addresses into one absolute path,
 * or gives nullopt.
 */
#include "shell/core/PaperFiles.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

using namespace ovx;
using ovx::test::TTempDir;

TEST(PaperFiles, ArgumentsThatNamePaperFiles) {
    TTempDir dir;
    const std::string work = dir.Path() + "/work/";
    // A relative argument counts only if it names an existing file, hence these two files. The
    // absolute paths in the rows are accepted by name alone. Relative names start from work, and
    // ".." is resolved in the result.
    dir.Write("work/papers/exam.sep", "x");
    dir.Write("exam.spd", "x");
    struct Row {
        const char* Argument;
        std::optional<std::string> Path;
    };
    const Row rows[] = {
        {"/home/t/exam.sep", "/home/t/exam.sep"},
        {"/home/t/EXAM.SPD", "/home/t/EXAM.SPD"},
        {"/home/t/answer.Stp", "/home/t/answer.Stp"},
        {"papers/exam.sep", work + "papers/exam.sep"},
        {"../exam.spd", dir.Path() + "/exam.spd"},
        {"file:///home/t/my%20exam.sep", "/home/t/my exam.sep"},
        {"file://localhost/home/t/a.stp", "/home/t/a.stp"},
        {"FILE:///home/t/a.spd#x", "/home/t/a.spd"},
        // Not paper files: relative names of no file, other hosts, web addresses, other names.
        {"papers/none.sep", std::nullopt},
        {"www.example.org/a.sep", std::nullopt},
        {"file://server/share/a.sep", std::nullopt},
        {"http://example.org/a.sep", std::nullopt},
        {"/home/t/exam.sep.txt", std::nullopt},
        {"/home/t.sep/readme", std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PaperFileOfArgument(r.Argument, work), r.Path) << r.Argument;
}

TEST(PaperFiles, KindByExtension) {
    // The extension must match as a whole and follow a dot in the last path part: .step, a bare
    // "sep" and /a.sep/b give None.
    const std::pair<const char*, TPaperFileKind> rows[] = {
        {"/a/b.stp", TPaperFileKind::Answer}, {"/a/b.STP", TPaperFileKind::Answer},
        {"/a/b.sep", TPaperFileKind::Paper},  {"/a/b.Spd", TPaperFileKind::Paper},
        {"/a/b.step", TPaperFileKind::None},  {"/a.sep/b", TPaperFileKind::None},
        {"sep", TPaperFileKind::None},
    };
    for (auto [path, kind] : rows)
        EXPECT_EQ(PaperFileKindOf(path), kind) << path;
}
