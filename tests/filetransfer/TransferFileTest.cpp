// Opening the files at both ends: resume, refusals, symbolic links, locks.
#include "filetransfer/TransferFile.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ovx;
using ovx::test::TTempDir;

namespace {

// Stands in for another program holding the file. flock locks belong to the open file, so this one
// conflicts with later opens even within the same process, and closing the descriptor releases it.
struct TLockedFile {
    int fd;
    explicit TLockedFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY)) {
        ::flock(fd, LOCK_EX);
    }
    ~TLockedFile() { ::close(fd); }
};

// Writing at offset 3 of an empty file leaves three zero bytes in front. In the old file "xy" at
// offset 2 gives "01xy456789", which SetSize(6) cuts to "01xy45".
TEST(TargetFile, CreatesOrReopensWithoutTruncation) {
    TTempDir dir;
    const std::string folder = dir.Path() + "/";
    TTargetOpen created = OpenTargetFile(folder, "new.bin");
    ASSERT_TRUE(created.Stream);
    EXPECT_FALSE(created.Existed);
    EXPECT_EQ(created.Stream->WriteAt(3, "abc", 3), 3);
    created.Stream.reset();

    dir.Write("old.bin", "0123456789");
    TTargetOpen reopened = OpenTargetFile(folder, "old.bin");
    ASSERT_TRUE(reopened.Stream);
    EXPECT_TRUE(reopened.Existed);
    EXPECT_EQ(reopened.Stream->Size(), 10);
    EXPECT_EQ(reopened.Stream->WriteAt(2, "xy", 2), 2);
    EXPECT_TRUE(reopened.Stream->SetSize(6));
    reopened.Stream.reset();
    EXPECT_EQ(dir.Read("old.bin"), "01xy45");
    // The length is given because the text starts with zero bytes, which would otherwise end it at
    // once.
    EXPECT_EQ(dir.Read("new.bin"), std::string("\0\0\0abc", 6));
}

TEST(TargetFile, RefusesEverythingButAPlainFileInTheFolder) {
    TTempDir dir;
    const std::string folder = dir.Path() + "/in/";
    std::filesystem::create_directories(folder + "adir");
    const std::string outside = dir.Write("outside.txt", "keep");
    std::filesystem::create_symlink(outside, folder + "link");
    // Opening through this link for creation would make the file it points to, which is checked
    // below.
    std::filesystem::create_symlink(dir.Path() + "/nowhere", folder + "dangling");
    // An open that waits for a fifo's other end would hang the test here.
    ASSERT_EQ(::mkfifo((folder + "fifo").c_str(), 0600), 0);
    dir.Write("in/locked", "x");
    TLockedFile lock(folder + "locked");

    for (const char* name :
         {"adir", "link", "dangling", "fifo", "locked", "", ".", "..", "../outside.txt"}) {
        EXPECT_FALSE(OpenTargetFile(folder, name).Stream) << name;
        EXPECT_FALSE(CreateTargetFile(folder, name)) << name;
    }
    EXPECT_EQ(dir.Read("outside.txt"), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/nowhere"));
    EXPECT_EQ(dir.Read("in/locked"), "x") << "a locked file is never emptied";
    // A missing folder is not created on the way; ForceFolder does that.
    EXPECT_FALSE(OpenTargetFile(dir.Path() + "/missing/", "a").Stream);
}

// Unlike OpenTargetFile, this discards the old content, so it cannot serve to resume a file.
TEST(TargetFile, CreateEmptiesAnExistingFile) {
    TTempDir dir;
    dir.Write("f.bak", "older content");
    auto stream = CreateTargetFile(dir.Path() + "/", "f.bak");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Size(), 0);
    // Creates all three levels in one call and accepts the trailing slash.
    EXPECT_TRUE(ForceFolder(dir.Path() + "/a/b/c/"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/a/b/c"));
}

TEST(SendFile, ReadOnlySharedAndNotWhileSomeoneHoldsItExclusively) {
    TTempDir dir;
    const std::string path = dir.Write("s.bin", "payload");
    {
        auto a = OpenSendFile(path);
        auto b = OpenSendFile(path);
        ASSERT_TRUE(a && b) << "readers share the file";
        char buf[8] = {};
        // Only four of the eight bytes asked for remain after offset 3 of "payload", so the read
        // comes back short.
        EXPECT_EQ(a->ReadAt(3, buf, 8), 4);
        EXPECT_EQ(std::string(buf, 4), "load");
        EXPECT_EQ(a->Write("x", 1), 0) << "opened read-only";
        // A receiver cannot take it while it is being sent.
        EXPECT_FALSE(OpenTargetFile(dir.Path() + "/", "s.bin").Stream);
    }
    // Both readers are closed by now. They have to be, since this flock waits for conflicting
    // locks instead of failing.
    TLockedFile lock(path);
    EXPECT_FALSE(OpenSendFile(path));
    EXPECT_FALSE(OpenSendFile(dir.Path()));
    EXPECT_FALSE(OpenSendFile(dir.Path() + "/missing"));
}

} // namespace
