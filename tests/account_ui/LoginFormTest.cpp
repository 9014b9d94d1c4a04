#include "account/ui/LoginForm.h"

#include "Fixture.h"
#include "account/AccountCrypto.h"
#include "account/AccountMessages.h"
#include "account/StoredCredentials.h"
#include "account/ui/PasswordEdit.h"
#include "common/AccessibleTree.h"
#include "look/MessageList.h"
#include "look/ui/LanguageApply.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace ovx {
namespace {

class LoginFormTest : public ::testing::Test {
protected:
    void Make(const std::string& defaultUser = {}, bool autoLogin = false) {
        // An empty defaultUser writes nothing, which leaves the config without a stored login. The
        // entry has to be in place before Start runs, since that is when it is read.
        if (!defaultUser.empty()) Config.WriteDefaultUser(defaultUser);
        auto s = test::TestSettings(Dir.Path());
        s.AutoLogin = autoLogin;
        Service = std::make_unique<TAccountService>(s, Config, Loop, Link, Host);
    }
    // Runs the start-up chain far enough to read the stored credentials.
    void ReadStored() {
        Service->Start();
        // Start only sets the chain going; the number turns nonzero while the event loop runs, so
        // zero here means not read yet.
        ASSERT_TRUE(test::ProcessUntil([&] { return Service->StoredAccountNumber() != 0; }));
    }
    std::optional<TLoginRecord> LastLogin() {
        // Searches from the newest packet back, so an older login cannot hide the latest one. The
        // first byte is the command, so every recorded packet must hold at least one byte.
        for (auto it = Link.Sent.rbegin(); it != Link.Sent.rend(); ++it)
            if (it->data[0] == CMD_LOGIN) return ParseLoginRecord(it->data.data(), it->data.size());
        return std::nullopt;
    }

    test::TTempDir Dir;
    TConfigIni Config{Dir / "Config.ini"};
    TQtMainLoop Loop;
    test::TRecordingLink Link;
    test::TNullHost Host;
    // Declared last and so destroyed first, while the config, loop, link and host it was given
    // still exist.
    std::unique_ptr<TAccountService> Service;
};

// A reader hears a name for every control, in both shipped languages.
TEST_F(LoginFormTest, EveryControlHasANameAndItsRole) {
    Make();
    TfrmLogin form(*Service, "https://www.orbivex.example");
    form.show();
    for (const char* language : {"中文", "English"}) {
        ApplyLanguage(&form, std::getenv("OVX_PROGRAM_DIR"), language);
        std::string all;
        for (const std::string& p : test::AccessibleProblems(&form))
            all += "\n  " + p;
        EXPECT_EQ(all, "") << language;
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form.edtID)->text(QAccessible::Name),
              "Vorix ID");
    Messages().Assign({}); // later tests read the design texts
}

TEST_F(LoginFormTest, HasTheFixedLayout) {
    Make();
    TfrmLogin form(*Service, "https://www.orbivex.example");
    EXPECT_EQ(form.size(), QSize(386, 176));
    EXPECT_EQ(form.edtID->geometry(), QRect(88, 35, 180, 22));
    EXPECT_EQ(form.edtPass->geometry(), QRect(88, 86, 180, 22));
    EXPECT_EQ(form.btnLogin->geometry(), QRect(292, 33, 75, 25));
    EXPECT_EQ(form.btnLogin->text(), "登录");
    EXPECT_EQ(form.sb1->toolTip(), "清空用户信息");
    EXPECT_EQ(form.cbRemember->text(), "记住我的密码下次自动登录");
    EXPECT_EQ(form.windowTitle(), "登录Vorix");
    EXPECT_EQ(form.font().family(), "Tahoma");
    // Qt reports -1 here for a font sized in points, so this also checks that the size is set in
    // pixels.
    EXPECT_EQ(form.font().pixelSize(), 12);
}

