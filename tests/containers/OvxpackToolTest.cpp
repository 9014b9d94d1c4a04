/*
 * Runs the real ovxpack as a separate process and judges it by exit status, captured output and
 * the files it leaves behind. Every test works in its own temporary folder, and the commands
 * within a test mostly build on each other: what create or encode writes is the input of later
 * list, add, delete, extract or decode runs, so their order matters. Status 0 means success, 1
 * that the work itself failed, and 2 that the command line was incomplete or wrong.
 */
#include "containers/OvxpackRun.h"
#include "containers/ScienceTestSupport.h"
#include "containers/Un_CopyFiles.h"
#include "containers/Un_ScriptEncoder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <sys/wait.h>

namespace ovx {
namespace {

namespace fs = std::filesystem;

TEST(OvxpackTool, FolderRoundTripsThroughAPackByteForByte) {
    test::TTempDir dir;
    fs::create_directory(dir / "in");
    // The contents cover what a text-based copy would spoil: NUL bytes, bytes that are not valid
    // UTF-8, an empty file, a non-ASCII name and both kinds of line end. The explicit length 11
    // keeps the string from ending at its first NUL.
    std::map<std::string, std::string> files = {
        {"binary.bin", std::string("\0\x01\xff\xfe zero\0", 11)},
        {"empty.txt", ""},
        {"试卷说明.txt", "中文内容\r\n"},
        {"script.js", "var x = '<a>'; // @ comment\n"},
    };
    std::string big;
    for (int i = 0; i < 100000; ++i)
        big += char(i % 253);
    files["big.dat"] = big;
    // The longest name an entry can have.
    files[std::string(251, 'n') + ".txt"] = "long name";
    for (const auto& [name, bytes] : files)
        test::WriteFile(dir / ("in/" + name), bytes);

    const std::string pack = dir / "out.dat";
    ASSERT_EQ(Ovxpack(dir, {"create", pack, "--kind", "resource", dir / "in"}).Status, 0);
    const TRun list = Ovxpack(dir, {"list", pack, "--json"});
    ASSERT_EQ(list.Status, 0) << list.Err;
    const auto json = nlohmann::json::parse(list.Out);
    EXPECT_EQ(json["kind"], "resource");
    ASSERT_EQ(json["entries"].size(), files.size());
    // Entries may be listed in whatever order the tool read the folder, so the expected position
    // is a running sum: each entry must start where the one before it ended. An empty entry adds 0
    // and shares its position with the next.
    int64_t position = 0;
    for (const auto& entry : json["entries"]) {
        const std::string name = entry["name"];
        // This must stop the test before files[name] is used, since operator[] would insert an
        // empty file for an unknown name and so change the map being compared against.
        ASSERT_TRUE(files.count(name)) << name;
        EXPECT_EQ(entry["size"], files[name].size());
        EXPECT_EQ(entry["position"], position);
        position += int64_t(files[name].size());
    }

    ASSERT_EQ(Ovxpack(dir, {"extract", pack, dir / "back"}).Status, 0);
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(test::ReadFile(dir / ("back/" + name)), bytes) << name;
    // The count catches extra files, which the loop over expected names cannot see.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "back"), fs::directory_iterator()),
              long(files.size()));

