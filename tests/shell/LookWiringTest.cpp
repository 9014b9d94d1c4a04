/*
 * Builds a real main window on a temporary copy of the shipped program folder and drives the look
 * choices through it. TLookWiring puts its hooks into the shell context first, the context is then
 * moved into the window, and from there the controller is at hand. A choice takes two ways that
 * are checked apart: into the saved settings, and as a posted message that needs the event loop
 * before the window has it.
 */
#include "shell/wiring/LookWiring.h"
#include "config/ConfigXml.h"
#include "look/LookController.h"
#include "look/MessageList.h"
#include "look/ui/LookMenuBinder.h"
#include "pageengine/PageTestEnv.h"
#include "platform/Registry.h"
#include "shell/windows/frmMain.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>

using namespace ovx;

// The look menus in a real main window: choices are saved to "Config.XML" and the posted
// look messages reach the window.
TEST(LookWiring, MenusSaveChoicesAndTheWindowAppliesThem) {
    QTemporaryDir temp;
    const std::string dir = QDir(temp.path()).absolutePath().toStdString() + "/";
    const std::string shipped = std::getenv("OVX_PROGRAM_DIR");
    namespace fs = std::filesystem;
    fs::copy(shipped + "/Skins", dir + "Skins", fs::copy_options::recursive);
    fs::copy(shipped + "/Language", dir + "Language", fs::copy_options::recursive);
    fs::copy_file(shipped + "/Config.XML", dir + "Config.XML");
    fs::create_directory(dir + "user");

    // The context keeps only a pointer to this registry, so it is declared before the window and
    // outlives it.
    TRegistry hkcu(THive::HKCU);
    TShellContext ctx;
    ctx.Folders = TAppFolders::For(dir, dir + "user/");
    ctx.Profiles = test::GProfiles;
    ctx.UserRegistry = &hkcu;
    ctx.EndProcess = [] {};
    TLookWiring look;
    look.Install(ctx.Hooks);
    auto window = std::make_unique<TfrmMain>(std::move(ctx));
    ASSERT_NE(look.Controller(), nullptr);
    window->FormShow({"about:blank"});

    auto* colors = window->pop_MainMenu->findChild<QMenu*>(QStringLiteral("miColor"));
    auto* languages = window->pop_MainMenu->findChild<QMenu*>(QStringLiteral("miLanguage"));
    ASSERT_NE(colors, nullptr);
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(colors->actions().size(), 9);
    EXPECT_EQ(languages->actions().size(), 2); // "English" and "中文"

    // The argument is a choice from the menu, not the stored value: 7 comes back from the file as
    // the tint -1.
    look.Controller()->ChooseColor(7); // 雪花银, the grey tint
    look.Controller()->ChooseLanguage("English");
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // A new TConfigXml reads the settings from the folders, so the checks see what was saved and
    // not what the controller remembers.
    const TLookSettings saved = TConfigXml(dir, dir + "user/").Load();
    EXPECT_EQ(saved.UIMainColor, -1);
    EXPECT_EQ(saved.DefaultLanguage, "English");
    EXPECT_EQ(saved.SkinName, "Default");
    EXPECT_EQ(Messages().Get("sClose"), "Close"); // 1027 reached the window

    // The window goes while the wiring and the registry it was given still exist; objects left to
    // deleteLater() are then deleted here, since no event loop follows to do it.
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
