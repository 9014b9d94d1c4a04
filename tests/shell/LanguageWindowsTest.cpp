// The shipped languages in the real main window: after choosing English no visible text of
// the window, its menus and its close confirmation is Chinese, also after a restart; the
// active Chromium page loads again; a new skin brings the colour message after it.
#include "MainWindowFixture.h"
#include "common/VisibleTexts.h"
#include "look/LookController.h"
#include "look/LookMenus.h"
#include "look/ui/LanguageApply.h"
#include "look/ui/WindowMessage.h"
#include "science/ui/frmDraw.h"
#include "science/ui/frmMath.h"
#include "shell/toolbar/PictureButton.h"
#include "shell/windows/frmAbout.h"
#include "shell/windows/frmCloseConfirm.h"
#include "shell/windows/frmDownloads.h"
#include "shell/wiring/DownloadWiring.h"
#include "shell/wiring/EditorWiring.h"
#include "shell/wiring/LookWiring.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

namespace ovx {
namespace {

using test::MainWindowTest;
using test::WaitFor;

class LanguageWindowsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        namespace fs = std::filesystem;
        const std::string shipped = std::getenv("OVX_PROGRAM_DIR");
        fs::copy(shipped + "/Skins", Dir + "Skins", fs::copy_options::recursive);
        fs::copy(shipped + "/Language", Dir + "Language", fs::copy_options::recursive);
        fs::copy_file(shipped + "/Config.XML", Dir + "Config.XML",
                      fs::copy_options::overwrite_existing);
        TProfileFile(Dir + "Config.ini").WriteString("URL", Host, "Webkit");
    }
    void MakeWired(const std::vector<std::string>& args) {
        Look = std::make_unique<TLookWiring>();
        TShellHooks hooks;
        Look->Install(hooks);
        Make(args, std::move(hooks));
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        Look.reset();
    }
    // The language items show each language by its own name.
    std::vector<std::string> ChineseOnWindow() const {
        return test::ChineseTexts(Win.get(), {"A000"});
    }
    // Chooses "English" from the language menu as the user does.
    void ChooseEnglish() {
        auto* languages = Win->pop_MainMenu->findChild<QMenu*>(QStringLiteral("miLanguage"));
        ASSERT_NE(languages, nullptr);
        QAction* english = nullptr;
        for (QAction* item : languages->actions())
            if (item->text() == "English") english = item;
        ASSERT_NE(english, nullptr);
        english->trigger();
        ASSERT_TRUE(WaitFor([&] { return Win->btnBack->toolTip() == "Back"; }));
    }
    std::unique_ptr<TLookWiring> Look;
};

std::string Lines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines)
        all += "\n  " + l;
    return all;
}

// The window with its open menu drawn where the user sees it (the menu may reach past the
// window's edge).
QImage WindowWithMenu(QWidget* window, QMenu* menu) {
    const QRect frame = window->geometry();
    const QRect all = frame.united(QRect(menu->pos(), menu->size()));
    QImage shot(all.size(), QImage::Format_RGB32);
    shot.fill(Qt::darkGray);
    QPainter painter(&shot);
    painter.drawPixmap(frame.topLeft() - all.topLeft(), window->grab());
    painter.drawPixmap(menu->pos() - all.topLeft(), menu->grab());
    return shot;
}