    // Only the named entries, found ignoring letter case.
    ASSERT_EQ(Ovxpack(dir, {"extract", pack, dir / "one", "SCRIPT.JS"}).Status, 0);
    // The file gets the name stored in the pack, not the spelling given on the command line.
    EXPECT_EQ(test::ReadFile(dir / "one/script.js"), files["script.js"]);
    EXPECT_FALSE(fs::exists(dir / "one/big.dat"));
}

TEST(OvxpackTool, PaperHeaderAddAndDelete) {
    test::TTempDir dir;
    test::WriteFile(dir / "Body.txt", "text\r\n");
    test::WriteFile(dir / "Rule.txt", "7\r\n");
    test::WriteFile(dir / "a.mp3", "sound");
    const std::string paper = dir / "p.sep";
    ASSERT_EQ(Ovxpack(dir, {"create", paper, "--kind", "paper", "--owner", "4242", "--read-only",
                            dir / "Body.txt", dir / "Rule.txt"})
                  .Status,
              0);
    // Storing a.mp3 under the name 9.mp3 leaves the name a.mp3 free, so the first plain add
    // further down succeeds and only the second one is a duplicate.
    ASSERT_EQ(Ovxpack(dir, {"add", paper, "--group", "1", "--name", "9.mp3", dir / "a.mp3"}).Status,
              0);
    const TRun info = Ovxpack(dir, {"info", paper, "--json"});
    ASSERT_EQ(info.Status, 0) << info.Err;
    const auto head = nlohmann::json::parse(info.Out);
    EXPECT_EQ(head["kind"], "paper");
    EXPECT_EQ(head["OwnerID"], 4242);
    // The header must follow the add: with three entries its length is 108 + 3 * 268 = 912. The
    // owner and read-only flag given to create must survive the rewrite.
    EXPECT_EQ(head["FileCount"], 3);
    EXPECT_EQ(head["HeadLen"], 912);
    EXPECT_EQ(head["ReadFile"], "Rule.txt");
    EXPECT_EQ(head["ReadOnly"], true);
    EXPECT_EQ(head["CreateWay"], 1);
    EXPECT_EQ(head["Version"], 1);

    EXPECT_EQ(Ovxpack(dir, {"add", paper, dir / "a.mp3"}).Status, 0);
    EXPECT_EQ(Ovxpack(dir, {"add", paper, dir / "a.mp3"}).Status, 1); // same name again
    EXPECT_EQ(Ovxpack(dir, {"delete", paper, "Body.txt"}).Status, 0);
    EXPECT_EQ(Ovxpack(dir, {"delete", paper, "Body.txt"}).Status, 1);
    const auto after = nlohmann::json::parse(Ovxpack(dir, {"list", paper, "--json"}).Out);
    ASSERT_EQ(after["entries"].size(), 3u);
    EXPECT_EQ(after["entries"][0]["name"], "Rule.txt");
    EXPECT_EQ(after["entries"][1]["group"], 1);
    // Deleting Body.txt moves the later entries up. Before it, 9.mp3 started at 6 + 3 = 9; now
    // only the 3 bytes of Rule.txt precede it.
    EXPECT_EQ(after["entries"][1]["position"], 3);
    // Deleting everything leaves an empty container whose kind must be given to add again.
    for (const char* name : {"Rule.txt", "9.mp3", "a.mp3"})
        EXPECT_EQ(Ovxpack(dir, {"delete", paper, name}).Status, 0);
    // The first 8 bytes hold the content length, so all zeros means nothing is stored, not even a
    // header that would tell the kind.
    EXPECT_EQ(test::ReadFile(paper).substr(0, 8), std::string(8, '\0'));
    EXPECT_EQ(Ovxpack(dir, {"add", paper, dir / "a.mp3"}).Status, 2);
    EXPECT_EQ(Ovxpack(dir, {"add", paper, "--kind", "paper", dir / "a.mp3"}).Status, 0);
}

TEST(OvxpackTool, ExtractKeepsHostileNamesInsideTheFolder) {
    test::TTempDir dir;
    TCopy2Files pack;
    for (const char* hostile :
         {"../escaped.txt", "/tmp/absolute.txt", "..", "a/../../escaped.txt", "a//b.txt",
          "a/./b.txt", "a\\..\\escaped.txt", "sub/", "link/x.txt"})
        pack.CopyFromStream("x", hostile, "bad", 0);
    pack.CopyFromStream("x", "fine.txt", "good", 0);
    // Names with folders, as create --tree makes them, land in those folders.
    pack.CopyFromStream("x", "js/lib/a.js", "nested", 0);
    pack.WriteToFile(dir / "hostile.dat");
    // The target lies two levels down, so a name that climbs out with ".." would land in jail or
    // in dir, where the checks below can find it.
    fs::create_directories(dir / "jail/out");
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "jail/out/link");
    const TRun run = Ovxpack(dir, {"extract", dir / "hostile.dat", dir / "jail/out"});
    // One refused name makes the status 1, yet the acceptable entries are still extracted, as the
    // checks on fine.txt and js/lib/a.js show.
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("would leave the folder"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("\"link/x.txt\": its place in the folder is a link"), std::string::npos)
        << run.Err;
    EXPECT_FALSE(fs::exists(dir / "jail/escaped.txt"));
    EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_EQ(test::ReadFile(dir / "jail/out/fine.txt"), "good");
    EXPECT_EQ(test::ReadFile(dir / "jail/out/js/lib/a.js"), "nested");
    // Only out may be in jail.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "jail"), fs::directory_iterator()), 1);
    // fine.txt, js and the link, nothing else.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "jail/out"), fs::directory_iterator()), 3);
}

