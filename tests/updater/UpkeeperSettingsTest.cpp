/*
 * Checks how the updater's settings are put together from Config.ini and the command line, and
 * what finishing an update leaves on disk. Both tests work on a Config.ini in a temporary folder,
 * and the second reads the recorded version back through TProfileFile.
 */
#include "updater/UpkeeperSettings.h"
#include "common/TempDir.h"
#include "platform/ProfileFile.h"

#include <gtest/gtest.h>

using namespace ovx;

TEST(UpkeeperSettings, ConfigAndTheVersionArgument) {
    test::TTempDir dir;
    const std::string config = dir.Write("Config.ini", "[UpdateConfig]\r\nIP=127.0.0.1\r\n"
                                                       "Port=9002\r\nAppName=Orbivex\r\n"
                                                       "Version=12\r\n");
    struct Row {
        std::vector<std::string> args;
        uint16_t version;
    };
    // A usable single argument replaces the file's version 12, blanks around it ignored; text that
    // is no number, or an empty one, falls back to 12. 70000 - 65536 = 4464 is what fits into
    // uint16_t.
    const Row rows[] = {
        {{}, 12},          {{" 17 "}, 17},
        {{"abc"}, 12},     {{"17", "18"}, 12}, // only exactly one argument counts
        {{"70000"}, 4464},                     // low 16 bits
        {{""}, 12},
    };
    for (const Row& row : rows) {
        const TUpkeeperSettings s = ReadUpkeeperSettings(config, row.args);
        EXPECT_EQ(s.Version, row.version) << (row.args.empty() ? "" : row.args[0]);
        EXPECT_EQ(s.IP, "127.0.0.1");
        EXPECT_EQ(s.Port, 9002);
        EXPECT_EQ(s.AppName, "Orbivex");
    }
    // This rewrites the file that `config` already names. The version from the file is cut to 16
    // bits as well, and missing entries take their defaults.
    dir.Write("Config.ini", "[UpdateConfig]\r\nVersion=70000\r\n");
    const TUpkeeperSettings defaults = ReadUpkeeperSettings(config, {});
    EXPECT_EQ(defaults.Version, 4464);
    EXPECT_EQ(defaults.AppName, "Test");
    EXPECT_EQ(defaults.IP, "");
    EXPECT_EQ(defaults.Port, 0);
}

TEST(UpkeeperSettings, FinishingRecordsTheVersionAndPutsABakInPlace) {
    test::TTempDir dir;
    const std::string config = dir.Write("Config.ini", "[UpdateConfig]\r\nVersion=5\r\n");
    dir.Write("tool", "old");
    dir.Write("tool.bak", "new");
    // The program is not executable here, so starting it fails; the rest still happens.
    EXPECT_FALSE(FinishUpdate(config, 6, dir / "tool", dir.Path()));
    EXPECT_EQ(TProfileFile(config).ReadInteger("UpdateConfig", "Version", 0), 6);
    EXPECT_EQ(dir.Read("tool"), "new");
    // With no program to start the result is false too, yet version 7 is recorded.
    EXPECT_FALSE(FinishUpdate(config, 7, "", dir.Path()));
    EXPECT_EQ(TProfileFile(config).ReadInteger("UpdateConfig", "Version", 0), 7);
}