TEST_F(LanguageWindowsTest, EnglishReachesEveryTextAndSurvivesARestart) {
    MakeWired({Server.Url("/a.html")});
    ASSERT_TRUE(WaitFor([&] { return Win->windowTitle() == "Page A" && !Active()->isLoading(); }));
    EXPECT_FALSE(ChineseOnWindow().empty()) << "the window starts in Chinese";
    const int loadsBefore = Server.Hits("/a.html");

    // The download list, once opened, stays for the session.
    Win->btnDownload->click();
    TfrmDownloads* downloads = Win->Downloads->List();
    ASSERT_NE(downloads, nullptr);
    EXPECT_FALSE(test::ChineseTexts(downloads).empty());

    // Choose "English" from the language menu as the user does.
    auto* languages = Win->pop_MainMenu->findChild<QMenu*>(QStringLiteral("miLanguage"));
    ASSERT_NE(languages, nullptr);
    QAction* english = nullptr;
    for (QAction* item : languages->actions())
        if (item->text() == "English") english = item;
    ASSERT_NE(english, nullptr);
    english->trigger();
    ASSERT_TRUE(WaitFor([&] { return Win->btnBack->toolTip() == "Back"; }));
    EXPECT_EQ(Lines(ChineseOnWindow()), "");
    EXPECT_TRUE(WaitFor([&] { return test::ChineseTexts(downloads).empty(); }))
        << Lines(test::ChineseTexts(downloads));
    EXPECT_EQ(downloads->windowTitle(), "Downloads");
    EXPECT_EQ(Win->btnConvert->toolTip().toStdString(), "Switch to compatibility mode (IE engine)");
    EXPECT_TRUE(WaitFor([&] { return Server.Hits("/a.html") > loadsBefore; }))
        << "the active Chromium page loads again in the new language";

    // The picture of the window with the main menu open, for people to look at.
    Win->pop_MainMenu->popup(Win->btnSetting->mapToGlobal(
        QPoint(Win->btnSetting->width() / 2, Win->btnSetting->height())));
    ASSERT_TRUE(WaitFor([&] { return Win->pop_MainMenu->isVisible(); }));
    test::Pump(300);
    const QString dir = qEnvironmentVariable("OVX_BUILD_DIR", QDir::tempPath()) + "/test-artifacts";
    QDir().mkpath(dir);
    EXPECT_TRUE(
        WindowWithMenu(Win.get(), Win->pop_MainMenu).save(dir + "/main-window-english-menu.png"));
    Win->pop_MainMenu->hide();

    // The compatibility engine's fixed status text is translated too.
    Win->ChromeTabs1->OnButtonAddClick();
    EXPECT_TRUE(WaitFor([&] { return Win->StatusPanel->text() == "Done"; }))
        << Win->StatusPanel->text().toStdString();
    EXPECT_EQ(Lines(ChineseOnWindow()), "");

    // The close confirmation is English too.
    Win->ChromeTabs1->OnButtonAddExClick();
    std::vector<std::string> confirmChinese{"not shown"};
    QString confirmButton;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* dlg = qobject_cast<TfrmCloseConfirm*>(QApplication::activeModalWidget());
        if (!dlg) return;
        confirmChinese = test::ChineseTexts(dlg);
        confirmButton = dlg->btnClose->text();
        dlg->btnCancel->click();
    });
    poll.start(50);
    EXPECT_FALSE(Win->close());
    poll.stop();
    EXPECT_EQ(Lines(confirmChinese), "");
    EXPECT_EQ(confirmButton, "Close");

    // A new start reads English from the saved look file.
    Win.reset();
    Look.reset();
    SetCurrentLanguage({}, {});
    MakeWired({Server.Url("/a.html")});
    ASSERT_TRUE(WaitFor([&] { return Win->windowTitle() == "Page A"; }));
    EXPECT_EQ(Win->btnBack->toolTip(), "Back");
    EXPECT_EQ(Lines(ChineseOnWindow()), "");
}