TEST(OvxpackTool, TreeCreatedPackExtractsIntoTheSameTree) {
    test::TTempDir dir;
    fs::create_directories(dir / "in/fonts/woff");
    test::WriteFile(dir / "in/top.txt", "top");
    test::WriteFile(dir / "in/fonts/main.css", "css");
    // The leading NUL would cut this content to nothing if it were handled as a C string.
    test::WriteFile(dir / "in/fonts/woff/a.woff2", std::string("\0\x01woff", 6));
    const std::string pack = dir / "tree.dat";
    ASSERT_EQ(Ovxpack(dir, {"create", pack, "--kind", "resource", "--tree", dir / "in"}).Status, 0);
    const TRun run = Ovxpack(dir, {"extract", pack, dir / "back"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    for (const char* name : {"top.txt", "fonts/main.css", "fonts/woff/a.woff2"})
        EXPECT_EQ(test::ReadFile(dir / ("back/" + std::string(name))),
                  test::ReadFile(dir / ("in/" + std::string(name))))
            << name;
}

TEST(OvxpackTool, ScriptsEncodeAndDecode) {
    test::TTempDir dir;
    test::WriteFile(dir / "a.js", "var a = \"<b>\";\r\nalert(a);\n");
    ASSERT_EQ(Ovxpack(dir, {"encode", dir / "a.js", dir / "a.dat"}).Status, 0);
    EXPECT_TRUE(IsEncodedScript(test::ReadFile(dir / "a.dat")));
    ASSERT_EQ(Ovxpack(dir, {"decode", dir / "a.dat", dir / "b.js"}).Status, 0);
    EXPECT_EQ(test::ReadFile(dir / "b.js"), test::ReadFile(dir / "a.js"));
    std::string damaged = test::ReadFile(dir / "a.dat");
    // Choosing between A and B guarantees that the character really changes, whatever the encoder
    // put there.
    damaged[15] = damaged[15] == 'A' ? 'B' : 'A';
    test::WriteFile(dir / "bad.dat", damaged);
    const TRun run = Ovxpack(dir, {"decode", dir / "bad.dat", dir / "c.js"});
    EXPECT_EQ(run.Status, 1);
    // A failed decode must not leave an output file behind.
    EXPECT_FALSE(fs::exists(dir / "c.js"));
}

TEST(OvxpackTool, BadInputGivesAMessageAndANonZeroStatus) {
    test::TTempDir dir;
    test::WriteFile(dir / "junk.dat", "definitely not a container");
    test::WriteFile(dir / "f.txt", "x");
    // Usage errors win over bad files: extract without a folder gives 2 although junk.dat is
    // unreadable as a container too. A well-formed command whose input is missing or damaged gives
    // 1.
    const struct {
        std::vector<std::string> args;
        int status;
    } rows[] = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"list"}, 2},
        {{"list", dir / "missing.dat"}, 1},
        {{"list", dir / "junk.dat"}, 1},
        {{"info", dir / "junk.dat", "--bogus"}, 2},
        {{"create", dir / "n.dat", dir / "f.txt"}, 2},
        {{"create", dir / "n.dat", "--kind", "zip", dir / "f.txt"}, 2},
        {{"create", dir / "n.dat", "--kind", "resource", "--group", "x1", dir / "f.txt"}, 2},
        {{"create", dir / "n.dat", "--kind", "resource", "--owner", "1", dir / "f.txt"}, 2},
        {{"create", dir / "n.dat", "--kind", "resource", dir / "nothing-here"}, 1},
        {{"extract", dir / "junk.dat"}, 2},
        {{"decode", dir / "missing.js", dir / "o.js"}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        const TRun run = Ovxpack(dir, row.args);
        EXPECT_EQ(run.Status, row.status);
        EXPECT_NE(run.Err.find("ovxpack"), std::string::npos) << run.Err;
    }
    // Five of the rows name n.dat as their output, and none of them may create it.
    EXPECT_FALSE(fs::exists(dir / "n.dat"));
    const TRun help = Ovxpack(dir, {"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("extract FILE DIR"), std::string::npos);
}

} // namespace
} // namespace ovx