TEST_F(LoginFormTest, StoredLoginIsOfferedAndSentUntouched) {
    const std::string hash = PasswordHash("secret");
    Make(EncodeDefaultUser(31337, hash, test::kMachine), true);
    ReadStored();
    Link.Sent.clear();
    TfrmLogin form(*Service, "https://www.orbivex.example");
    EXPECT_EQ(form.edtID->text(), "31337");
    EXPECT_EQ(form.edtPass->Text().toStdString(), hash);
    EXPECT_TRUE(form.HoldsStoredHash());
    EXPECT_TRUE(form.cbRemember->isChecked());
    form.show();
    EXPECT_TRUE(form.btnLogin->hasFocus() || !form.isActiveWindow());
    // Enter in the password field logs in with the stored hash as it is.
    QTest::keyClick(form.edtPass, Qt::Key_Return);
    const auto login = LastLogin();
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(login->AccountNumber, 31337u);
    EXPECT_EQ(login->PasswordHash, hash);
    // It waits in the window for the server's answer.
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.lbStatus->text(), QStringLiteral("正在登录…"));
}

TEST_F(LoginFormTest, TypingIntoTheStoredHashHashesTheWholeField) {
    const std::string hash = PasswordHash("secret");
    Make(EncodeDefaultUser(31337, hash, test::kMachine));
    ReadStored();
    TfrmLogin form(*Service, "https://www.orbivex.example");
    // The cursor goes behind the stored hash, so the field becomes the hash plus "x". That whole
    // string is hashed again below; the stored hash is no longer sent as it is.
    form.edtPass->end(false);
    QTest::keyClick(form.edtPass, Qt::Key_X);
    EXPECT_FALSE(form.HoldsStoredHash());
    form.edtID->setText(" 4242 ");
    form.btnLoginClick();
    const auto login = LastLogin();
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(login->AccountNumber, 4242u);
    EXPECT_EQ(login->PasswordHash, PasswordHash(hash + "x"));
    EXPECT_EQ(Service->AttemptedAccountNumber(), 4242u);
}

TEST_F(LoginFormTest, RefusesEmptyFieldsAndNonNumbers) {
    Make();
    TfrmLogin form(*Service, "https://www.orbivex.example");
    QStringList errors;
    form.ShowError = [&](const QString& text, const QString& caption) {
        errors << caption + "|" + text;
    };
    form.show();
    // errorsAfter is a running total. Blank fields are refused silently and leave it at 0, then
    // "12a", "-5" and 4294967296 (2^32, one more than 32 unsigned bits can hold) each add one
    // message.
    struct {
        const char* id;
        const char* pass;
        int errorsAfter;
    } rows[] = {
        {"  ", "pw", 0}, {"123", "", 0}, {"12a", "pw", 1}, {"-5", "pw", 2}, {"4294967296", "pw", 3},
    };
    for (const auto& row : rows) {
        form.edtID->setText(row.id);
        form.edtPass->SetText(row.pass);
        form.btnLoginClick();
        EXPECT_EQ(errors.size(), row.errorsAfter) << row.id;
        EXPECT_TRUE(form.isVisible()) << row.id;
    }
    EXPECT_EQ(errors.value(0), "错误|请输入正确的Vorix号！");
    EXPECT_TRUE(Link.Sent.empty());
}

TEST_F(LoginFormTest, RememberAndClearWriteConfigAtOnce) {
    const std::string hash = PasswordHash("secret");
    Make(EncodeDefaultUser(31337, hash, test::kMachine));
    ReadStored();
    TfrmLogin form(*Service, "https://www.orbivex.example");
    std::string opened;
    form.OpenURL = [&](const std::string& url) { opened = url; };
    form.show();
    QTest::mouseClick(form.cbRemember, Qt::LeftButton);
    EXPECT_EQ(Config.Ini().ReadString("Setting", "AutoLogin"), "1");
    EXPECT_TRUE(Service->AutoLogin());
    form.sb1->click();
    EXPECT_EQ(Config.Ini().ReadString("Setting", "DefaultUser"), "");
    EXPECT_TRUE(form.edtID->text().isEmpty());
    EXPECT_TRUE(form.edtPass->Text().isEmpty());
    // A second window on the same service also starts empty, so clearing reached the service's
    // copy and not just the first window's fields.
    TfrmLogin again(*Service, "https://www.orbivex.example");
    EXPECT_TRUE(again.edtID->text().isEmpty());
    EXPECT_TRUE(again.edtPass->Text().isEmpty());
    form.lbRegClick();
    EXPECT_EQ(opened, "https://www.orbivex.example/user/reg.asp");
    EXPECT_FALSE(form.isVisible());
}

} // namespace
} // namespace ovx
