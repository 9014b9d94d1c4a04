// The shipped languages reach the windows and menus of the menu commands: after choosing
// English (and again after a restart in English) the options dialog, the add-to-favorites
// dialog, the page properties, the favorites menu's fixed items and the program name the
// window system shows after every title, the history window (its day captions too) and the
// address bar's suggestion lines hold no Chinese. Every message the shell has a text
// of its own for is in both shipped language files.
#include "MenuFixture.h"
#include "common/VisibleTexts.h"
#include "look/LanguageFile.h"
#include "shell/core/ShellTexts.h"
#include "shell/history/History.h"
#include "shell/menus/FavoritesDialog.h"
#include "shell/menus/PageProperties.h"
#include "shell/toolbar/AddressBar.h"
#include "shell/windows/frmHistory.h"
#include "shell/windows/frmOptions.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <map>

namespace ovx {
namespace {

using test::WaitFor;

std::string Lines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines)
        all += "\n  " + l;
    return all;
}

class LanguageDialogsTest : public test::MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        namespace fs = std::filesystem;
        const std::string shipped = std::getenv("OVX_PROGRAM_DIR");
        fs::copy(shipped + "/Skins", Dir + "Skins", fs::copy_options::recursive);
        fs::copy(shipped + "/Language", Dir + "Language", fs::copy_options::recursive);
        fs::copy_file(shipped + "/Config.XML", Dir + "Config.XML",
                      fs::copy_options::overwrite_existing);
        Server.Add("/p.html",
                   "<html><head><title>Lecture notes</title></head><body>p</body></html>");
        // Visits of today and yesterday: the history window shows both day captions.
        Store = std::make_unique<THistory>(Dir + "History.db");
        const int64_t now = THistory::Now();
        Store->AddVisit("https://notes.example/yesterday", "Yesterday's notes",
                        now - 24 * 3600 * 1000, 1);
        Store->AddVisit("https://notes.example/today", "Today's notes", now, 1);
        History = Store.get();
        // Each dialog is shown as the user sees it, its texts read, and closed.
        OnExec = [this](QDialog* dialog) {
            dialog->show();
            QApplication::processEvents();
            DialogChinese[dialog->objectName().toStdString()] = test::ChineseTexts(dialog);
            DialogTitles[dialog->objectName().toStdString()] = dialog->windowTitle();
            if (auto* p = dynamic_cast<TfrmPageProperties*>(dialog)) PropertyValues = p->Values();
            Fixed[dialog->objectName().toStdString()] =
                dialog->minimumSize() == dialog->maximumSize();
            Clipped[dialog->objectName().toStdString()] = ClippedTexts(dialog);
            dialog->hide();
            return int(QDialog::Rejected);
        };
    }
    void TearDown() override {
        MenuFixture::TearDown();
        Store.reset();
    }
    void ChooseEnglish() {
        auto* languages = Win->pop_MainMenu->findChild<QMenu*>(QStringLiteral("miLanguage"));
        ASSERT_NE(languages, nullptr);
        for (QAction* item : languages->actions())
            if (item->text() == "English") item->trigger();
        ASSERT_TRUE(WaitFor([&] { return Win->btnBack->toolTip() == "Back"; }));
    }
    // Opens every dialog of the check on a compatibility page with a document.
    void OpenTheDialogs() {
        DialogChinese.clear();
        PropertyValues.clear();
        Open(ktIE, Server.Url("/p.html"));
        Trigger("miOption");
        Win->btnFavorites->click();
        QAction* add = Favorites.Menu()->findChild<QAction*>(QStringLiteral("miFavorites"));
        ASSERT_NE(add, nullptr);
        add->trigger();
        Trigger("miProperty");
        ASSERT_TRUE(WaitFor([&] { return !PropertyValues.isEmpty(); }));
        Favorites.Menu()->hide();
        Trigger("miViewHis");
        auto* history = Win->findChild<TfrmHistory*>(QStringLiteral("frmHistory"));
        ASSERT_NE(history, nullptr);
        ASSERT_EQ(history->tvHistory->topLevelItemCount(), 2) << "today and yesterday";
        DialogChinese["frmHistory"] = test::ChineseTexts(history);
        DialogTitles["frmHistory"] = history->windowTitle();
        history->hide();
        // The suggestion lines while typing, down to the search line.
        Win->cbURL->SetText("");
        Win->cbURL->setFocus();
        QTest::keyClicks(Win->cbURL->lineEdit(), QStringLiteral("notes"));
        QAbstractItemView* list = Win->cbURL->SuggestionList();
        ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
        std::vector<std::string>& lines = DialogChinese["suggestions"];
        lines.clear();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QString text = list->model()->index(row, 0).data().toString();
            if (test::HasChinese(text)) lines.push_back(text.toStdString());
        }
        ASSERT_GE(list->model()->rowCount(), 3) << "two visits and the search line";
        list->hide();
    }
    // Labels and buttons on show narrower than their texts need.
    static std::vector<std::string> ClippedTexts(QWidget* dialog) {
        std::vector<std::string> clipped;
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            const bool text = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w);
            if (text && w->isVisible() && w->width() < w->minimumSizeHint().width())
                clipped.push_back(w->objectName().toStdString());
        }
        return clipped;
    }
    // The options and add-to-favorites dialogs keep the size their texts need (a sizable one
    // gets a window manager's sizing handle along its bottom).
    void ExpectFittingFixedDialogs(const char* when) {
        for (const char* name : {"frmOptions", "frmAddFavorite"}) {
            EXPECT_TRUE(Fixed[name]) << when << ": " << name;
            EXPECT_EQ(Lines(Clipped[name]), "") << when << ": " << name;
        }
    }
    void ExpectNoChinese(const char* when) {
        ExpectFittingFixedDialogs(when);
        for (const char* name :
             {"frmOptions", "frmAddFavorite", "frmPageProperties", "frmHistory", "suggestions"}) {
            ASSERT_TRUE(DialogChinese.count(name)) << when << ": " << name << " was not shown";
            EXPECT_EQ(Lines(DialogChinese[name]), "") << when << ": " << name;
        }
        EXPECT_EQ(DialogTitles["frmOptions"], "Internet options") << when;
        EXPECT_EQ(DialogTitles["frmHistory"], "History") << when;
        EXPECT_EQ(Lines(test::ChineseTexts(Favorites.Menu())), "") << when;
        EXPECT_FALSE(test::HasChinese(QGuiApplication::applicationDisplayName()))
            << when << ": " << QGuiApplication::applicationDisplayName().toStdString();
        EXPECT_EQ(Lines(test::ChineseTexts(Win.get(), {"A000"})), "") << when;
    }

    std::map<std::string, std::vector<std::string>> DialogChinese;
    std::map<std::string, QString> DialogTitles;
    QStringList PropertyValues;
    std::map<std::string, bool> Fixed;
    std::map<std::string, std::vector<std::string>> Clipped;
    std::unique_ptr<THistory> Store;
};

