// The favorites menu and bar built from a folder in the test, in the real window.
#include "MenuFixture.h"
#include "look/LookController.h"
#include "pageengine/DialogWatcher.h"
#include "platform/ProfileFile.h"
#include "shell/menus/FavoritesDialog.h"
#include "shell/toolbar/AddressBar.h"
#include "shell/windows/ShellDialogs.h"
#include "winintegration/Favorites.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QToolButton>
#include <filesystem>

namespace ovx {
namespace {

using test::WaitFor;

// Builds a favorites folder on disk, opens the real main window on it and checks the menu, the
// dialogs and the bar made from that folder. Tests write their shortcuts before Make, then reach
// entries by caption and trigger them as a user would. Messages, questions and dialogs do not wait
// for a user: they are recorded in Informed and Asked or answered through Answers and OnExec,
// which must be set before the action that needs them. Results are read back from the shortcut
// files, the page count and the address bar.
class FavoritesMenuTest : public test::MenuFixture {
protected:
    void Shortcut(const std::string& name, const std::string& url) {
        // A name may contain a subfolder, as in "Maths/calculus.url", which is how the nested
        // menus get their folders.
        WriteFile("Favorites/" + name, "[InternetShortcut]\nURL=" + url + "\n");
    }
    // Lists the captions from index from onwards, with "-" for a separator. Hidden entries are
    // included, so visibility has to be checked apart.
    QStringList Captions(QMenu* menu, int from = 0) {
        QStringList captions;
        const QList<QAction*> items = menu->actions();
        for (qsizetype i = from; i < items.size(); ++i)
            captions << (items[i]->isSeparator() ? QStringLiteral("-") : items[i]->text());
        return captions;
    }
    // Finds the entry by its exact caption and announces the opening before returning the submenu,
    // so that entries filled in at that moment are there. Gives nullptr when no entry with that
    // caption has a submenu.
    QMenu* Submenu(QMenu* menu, const QString& caption) {
        for (QAction* a : menu->actions())
            if (a->text() == caption && a->menu()) {
                emit a->menu()->aboutToShow(); // what opening it does
                return a->menu();
            }
        return nullptr;
    }
    // Compares with the stored caption, so a name with an ampersand must be given as "&&". Gives
    // nullptr if nothing matches.
    QAction* Entry(QMenu* menu, const QString& caption) {
        for (QAction* a : menu->actions())
            if (a->text() == caption) return a;
        return nullptr;
    }
};

TEST_F(FavoritesMenuTest, MenuFromTheFolderWithNestedSubmenus) {
    Server.Add("/x.html", "<html><head><title>X</title></head><body>x</body></html>");
    Shortcut("zeta.url", Server.Url("/x.html"));
    Shortcut("Alpha & Omega.url", Server.Url("/x.html"));
    Shortcut(std::string(50, 'L') + ".url", "http://l.example/");
    WriteFile("Favorites/notes.txt", "n");
    WriteFile("Favorites/desktop.ini", "d");
    Shortcut("Maths/calculus.url", Server.Url("/x.html"));
    Shortcut("Maths/Deeper/limits.url", "http://limits.example/");
    Make();
    Win->btnFavorites->click();
    QMenu* menu = Favorites.Menu();
    ASSERT_NE(menu, nullptr);
    // Five fixed entries come first, then the folder, then the files. An ampersand is doubled
    // because Qt would take a single one as a shortcut key mark, the name of 50 letters is cut to
    // 38 and three dots, and desktop.ini is left out.
    EXPECT_EQ(Captions(menu),
              QStringList({"添加到收藏夹 ...", "整理收藏夹", "打开收藏夹目录", "-", "岚溪链接",
                           "Maths", "Alpha && Omega", QString(38, 'L') + "...", "notes", "zeta"}));
    const QStringList sites = Captions(menu->actions()[4]->menu());
    EXPECT_EQ(sites, QStringList({"岚溪网", "大学数学课程论坛", "岚溪博客", "岚溪邮箱", "学习空间",
                                  "Vorix", "精品课程"}));
    // The entry is in the caption list above although users do not see it, as Captions does not
    // look at visibility.
    EXPECT_FALSE(menu->actions()[4]->menu()->actions().last()->isVisible()) << "精品课程";
    EXPECT_TRUE(Entry(menu, "notes")->menu()) << "other files get the folder submenu";

    QMenu* maths = Submenu(menu, QStringLiteral("Maths"));
    ASSERT_NE(maths, nullptr);
    EXPECT_EQ(Captions(maths), QStringList({"添加链接到本目录...", "打开本目录下所有链接", "-",
                                            "Deeper", "calculus"}));
    QMenu* deeper = Submenu(maths, QStringLiteral("Deeper"));
    ASSERT_NE(deeper, nullptr);
    // Skips the two commands and the separator that head each folder submenu.
    EXPECT_EQ(Captions(deeper, 3), QStringList({"limits"}));

    // Opening again rebuilds from the disk: a new link shows, a removed one goes.
    QFile::remove(QString::fromStdString(Dir + "Favorites/zeta.url"));
    // In the rebuilt menu "beta" stands before the name of capital L's, so the order ignores case:
    // by character code a small b would come after a capital L.
    Shortcut("beta.url", "http://b.example/");
    Win->btnFavorites->click();
    EXPECT_EQ(Captions(Favorites.Menu(), 5).join(QLatin1Char('|')),
              QStringLiteral("Maths|Alpha && Omega|beta|") + QString(38, 'L') + "...|notes");

    // A link opens in a new tab on the engine choice, its address in the address bar.
    const int pages = Pages();
    // Counting from before the click shows that exactly one tab was added.
    Entry(Favorites.Menu(), QStringLiteral("Alpha && Omega"))->trigger();
    EXPECT_EQ(Pages(), pages + 1);
    EXPECT_EQ(Active()->KernelType(), ktIE);
    EXPECT_EQ(Win->cbURL->Text(), Server.Url("/x.html"));
    Win->btnFavorites->click();
    Favorites.Menu()->hide();
}

TEST_F(FavoritesMenuTest, OpenAllLinksAndAddTheCurrentPage) {
    Server.Add("/x.html", "<html><head><title>X</title></head><body>x</body></html>");
    Server.Add("/t.html", "<html><head><title>Lecture 3: a/b</title></head><body>t</body></html>");
    for (const char* name : {"Course/one.url", "Course/two.url", "Course/three.url"})
        Shortcut(name, Server.Url("/x.html"));
    Shortcut("Course/Sub/four.url", Server.Url("/x.html"));
    Make();
    Win->btnFavorites->click();
    QMenu* course = Submenu(Favorites.Menu(), QStringLiteral("Course"));
    ASSERT_NE(course, nullptr);
    const int pages = Pages();
    Entry(course, QStringLiteral("打开本目录下所有链接"))->trigger();
    // Sub/four.url has a valid address too, so a fourth page would mean that subfolders were
    // followed.
    EXPECT_EQ(Pages(), pages + 3) << "three links, the subfolder is not opened";

    // Adding the blank page does nothing.
    Entry(course, QStringLiteral("添加链接到本目录..."))->trigger();
    EXPECT_TRUE(Informed.empty());

    Open(ktIE, Server.Url("/t.html"));
    // The shortcut takes its file name from the page title, so the title must have arrived before
    // the command runs.
    ASSERT_TRUE(WaitFor([&] { return Win->MyBrowser1->LocationName() == "Lecture 3: a/b"; }));
    Entry(course, QStringLiteral("添加链接到本目录..."))->trigger();
    // The colon and the slash cannot stand in a Windows file name and become underscores: "Lecture
    // 3: a/b" gives "Lecture 3_ a_b". The message to the user keeps the title as it was.
    const std::string file = Dir + "Favorites/Course/Lecture 3_ a_b.url";
    EXPECT_EQ(ReadShortcutURL(file), Server.Url("/t.html"));
    ASSERT_EQ(Informed.size(), 1u);
    EXPECT_EQ(Informed[0], QStringLiteral("提示|已将“Lecture 3: a/b”添加到“Course”。"));

    // The same name again: asked, and No keeps the old file.
    TProfileFile(file).WriteString("InternetShortcut", "URL", "http://old.example/");
    // Queued before the command that asks; false stands for No. The other address just written to
    // the file makes an overwrite visible.
    Answers.push_back(false);
    Entry(course, QStringLiteral("添加链接到本目录..."))->trigger();
    EXPECT_EQ(Asked.size(), 1u);
    EXPECT_EQ(ReadShortcutURL(file), "http://old.example/");

    // "添加到收藏夹 ..." asks for name and folder, on either engine.
    Open(ktWebKit, Server.Url("/x.html"));
    // Stands in for the user when the dialog runs: checks the suggested name, fills in the fields
    // and returns the result code the caller gets.
    OnExec = [&](QDialog* dialog) {
        auto* add = dynamic_cast<TfrmAddFavorite*>(dialog);
        EXPECT_NE(add, nullptr);
        // The lambda returns a value, so ASSERT_NE, which returns nothing, cannot be used here;
        // the explicit return keeps a null pointer from being used below.
        if (!add) return int(QDialog::Rejected);
        EXPECT_EQ(add->edName->text(), QStringLiteral("X"));
        add->edName->setText(QStringLiteral("My X"));
        // Folders are listed by their whole path from the favorites root, so a nested one is found
        // by that text and not by its last part.
        add->cbFolder->setCurrentIndex(
            add->cbFolder->findText(QStringLiteral("收藏夹/Course/Sub")));
        return int(QDialog::Accepted);
    };
    MenuItem(Favorites.Menu(), "miFavorites")->trigger();
    EXPECT_EQ(ReadShortcutURL(Dir + "Favorites/Course/Sub/My X.url"), Server.Url("/x.html"));

    MenuItem(Favorites.Menu(), "miOpenFavDir")->trigger();
    // Compares the whole list, so opening the folder twice would fail as well.
    EXPECT_EQ(Opened, std::vector<std::string>{Favorites.Folder});
}

TEST_F(FavoritesMenuTest, BarButtonsFollowTheFolder) {
    Server.Add("/x.html", "<html><head><title>X</title></head><body>x</body></html>");
    Shortcut("Algebra.url", Server.Url("/x.html"));
    Shortcut("A & B geometry lecture notes.url", "http://g.example/");
    Shortcut("数学分析.url", "http://m.example/");
    Shortcut("Links and downloads.url", "http://l.example/");
    Shortcut("Folder/inside.url", "http://i.example/");
    Make();
    // The bar is built once the first page has shown.
    ASSERT_TRUE(WaitFor([&] { return Favorites.Bar() != nullptr; }, 8000));
    // Looks the buttons up on each call, because the bar can replace them when the folder changes.
    // Only direct children count.
    auto buttons = [&] {
        return Favorites.Bar()->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    };
    ASSERT_EQ(buttons().size(), 4) << "files of the top folder only";
    for (int n = 0; n < 4; ++n) {
        QToolButton* b = buttons()[n];
        // Buttons are 86 wide and start every 90, which leaves a gap of 4: the second starts at x
        // = 96 and the fourth at 276.
        EXPECT_EQ(b->geometry(), QRect(6 + 90 * n, 3, 86, 22)) << n;
        EXPECT_EQ(b->property("Tag").toInt(), n);
        const QFontMetrics metrics(b->font());
        // A doubled ampersand is drawn as one, so it is measured as one. The text has 62 pixels,
        // with the widest character of the font as leeway.
        EXPECT_LE(metrics.horizontalAdvance(b->text().replace("&&", "&")), 62 + metrics.maxWidth())
            << b->text().toStdString();
    }
    // Finds a button by its tooltip, which holds the full path of the file; the caption may be
    // shortened and its ampersands doubled.
    auto button = [&](const std::string& file) -> QToolButton* {
        for (QToolButton* b : buttons())
            if (b->toolTip().toStdString() == Dir + "Favorites/" + file) return b;
        return nullptr;
    };
    QToolButton* algebra = button("Algebra.url");
    QToolButton* geometry = button("A & B geometry lecture notes.url");
    ASSERT_TRUE(algebra && geometry && button("数学分析.url"));
    EXPECT_LT(geometry->x(), algebra->x()) << "sorted by name";
    EXPECT_TRUE(geometry->text().startsWith(QStringLiteral("A && B")))
        << geometry->text().toStdString();
    EXPECT_LT(geometry->text().size(), 20) << "a long name is shortened";
    // A cut name says so, and what is left fits the button.
    QToolButton* links = button("Links and downloads.url");
    ASSERT_NE(links, nullptr);
    EXPECT_TRUE(links->text().endsWith(QChar(0x2026))) << links->text().toStdString();
    EXPECT_TRUE(geometry->text().endsWith(QChar(0x2026))) << geometry->text().toStdString();
    // The size hint covers text, icon and margins, so this shows that the cut caption fits the
    // real button and not just the text limit.
    EXPECT_LE(links->sizeHint().width(), links->width());
    EXPECT_FALSE(algebra->text().endsWith(QChar(0x2026))) << "a short name stays whole";
    EXPECT_TRUE(Win->pnl_Far->isVisible());

    const int pages = Pages();
    algebra->click();
    EXPECT_EQ(Pages(), pages + 1);
    EXPECT_EQ(Win->cbURL->Text(), Server.Url("/x.html"));

    // A new shortcut in the folder appears on the bar by itself.
    Shortcut("Calculus.url", "http://c.example/");
    EXPECT_TRUE(WaitFor([&] { return buttons().size() == 4; }, 5000));
    QApplication::processEvents();
    const QImage shot = Win->grab().toImage();
    // The bar's place in window coordinates, needed to cut it out of the picture of the whole
    // window.
    const QRect bar(Win->pnl_Far->mapTo(Win.get(), QPoint(0, 0)), Win->pnl_Far->size());
    const char* build = std::getenv("OVX_BUILD_DIR");
    const QString dir =
        QString::fromUtf8(build ? build : ".") + QStringLiteral("/test-artifacts/shell");
    QDir().mkpath(dir);
    shot.save(dir + QStringLiteral("/FavoritesBar-Window.png"));
    // Keeps 40 pixels above and below the bar, so the picture also shows how it meets its
    // neighbours.
    shot.copy(bar.adjusted(0, -40, 0, 40)).save(dir + QStringLiteral("/FavoritesBar.png"));
}

// The bar's buttons take the picture of the skin in use: a new skin brings its own at once.
TEST_F(FavoritesMenuTest, BarButtonsTakeTheNewSkinsPicture) {
    namespace fs = std::filesystem;
    // The skins must be in the test's folder before the window is made, so that both can be found
    // there.
    fs::copy(std::string(std::getenv("OVX_PROGRAM_DIR")) + "/Skins", Dir + "Skins",
             fs::copy_options::recursive);
    Shortcut("Algebra.url", "http://a.example/");
    Make();
    ASSERT_TRUE(WaitFor([&] { return Favorites.Bar() != nullptr; }, 8000));
    auto picture = [&] {
        auto buttons = Favorites.Bar()->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
        // Gives an empty image unless there is exactly one button, so a bar caught in the middle
        // of a rebuild does not match and the wait goes on.
        return buttons.size() == 1 ? buttons[0]->icon().pixmap(16, 16).toImage() : QImage();
    };
    auto skinPicture = [&](const char* skin) {
        // Goes through QIcon at 16 by 16 just as the button's picture does, so both are scaled
        // alike and can be compared pixel by pixel.
        return QIcon(QPixmap(QString::fromStdString(Dir + "Skins/" + skin + "/OVX.bmp")))
            .pixmap(16, 16)
            .toImage();
    };
    // With equal pictures the check after the change of skin would pass without any change.
    ASSERT_NE(skinPicture("Default"), skinPicture("Graphite")) << "the skins differ";
    EXPECT_EQ(picture(), skinPicture("Default"));
    Look->Controller()->ChooseSkin("Graphite");
    EXPECT_TRUE(WaitFor([&] { return picture() == skinPicture("Graphite"); }));
}

// A page's title is the page's text: in Properties and in the "added to favorites" box it shows
// as it is, never as markup (a picture, a link, formatting).
TEST_F(FavoritesMenuTest, PageTitlesShowAsPlainText) {
    const QString title = QStringLiteral("<b>x</b><img src=\"/pic.png\">");
    ASSERT_TRUE(Qt::mightBeRichText(title)) << "a label left to guess would show markup";
    // The markup is escaped, so the parser yields the literal text held in title and no elements.
    Server.Add("/t.html", "<html><head><title>&lt;b&gt;x&lt;/b&gt;&lt;img src=&quot;/pic.png&quot;"
                          "&gt;</title></head><body>t</body></html>");
    // Gives the Course folder a file, so that it exists and has a submenu to add the page to.
    Shortcut("Course/keep.url", "http://k.example/");
    Make();
    Open(ktIE, Server.Url("/t.html"));
    ASSERT_TRUE(WaitFor([&] { return Win->MyBrowser1->LocationName() == title.toStdString(); }));

    // How the control that shows the title reads it: a label by its format, a line of text
    // always as it is.
    const auto titleFormat = [&](QWidget* window) {
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->text() == title) return int(label->textFormat());
        for (QLineEdit* line : window->findChildren<QLineEdit*>())
            if (line->text() == title) return int(Qt::PlainText);
        // No control shows the title. The variables below start from the same value, so a dialog
        // that never appeared cannot pass as plain text.
        return -1;
    };
    int format = -1;
    // Runs while the dialog exists, the only time its labels can be read; the format is kept for
    // the checks afterwards.
    OnExec = [&](QDialog* dialog) {
        format = titleFormat(dialog);
        return int(QDialog::Accepted);
    };
    Item("miProperty")->trigger();
    ASSERT_TRUE(WaitFor([&] { return format != -1; })) << "Properties shows the title";
    EXPECT_EQ(format, Qt::PlainText);

