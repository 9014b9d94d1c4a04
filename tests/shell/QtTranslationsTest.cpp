// Qt's own dialogs and buttons follow the interface language, at start and on every switch.
#include "shell/wiring/QtTranslations.h"
#include "MenuFixture.h"

#include <QDialogButtonBox>
#include <filesystem>

namespace ovx {
namespace {

using test::WaitFor;

// Each call builds a new box, so the text comes from the translators installed at that moment and
// a WaitFor poll cannot see a button left from before the switch.
QString CancelText() {
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

TEST(QtTranslations, LocaleOfEachLanguageName) {
    // An empty locale is expected for English, whose texts are Qt's built-in ones, and for an
    // empty name; de_DE, already a locale, comes back unchanged.
    const std::pair<const char*, const char*> rows[] = {
        {"中文", "zh_CN"}, {"简体中文", "zh_CN"}, {"繁體中文", "zh_TW"}, {"English", ""},
        {"", ""},          {"de_DE", "de_DE"},
    };
    for (auto [language, locale] : rows)
        EXPECT_EQ(QtLocaleForLanguage(language), locale) << language;
}

class QtTranslationsTest : public test::MenuFixture {};

TEST_F(QtTranslationsTest, StandardButtonsFollowTheLanguageMenu) {
    namespace fs = std::filesystem;
    // The language files must be in place before Make(), since Chinese buttons are expected
    // straight after the start. OVX_PROGRAM_DIR has to be set in the environment.
    fs::copy(std::string(std::getenv("OVX_PROGRAM_DIR")) + "/Language", Dir + "Language",
             fs::copy_options::recursive);
    Make();
    EXPECT_EQ(CancelText(), QStringLiteral("取消")) << "Chinese from the start";

    auto* languages = Win->pop_MainMenu->findChild<QMenu*>(QStringLiteral("miLanguage"));
    ASSERT_NE(languages, nullptr);
    auto choose = [&](const QString& name) {
        // The comma expression runs trigger(), which returns nothing, and then yields true; false
        // means that no item has exactly this text.
        for (QAction* item : languages->actions())
            if (item->text() == name) return item->trigger(), true;
        return false;
    };
    ASSERT_TRUE(choose(QStringLiteral("English")));
    EXPECT_TRUE(WaitFor([] { return CancelText() == QStringLiteral("Cancel"); }))
        << CancelText().toStdString();
    ASSERT_TRUE(choose(QStringLiteral("中文")));
    EXPECT_TRUE(WaitFor([] { return CancelText() == QStringLiteral("取消"); }))
        << CancelText().toStdString();
    ApplyQtTranslations("English"); // leave the binary's other tests in Qt's own texts
}

} // namespace
} // namespace ovx
