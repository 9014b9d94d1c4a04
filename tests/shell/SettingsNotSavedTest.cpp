// A settings switch on a full disk: the window says once that the settings were not saved.
#include "MainWindowFixture.h"
#include "shell/windows/NoticeBar.h"

#include <fstream>
#include <sys/mount.h>

namespace ovx {
namespace {

class SettingsNotSavedTest : public test::MainWindowTest {};

TEST_F(SettingsNotSavedTest, ASwitchOnAFullDiskSaysTheSettingsWereNotSaved) {
    // The mount covers the test's own folder, so everything written there from now on shares 1
    // MiB.
    if (::mount("tmpfs", Dir.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    // The destructor unmounts on every way out of the test, a failed ASSERT included. The detach
    // is lazy because the window still exists then and may hold files open.
    struct TUnmount {
        std::string Folder;
        ~TUnmount() { ::umount2(Folder.c_str(), MNT_DETACH); }
    } unmount{Dir};
    // The mount hides whatever the folder held before, so its contents are created only after it.
    QDir().mkpath(QString::fromStdString(Dir + "user"));
    WriteFile("Config.ini", "[Setting]\nDirCloseForm=0\nFormHeight=700\nFormWidth=1000\n");
    WriteFile("Config.XML", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>"
                            "<SkinName Value=\"Default\"/></Config>");
    Make({"about:blank"});
    const bool before = Win->Settings().GoToNewPage;
    {
        std::ofstream filler(Dir + "filler", std::ios::binary);
        const std::string block(4096, 'f');
        // Each block is flushed because a buffered write can succeed on a full disk. The loop ends
        // after at most 256 blocks of 4096 bytes, which make 1 MiB.
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }
    // An odd number of clicks leaves the setting reversed: false becomes true, false, then true.
    for (int i = 0; i < 3; ++i)
        Win->btnPopStyleClick();
    const QString notice = TNoticeBar::Of(*Win).Text();
    EXPECT_EQ(notice, QStringLiteral("未能保存设置：磁盘已满"));
    EXPECT_TRUE(TNoticeBar::Of(*Win).isVisible());
    EXPECT_NE(Win->Settings().GoToNewPage, before) << "the switch itself still works";
}

} // namespace
} // namespace ovx
