// A file written atomically survives a power cut under its new name only when the folder that
// holds the name is synced after the rename. Checked on the system calls of a real process.
#include "common/TempDir.h"
#include "platform/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sys/wait.h>

namespace ovx {
namespace {

// The process strace watches.
TEST(DurableWriteChild, DISABLED_WritesOnce) {
    const char* path = std::getenv("OVX_DURABLE_FILE");
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(WriteFileAtomic(path, "new content"));
}

TEST(DurableWrite, TheFolderIsSyncedAfterTheRename) {
    test::TTempDir dir;
    const std::string target = dir / "Config.ini", log = dir / "calls.log";
    dir.Write("Config.ini", "old content");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    // Leak checking cannot run under a tracer; the sanitizer build's other checks still do.
    const std::string command = "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" OVX_DURABLE_FILE='" +
                                target +
                                "' strace -f -qq -e trace=rename,renameat,renameat2,openat,fsync "
                                "-o '" +
                                log + "' '" + self +
                                "' --gtest_filter=DurableWriteChild.DISABLED_WritesOnce "
                                "--gtest_also_run_disabled_tests >/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    EXPECT_EQ(dir.Read("Config.ini"), "new content");

    std::ifstream in(log);
    const std::regex renamed("rename(at2?)?\\(.*\"" + dir.Path() + "/Config.ini\".*= 0");
    const std::regex openedFolder("openat\\(AT_FDCWD, \"" + dir.Path() +
                                  "\",.*O_DIRECTORY.*= (\\d+)");
    bool afterRename = false, synced = false;
    std::string folderFd;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, renamed)) afterRename = true;
        if (afterRename && std::regex_search(line, m, openedFolder)) folderFd = m[1];
        if (!folderFd.empty() &&
            std::regex_search(line, std::regex("fsync\\(" + folderFd + "\\)\\s+= 0")))
            synced = true;
    }
    EXPECT_TRUE(afterRename) << "no rename onto the file in the trace";
    EXPECT_TRUE(synced) << "the folder was not synced after the rename";
}

} // namespace
} // namespace ovx
