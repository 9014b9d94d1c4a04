// Where the programs keep the files they write: inside a program folder of their own, or in
// the user's folders when the package installed the program.
#include "platform/InstalledProgram.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace ovx {
namespace {

// Points the XDG variables into the test's folder and restores them afterwards.
class TUserFolders {
public:
    // Each old value is copied into a string before the first setenv, because the pointer from
    // getenv may stop being valid once the environment changes. A variable that was unset is kept
    // as nullopt, which keeps it distinct from one set to an empty text.
    explicit TUserFolders(const test::TTempDir& dir) {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            FSaved.emplace_back(name, value != nullptr ? std::optional<std::string>(value)
                                                       : std::nullopt);
        }
        setenv("HOME", (dir / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "home/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir / "home/cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "home/data").c_str(), 1);
        // Left set, the developer's own download folder would win over the test's files, as the
        // last test shows.
        unsetenv("XDG_DOWNLOAD_DIR");
    }
    ~TUserFolders() {
        for (const auto& [name, value] : FSaved)
            value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }

private:
    // A variable changed by the constructor or by a test must be listed here, or its new value
    // leaks into the tests that run later.
    static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                             "XDG_DATA_HOME", "XDG_DOWNLOAD_DIR"};
    std::vector<std::pair<const char*, std::optional<std::string>>> FSaved;
};

// Without a PACKAGED file, the results are the program path plus a fixed name. That needs the
// trailing slash on the path.
TEST(InstalledProgram, AProgramFolderOfItsOwnKeepsEverythingInside) {
    test::TTempDir dir;
    const TUserFolders user(dir);
    const std::string program = dir / "build/Orbivex/";
    dir.Write("build/Orbivex/Config.ini", "[Setting]\r\n");
    EXPECT_FALSE(IsInstalledProgramDir(program));
    EXPECT_EQ(ConfigIniFor(program), program + "Config.ini");
    EXPECT_EQ(TempDirFor(program), program + "Temp/");
    // The data folder comes back without a trailing slash, unlike Temp/ and Download/.
    EXPECT_EQ(DataDirFor(program), program + "Data");
    EXPECT_EQ(DownloadDirFor(program), program + "Download/");
    EXPECT_FALSE(std::filesystem::exists(dir / "home/config/Orbivex/Config.ini"));
}

TEST(InstalledProgram, AnInstalledProgramUsesTheUsersFolders) {
    test::TTempDir dir;
    const TUserFolders user(dir);
    const std::string program = dir / "usr/lib/orbivex/";
    dir.Write("usr/lib/orbivex/Config.ini", "[UpdateConfig]\r\nVersion=3\r\n");
    // The marker is empty, so its presence alone counts.
    dir.Write("usr/lib/orbivex/PACKAGED", "");
    ASSERT_TRUE(IsInstalledProgramDir(program));

    // Config.ini is copied on first use, and the user's copy is never replaced afterwards.
    EXPECT_EQ(ConfigIniFor(program), dir / "home/config/Orbivex/Config.ini");
    EXPECT_EQ(dir.Read("home/config/Orbivex/Config.ini"), "[UpdateConfig]\r\nVersion=3\r\n");
    dir.Write("home/config/Orbivex/Config.ini", "[UpdateConfig]\r\nVersion=4\r\n");
    EXPECT_EQ(ConfigIniFor(program), dir / "home/config/Orbivex/Config.ini");
    EXPECT_EQ(dir.Read("home/config/Orbivex/Config.ini"), "[UpdateConfig]\r\nVersion=4\r\n");

    EXPECT_EQ(TempDirFor(program), dir / "home/cache/Orbivex/");
    // The test never creates this folder, so it has to come from the calls under test.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "home/cache/Orbivex"));
    EXPECT_EQ(DataDirFor(program), dir / "home/data/Orbivex/Data");
    // No user-dirs.dirs exists here, so the answer falls back to Downloads under HOME.
    EXPECT_EQ(DownloadDirFor(program), dir / "home/Downloads/");
    EXPECT_FALSE(std::filesystem::exists(dir / "usr/lib/orbivex/Temp"));
}

TEST(InstalledProgram, TheDownloadFolderFollowsTheUsersSetting) {
    test::TTempDir dir;
    const TUserFolders user(dir);
    // The $HOME prefix must be expanded, and the comment line and the desktop entry passed over.
    dir.Write("home/config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
              "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
    EXPECT_EQ(UserDownloadDir(), dir / "home/下载/");
    // The environment variable wins over the file, and the missing trailing slash is added. The
    // destructor of user undoes this setting.
    setenv("XDG_DOWNLOAD_DIR", (dir / "elsewhere").c_str(), 1);
    EXPECT_EQ(UserDownloadDir(), dir / "elsewhere/");
}

} // namespace
} // namespace ovx