TEST_F(LanguageDialogsTest, ChoosingEnglishReachesTheDialogsAndTheFavoritesMenu) {
    Make({"about:blank"});
    OpenTheDialogs();
    EXPECT_FALSE(DialogChinese["frmOptions"].empty()) << "the dialogs start in Chinese";
    EXPECT_EQ(DialogTitles["frmOptions"], QStringLiteral("Internet 选项"));
    EXPECT_TRUE(test::HasChinese(QGuiApplication::applicationDisplayName()));
    EXPECT_EQ(PropertyValues[2], QStringLiteral("兼容模式（IE内核）"));
    EXPECT_FALSE(DialogChinese["frmHistory"].empty());
    EXPECT_EQ(DialogChinese["suggestions"].size(), 1u) << "the search line";
    ExpectFittingFixedDialogs("in Chinese");

    ChooseEnglish();
    OpenTheDialogs();
    ExpectNoChinese("after choosing English");
    EXPECT_EQ(PropertyValues[2], "Compatibility mode (IE engine)");
    EXPECT_TRUE(PropertyValues[3].endsWith(" bytes")) << PropertyValues[3].toStdString();
}

// A start with English stored in the look file (as after choosing it and restarting).
TEST_F(LanguageDialogsTest, EnglishStoredInTheLookFileReachesTheDialogs) {
    QFile xml(QString::fromStdString(Dir + "Config.XML"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QByteArray english = xml.readAll().replace("中文", "English");
    xml.close();
    WriteFile("Config.XML", english.toStdString());
    Make({"about:blank"});
    OpenTheDialogs();
    ExpectNoChinese("after a restart");
}

TEST_F(LanguageDialogsTest, EveryShellMessageIsInBothShippedFiles) {
    const std::string program = std::string(std::getenv("OVX_SOURCE_DIR")) + "/data/program/";
    for (const char* language : {"English", "中文"}) {
        const auto file = TLanguageFile::ForLanguage(program, language);
        for (const std::string& key : ShellMessageKeys())
            EXPECT_TRUE(file.Find("Messages", key).has_value()) << language << ": " << key;
    }
}

TEST(PageProperties, DatesFollowTheInterfaceLanguage) {
    const QString page = QStringLiteral("12/15/2026 04:18:37");
    EXPECT_EQ(PropertyDate(page, QLocale(QStringLiteral("zh_CN"))),
              QStringLiteral("2026/12/15 04:18:37"));
    EXPECT_EQ(PropertyDate(page, QLocale(QStringLiteral("en_GB"))),
              QStringLiteral("15/12/2026 04:18:37"));
    EXPECT_EQ(PropertyDate(QStringLiteral("unknown"), QLocale(QStringLiteral("zh_CN"))),
              QStringLiteral("unknown"));
}

} // namespace
} // namespace ovx
