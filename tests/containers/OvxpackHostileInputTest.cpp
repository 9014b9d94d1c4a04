// The real ovxpack on input made to hurt it: header bytes outside the code page, and files
// that are large before or after unpacking.
#include "containers/ContainerError.h"
#include "containers/OvxpackRun.h"
#include "containers/Un_CopyFiles.h"
#include "containers/Un_DocFiles.h"
#include "containers/Un_PackedForm.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace ovx {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasuresMemory = false; // the sanitizer keeps freed memory in quarantine
#else
constexpr bool kMeasuresMemory = true;
#endif

struct TMeasured {
    int Status = -1;
    long MaxRssMiB = 0;
};

// Runs ovxpack with its output discarded, and reports the largest resident size it reached.
TMeasured RunMeasured(const std::vector<std::string>& args) {
    const char* tools = std::getenv("OVX_TOOLS_DIR");
    const std::string program = std::string(tools != nullptr ? tools : "build/bin") + "/ovxpack";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    TMeasured measured;
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        measured.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        measured.MaxRssMiB = usage.ru_maxrss / 1024;
    }
    return measured;
}

TEST(OvxpackHostileInput, AddAndDeleteKeepThePaperHeaderFieldsByteForByte) {
    test::TTempDir dir;
    TDoc2Files paper;
    paper.CopyFromStream("Body.txt", "", "text", 0);
    paper.CopyFromStream("Rule.txt", "", "7", 0);
    std::string content = UnpackContent(paper.WriteToStream(1, 77, 1, false, "", "Rule.txt"));
    // Bytes that are no character of the code page, as another writer may leave them.
    const std::string readFile = "R\xff\x80le.txt";
    const std::string password = "\xfe\xff\x01pw";
    content[41] = char(readFile.size());
    content.replace(42, readFile.size(), readFile);
    content[74] = char(password.size());
    content.replace(75, password.size(), password);
    test::WriteFile(dir / "p.sep", PackContent(content));
    test::WriteFile(dir / "a.mp3", "sound");

    ASSERT_EQ(Ovxpack(dir, {"add", dir / "p.sep", dir / "a.mp3"}).Status, 0);
    ASSERT_EQ(Ovxpack(dir, {"delete", dir / "p.sep", "Body.txt"}).Status, 0);
    const std::string after = UnpackContent(test::ReadFile(dir / "p.sep"));
    EXPECT_EQ(after.substr(41, 1 + readFile.size()), char(readFile.size()) + readFile);
    EXPECT_EQ(after.substr(74, 1 + password.size()), char(password.size()) + password);
    EXPECT_EQ(test::U32(after, 4), 77u);
    EXPECT_EQ(test::U32(after, 8), 2u);
}

TEST(OvxpackHostileInput, GarbageIsRefusedAfterItsFirstBytes) {
    test::TTempDir dir;
    // 256 MiB that take no disk space: zeros are no packed form.
    const std::string garbage = dir / "garbage.dat";
    const int fd = open(garbage.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 256 << 20), 0);
    close(fd);
    // A pack of a well-formed stream whose content is no container.
    test::WriteFile(dir / "text.dat", PackContent(std::string(64 << 20, 'x')));
    for (const std::string& file : {garbage, dir / "text.dat"}) {
        SCOPED_TRACE(file);
        const TMeasured run = RunMeasured({"list", file});
        EXPECT_EQ(run.Status, 1);
        if (kMeasuresMemory) {
            EXPECT_LT(run.MaxRssMiB, 32);
        }
    }
}

TEST(OvxpackHostileInput, ALargeEntryIsHeldOnceWhileItIsPackedExtractedOrKept) {
    test::TTempDir dir;
    constexpr size_t kEntry = 96u << 20;
    const std::string big = dir / "big.bin"; // zeros that take no disk space
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(kEntry)), 0);
    close(fd);
    test::WriteFile(dir / "small.txt", "small");

    const TMeasured create = RunMeasured({"create", dir / "bomb.dat", "--kind", "resource", big});
    EXPECT_EQ(create.Status, 0);
    ASSERT_LT(fs::file_size(dir / "bomb.dat"), 1u << 20);
    const TMeasured extract = RunMeasured({"extract", dir / "bomb.dat", dir / "out"});
    EXPECT_EQ(extract.Status, 0);
    EXPECT_EQ(fs::file_size(dir / "out/big.bin"), kEntry);
    const TMeasured add = RunMeasured({"add", dir / "bomb.dat", dir / "small.txt"});
    EXPECT_EQ(add.Status, 0);
    if (kMeasuresMemory) {
        // One copy of the content and a little more; a second copy would pass 192 MiB.
        for (const TMeasured& run : {create, extract, add})
            EXPECT_LT(run.MaxRssMiB, 96 + 40);
    }
    TCopy2Files back;
    back.LoadFromFile(dir / "bomb.dat");
    EXPECT_EQ(back.GetFileCount(), 2);
    EXPECT_EQ(back.GetSize(0), int32_t(kEntry));
    EXPECT_EQ(back.GetFileText("small.txt"), "small");
}

} // namespace
} // namespace ovx
