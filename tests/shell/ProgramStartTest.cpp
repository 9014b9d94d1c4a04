// The real browser started as a desktop launcher starts it: from a folder that is not its own.
#include "common/QtWait.h"
#include "common/TempDir.h"
#include "platform/ProfileFile.h"

#include <QProcess>
#include <filesystem>
#include <gtest/gtest.h>

namespace ovx {
namespace {

// App, home and config are kept apart so that the places where the look file could land can be
// told from each other. The test creates app and home but not config, so that folder has to come
// from the program.
TEST(ProgramStart, LookFileLivesInTheUsersConfigFolder) {
    namespace fs = std::filesystem;
    test::TTempDir dir;
    const std::string shipped = qEnvironmentVariable("OVX_PROGRAM_DIR").toStdString();
    const std::string app = dir / "app", home = dir / "home", config = dir / "config";
    fs::create_directories(app);
    fs::create_directories(home);
    for (const char* name : {"Config.ini", "Config.XML"})
        fs::copy_file(shipped + "/" + name, app + "/" + name);
    fs::copy(shipped + "/Language", app + "/Language", fs::copy_options::recursive);
    fs::copy(shipped + "/Skins", app + "/Skins", fs::copy_options::recursive);
    // The servers are asked on loopback only.
    TProfileFile ini(app + "/Config.ini");
    // Edits the copy, and does so before the start, so the shipped settings stay as they are.
    ini.WriteString("Config", "CertIP", "127.0.0.1");
    ini.WriteString("UpdateConfig", "IP", "127.0.0.1");

    QProcess browser;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORBIVEX_PROGRAM_DIR", QString::fromStdString(app));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config));
    env.insert("XDG_DATA_HOME", QString::fromStdString(dir / "data"));
    env.insert("HOME", QString::fromStdString(home));
    browser.setProcessEnvironment(env);
    // Starting in home means that a file written by a relative path would turn up there, which the
    // check on home below catches.
    browser.setWorkingDirectory(QString::fromStdString(home));
    browser.setProcessChannelMode(QProcess::ForwardedChannels);
    browser.start(QString::fromStdString(shipped + "/Orbivex"), {"about:blank"});
    ASSERT_TRUE(browser.waitForStarted(10000));

    const std::string look = config + "/Orbivex/Config.XML";
    // An expectation rather than an assertion, so that a failure still reaches the lines that end
    // the browser.
    EXPECT_TRUE(test::ProcessUntil([&] { return fs::exists(look); }, 30000))
        << "the look file is copied into the user's config folder";
    EXPECT_FALSE(fs::exists(home + "/Config.XML")) << "nothing is left in the start folder";
    browser.terminate();
    // A browser that has not ended ten seconds after the polite request is killed, and the last
    // wait collects it.
    if (!browser.waitForFinished(10000)) browser.kill();
    browser.waitForFinished(5000);
}

} // namespace
} // namespace ovx