TEST_F(LanguageWindowsTest, EnglishTitleEditorsAndAboutBoxAfterASwitch) {
    MakeWired({Server.Url("/a.html")});
    ASSERT_TRUE(WaitFor([&] { return Win->windowTitle() == "Page A" && !Active()->isLoading(); }));
    TEditorWiring editors(*Win, *test::GProfiles,
                          [this] { return Look->Controller()->State().Language; });
    ChooseEnglish();
    // The title is the page's, with the program's new name after it, not the window's
    // caption from the language file.
    EXPECT_EQ(Win->windowTitle().toStdString(), "Page A");
    EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "Orbivex Science Browser");

    // The About box as the menu command makes it.
    TfrmAbout about(QString(), QStringLiteral("https://www.orbivex.example/"), {}, Win.get());
    ApplyLanguage(&about, Dir, CurrentLanguage());
    EXPECT_EQ(Lines(test::ChineseTexts(&about)), "");
    EXPECT_EQ(about.lbName->text().toStdString(), "Orbivex Science Browser");

    struct Case {
        int Message;
        const char* Caption;
    };
    for (const Case& c : {Case{1024 + 4, "Formula editor"}, Case{1024 + 5, "Graph editor"}}) {
        PostWindowMessage(Win.get(), c.Message);
        QWidget* editor = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            editor = editors.Math() ? static_cast<QWidget*>(editors.Math()) : editors.Draw();
            return editor != nullptr;
        }));
        EXPECT_EQ(editor->windowTitle().toStdString(), c.Caption);
        EXPECT_EQ(Lines(test::ChineseTexts(editor)), "");
        editor->close();
        ASSERT_TRUE(WaitFor([&] { return !editors.Math() && !editors.Draw(); }));
    }
}

// Luminance spread inside a part of the window: text that can be read differs clearly from
// its ground.
int Contrast(const QImage& shot, const QRect& area) {
    int low = 255, high = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const int l = qGray(shot.pixel(x, y));
            low = std::min(low, l);
            high = std::max(high, l);
        }
    return high - low;
}

TEST_F(LanguageWindowsTest, DarkSkinKeepsTheAddButtonsReadableAndTheAddressBarPlain) {
    QFile xml(QString::fromStdString(Dir + "Config.XML"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QByteArray graphite =
        xml.readAll().replace("<SkinName Value=\"Default\"/>", "<SkinName Value=\"Graphite\"/>");
    xml.close();
    WriteFile("Config.XML", graphite.toStdString());
    MakeWired({"about:blank"});
    ASSERT_TRUE(Win->SkinFolder().endsWith("Graphite/"));
    test::Pump(300);
    const QImage shot = Win->grab().toImage();
    for (QToolButton* add : {Win->ChromeTabs1->AddButton(), Win->ChromeTabs1->AddExButton()}) {
        const QRect r(add->mapTo(Win.get(), QPoint(0, 0)), add->size());
        EXPECT_GE(Contrast(shot, r.adjusted(2, 2, -2, -2)), 120) << "add button hard to see";
    }
    // The right end of the address bar is plain box, with no empty arrow square.
    const QRect bar(Win->cbURL->mapTo(Win.get(), QPoint(0, 0)), Win->cbURL->size());
    const QRect end(bar.right() - 30, bar.top() + 2, 28, bar.height() - 4);
    EXPECT_LE(Contrast(shot, end), 10);
    shot.save(qEnvironmentVariable("OVX_BUILD_DIR", QDir::tempPath()) +
              "/test-artifacts/main-window-graphite.png");
}

TEST_F(LanguageWindowsTest, NewSkinBringsTheColourMessage) {
    MakeWired({"about:blank"});
    int colourMessages = 0;
    struct TCounter : QObject {
        int* Count;
        explicit TCounter(int* count) : Count(count) {}
        bool eventFilter(QObject*, QEvent* e) override {
            *Count += TWindowMessageEvent::MessageOf(e) == WM_LOOK_APPLY_COLOR;
            return false;
        }
    } counter(&colourMessages);
    Win->installEventFilter(&counter);
    Look->Controller()->ChooseSkin("Graphite");
    EXPECT_TRUE(WaitFor([&] { return colourMessages == 1; }));
    EXPECT_EQ(Win->SkinFolder().toStdString(), Dir + "Skins/Graphite/");
    Win->removeEventFilter(&counter);
}

} // namespace
} // namespace ovx
