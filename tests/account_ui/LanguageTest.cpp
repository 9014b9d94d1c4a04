// The account windows take the chosen language when they are shown and when it changes.
#include "Fixture.h"
#include "account/ui/LoginForm.h"
#include "account/ui/MsgHintForm.h"
#include "common/VisibleTexts.h"
#include "look/LookMenus.h"
#include "look/ui/LanguageFollower.h"
#include "look/ui/WindowMessage.h"

#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

namespace ovx {
namespace {

std::string Lines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines)
        all += "\n  " + l;
    return all;
}

class AccountLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Program = qEnvironmentVariable("OVX_PROGRAM_DIR").toStdString() + "/";
        QImage background(210, 120, QImage::Format_RGB32);
        background.fill(Qt::yellow);
        background.save(QString::fromStdString(Dir / "MsgHint.bmp"), "BMP");
    }
    void TearDown() override { SetCurrentLanguage({}, {}); }

    std::string Program;
    test::TTempDir Dir;
    TConfigIni Config{Dir / "Config.ini"};
    TQtMainLoop Loop;
    test::TRecordingLink Link;
    test::TNullHost Host;
};

TEST_F(AccountLanguageTest, LoginAndNoticeShowTheCurrentLanguage) {
    SetCurrentLanguage(Program, "English");
    TAccountService service(test::TestSettings(Dir.Path()), Config, Loop, Link, Host);
    TfrmLogin login(service, "https://www.orbivex.example");
    EXPECT_TRUE(test::HasChinese(login.btnLogin->text())) << "designed in Chinese";
    login.show();
    EXPECT_EQ(login.btnLogin->text(), "Log in");
    EXPECT_EQ(Lines(test::ChineseTexts(&login)), "");
    login.hide();

    // The texts the service hands over are the Chinese ones; the language file has its own.
    QPointer<TfrmMsgHint> hint =
        TfrmMsgHint::Show(Dir.Path(), "新版本通知", "OVX有新版本啦！", "立即更新", {});
    ASSERT_FALSE(hint.isNull());
    EXPECT_EQ(Lines(test::ChineseTexts(hint)), "");
    EXPECT_EQ(hint->lbName->text(), "Update now");

    // Back to Chinese through the language message, as the language menu sends it.
    SetCurrentLanguage(Program, "中文");
    PostWindowMessageToAll(WM_LOOK_APPLY_LANGUAGE);
    ASSERT_TRUE(test::ProcessUntil([&] { return hint->lbName->text() == "立即更新"; }));
    EXPECT_EQ(hint->lbTitle->text(), "新版本通知");
    hint->close();
}

} // namespace
} // namespace ovx