    Win->btnFavorites->click();
    QMenu* course = Submenu(Favorites.Menu(), QStringLiteral("Course"));
    ASSERT_NE(course, nullptr);
    Entry(course, QStringLiteral("添加链接到本目录..."))->trigger();
    ASSERT_EQ(Informed.size(), 1u);
    const QString caption = Informed[0].section(QLatin1Char('|'), 0, 0);
    // Takes everything after the first bar, so a bar within the message itself would not cut it
    // short.
    const QString text = Informed[0].section(QLatin1Char('|'), 1);
    ASSERT_TRUE(text.contains(title));
    // The program's own box shows that text.
    test::TDialogWatcher watcher;
    int boxFormat = -1;
    QString shown;
    // Installed before Inform is called, because that call returns only once the box is closed.
    // The handler reads the format and the label, then accepts the box.
    watcher.Then([&](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            boxFormat = box->textFormat();
            for (QLabel* label : box->findChildren<QLabel*>())
                if (label->text().contains(title)) shown = label->text();
            box->accept();
        }
    });
    TShellDialogs::Standard().Inform(Win.get(), caption, text);
    EXPECT_EQ(boxFormat, Qt::PlainText);
    // The label holds the message unchanged, with the title's angle brackets neither removed nor
    // escaped.
    EXPECT_EQ(shown, text);
}

} // namespace
} // namespace ovx
