// The real browser on a disk that fills up while it runs: what it could not save (the list of
// open pages, the history) is named once in its notice bar, with the reason.
#include "ProgramFixture.h"

#include <sys/mount.h>

namespace ovx {
namespace {

using test::ProcessUntil;

class FullDiskTest : public test::ProgramFixture {
protected:
    void TearDown() override {
        ProgramFixture::TearDown();
        for (const std::string& m : Mounted)
            ::umount2(m.c_str(), MNT_DETACH);
    }
    bool MountSmallDisk(const std::string& folder) {
        std::filesystem::create_directories(folder);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64m") != 0) return false;
        Mounted.push_back(folder);
        return true;
    }
    // Writes a file until the disk takes no more.
    static void Fill(const std::string& folder) {
        std::ofstream out(folder + "/filler", std::ios::binary);
        const std::string block(1 << 16, 'f');
        while (out.write(block.data(), std::streamsize(block.size())) && out.flush()) {
        }
    }
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    std::vector<std::string> Mounted;
};

TEST_F(FullDiskTest, WhatCouldNotBeSavedIsNamedOnceWithTheReason) {
    // The user's folders share one small disk.
    if (!MountSmallDisk(Temp / "config") || !MountSmallDisk(Temp / "data"))
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    Server.Add("/a.html", "<html><head><title>A</title></head><body>a</body></html>");
    Server.Add("/b.html", "<html><head><title>B</title></head><body>b</body></html>");
    Server.Add("/c.html", "<html><head><title>C</title></head><body>c</body></html>");
    QProcess& browser = Start({QString::fromStdString(Server.Url("/a.html"))});
    ASSERT_TRUE(
        ProcessUntil([&] { return Session().find("/a.html") != std::string::npos; }, 60000));

    Fill(Temp / "config");
    Fill(Temp / "data");
    // Two more pages from later starts: each changes the pages and adds a visit.
    for (const char* page : {"/b.html", "/c.html"}) {
        QProcess& more = Start({QString::fromStdString(Server.Url(page))});
        ASSERT_TRUE(Ended(more, 30000));
        ASSERT_TRUE(ProcessUntil([&] { return Server.Hits(page) > 0; }, 30000));
        test::Pump(3000); // a record of the pages and a try of the visit
    }
    const std::string session = "未能保存打开的网页列表：磁盘已满";
    const std::string history = "未能保存浏览的历史记录：磁盘已满";
    EXPECT_TRUE(
        ProcessUntil([&] { return Trace(browser).find(history) != std::string::npos; }, 10000))
        << Trace(browser);
    EXPECT_EQ(Count(Trace(browser), "Notice:" + session), 1u) << Trace(browser);
    EXPECT_EQ(Count(Trace(browser), "Notice:" + history), 1u) << Trace(browser);
    EXPECT_EQ(Session().find("/b.html"), std::string::npos) << "the old list stays whole";
    EXPECT_NE(Session().find("/a.html"), std::string::npos);

    // Room again: the pages are recorded.
    std::filesystem::remove(Temp / "config/filler");
    EXPECT_TRUE(
        ProcessUntil([&] { return Session().find("/c.html") != std::string::npos; }, 10000));
    browser.terminate();
    EXPECT_TRUE(Ended(browser, 20000));
}

} // namespace
} // namespace ovx
