// The main menu in the real window: its items, the page commands on both engines, About.
#include "MenuFixture.h"
#include "common/PrintToPdf.h"
#include "look/ui/LinkedLabel.h"
#include "pageengine/DialogWatcher.h"
#include "pageengine/events/SearchTextBar.h"
#include "shell/menus/PageCommands.h"
#include "shell/menus/PageProperties.h"
#include "shell/toolbar/AddressBar.h"
#include "shell/windows/frmAbout.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <sys/stat.h>

namespace ovx {
namespace {

using test::WaitFor;

// Separators are left out but hidden items are not, so a list compared with this fixes the order
// of the items whether or not the user sees them.
std::string Names(const QList<QAction*>& items) {
    QStringList names;
    for (QAction* a : items)
        if (!a->isSeparator()) names << a->objectName();
    return names.join(QLatin1Char(',')).toStdString();
}
std::string Join(const QStringList& names) {
    return names.join(QLatin1Char(',')).toStdString();
}

// The folder is made first because QImage::save() does not create one. Without OVX_BUILD_DIR the
// pictures land under the current folder. They are for people to look at; the path is returned
// even when saving fails.
QString SaveArtefact(const QImage& image, const QString& name) {
    const char* build = std::getenv("OVX_BUILD_DIR");
    const QString dir =
        QString::fromUtf8(build ? build : ".") + QStringLiteral("/test-artifacts/shell");
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name);
    return dir + QLatin1Char('/') + name;
}

// The tests work by script and record. Chosen holds the file name and filter number that the next
// file dialog returns, Answers the replies to questions, and OnExec stands in for running a
// dialog. What the commands did is read afterwards from Informed, Asked, Filters, Suggested,
// Opened and Shown. A test fills the script before it triggers the command.
class MainMenuTest : public test::MenuFixture {
protected:
    TPageCommands* Commands() const { return Menu->PageCommands(); }
    // A page three screens long in four colour bands, so the bottom of the picture shows
    // whether the whole document was drawn.
    std::string LongPage() {
        // The bands add up to 1000 + 1000 + 900 + 100 = 3000 pixels, and the body has no margin,
        // so the document is exactly that high. The colon in the title is there for the file name
        // offered when saving.
        Server.Add("/long.html",
                   "<html><head><title>Long: page</title></head><body style='margin:0'>"
                   "<div style='height:1000px;background:#ff0000'></div>"
                   "<div style='height:1000px;background:#00ff00'></div>"
                   "<div style='height:900px;background:#0000ff'></div>"
                   "<div style='height:100px;background:#ffff00'></div></body></html>");
        return Server.Url("/long.html");
    }
};

TEST_F(MainMenuTest, EveryItemInItsPlaceWithTheOtherPartsItems) {
    Make();
    EXPECT_EQ(Names(Win->pop_MainMenu->actions()),
              Join(QStringList({"miFile", "miEdit", "miView", "miPrints", "miTools", "miSec",
                                "miMySet", "miLanguage", "miSkin", "miColor", "miDownload",
                                "miOption", "miAbout", "miLogin"})));
    auto sub = [&](const char* name) { return Names(Item(name)->menu()->actions()); };
    EXPECT_EQ(sub("miFile"), Join(QStringList({"miNews", "miOpenFile", "miSaveToImage", "miSaveAs",
                                               "miProperty", "miOfflinedoc", "miExit"})));
    EXPECT_EQ(sub("miNews"), Join(QStringList({"miNew1", "IE1", "miCopyPage"})));
    EXPECT_EQ(sub("miEdit"), Join(QStringList({"miSelectAll", "miFind", "miMode"})));
    EXPECT_EQ(sub("miView"),
              Join(QStringList({"miFullScreen", "miRefresh", "miStopAll", "miRefreshAll",
                                "miCloseAll", "miSource", "miEncoding"})));
    EXPECT_EQ(sub("miPrints"), Join(QStringList({"miPrint", "miPrintView", "miPageSet"})));
    EXPECT_EQ(sub("miTools"), Join(QStringList({"miMathEditor", "miDrawEditor"})));
    EXPECT_EQ(sub("miSec"), Join(QStringList({"miClearHis", "miViewHis"})));
    EXPECT_EQ(sub("miMySet"), Join(QStringList({"miKills", "miDownloads", "miSetOVX", "miSetIE"})));
    EXPECT_EQ(sub("miDownloads"),
              Join(QStringList({"Pictrue1", "Video1", "Sound1", "Java1", "Script1", "Activex1"})));
    // These three are part of the lists above and are only invisible, so the lists alone would not
    // notice one of them appearing.
    for (const char* hidden : {"miMode", "miCloseAll", "miDownload"})
        EXPECT_FALSE(Item(hidden)->isVisible()) << hidden;
    EXPECT_EQ(Item("miFullScreen")->text(), QStringLiteral("全屏               F11"));
    EXPECT_EQ(Item("miAbout")->text(), QStringLiteral("关于本浏览器"));
    EXPECT_EQ(Item("miLanguage")->menu()->actions().size(), 0) << "no language files here";

    // The menu open over the window, File and New open too, as the user sees it.
    Win->resize(1000, 700);
    QApplication::processEvents();
    QMenu* menu = Win->pop_MainMenu;
    // The middle of the button's lower edge, in the window's coordinates; the main menu opens from
    // there.
    const QPoint at = Win->btnSetting->mapTo(
        Win.get(), QPoint(Win->btnSetting->width() / 2, Win->btnSetting->height()));
    menu->popup(Win->mapToGlobal(at));
    QMenu* file = Item("miFile")->menu();
    // The submenu is opened by hand at the height of its item, four pixels over the main menu's
    // right edge; making the item active draws it highlighted.
    menu->setActiveAction(Item("miFile"));
    file->popup(menu->geometry().topRight() +
                QPoint(-4, menu->actionGeometry(Item("miFile")).top()));
    QApplication::processEvents();
    // Popups are windows of their own: draw them over the window where the screen has them,
    // on a canvas wide enough for both.
    const QPoint origin = Win->mapToGlobal(QPoint(0, 0));
    // From here on positions count from the window's corner. The menus may reach past it, so the
    // canvas is the union of all three and everything is drawn shifted by its corner: if a menu
    // starts 30 pixels left of the window, all.left() is -30 and the window is drawn at x = 30.
    QRect all(QPoint(0, 0), Win->size());
    all |= menu->geometry().translated(-origin);
    all |= file->geometry().translated(-origin);
    QImage shot(all.size(), QImage::Format_RGB32);
    shot.fill(QColor(90, 90, 90));
    {
        // The block ends the painter before the image is saved, as a picture should not be used
        // while a painter is still active on it.
        QPainter painter(&shot);
        painter.drawPixmap(-all.topLeft(), Win->grab());
        painter.drawPixmap(menu->pos() - origin - all.topLeft(), menu->grab());
        painter.drawPixmap(file->pos() - origin - all.topLeft(), file->grab());
    }
    SaveArtefact(shot, QStringLiteral("MainMenu-Open.png"));
    file->hide();
    menu->hide();
}

// The menu's login item opens the login window, before and after the account services run.
TEST_F(MainMenuTest, TheLoginItemOpensTheLoginWindow) {
    Make();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A new watcher in each round starts with an empty Seen, so a count of one means this
        // round's window. Rejecting the dialog closes it; left open, it would still be there in
        // the next round.
        test::TDialogWatcher watcher;
        watcher.Then([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
        Trigger("miLogin");
        test::Pump(300);
        ASSERT_EQ(watcher.Seen.size(), 1u);
        EXPECT_EQ(watcher.Seen[0].Name, "frmLogin");
    }
}

TEST_F(MainMenuTest, CompatibilityCommandsRefuseChromiumPagesWithTheirMessage) {
    Server.Add("/a.html", "<html><head><title>A</title></head><body>text</body></html>");
    Make();
    Open(ktWebKit, Server.Url("/a.html"));
    // Each menu item with the text it must show on a Chromium page. The wording is not the same
    // for all: saving as a picture has its own, and the print preview and page setup share
    // another.
    const std::pair<const char*, const char*> rows[] = {
        {"miSaveAs", "对不起，暂时不支持WebKit内核的页面！"},
        {"miProperty", "对不起，暂时不支持WebKit内核的页面！"},
        {"miMode", "对不起，暂时不支持WebKit内核的页面！"},
        {"miSaveToImage", "对不起，暂时不支持将WebKit内核的页面存为图片！"},
        {"miPrintView", "对不起，暂时不支持另存WebKit内核的页面！"},
        {"miPageSet", "对不起，暂时不支持另存WebKit内核的页面！"},
    };
    for (auto [item, message] : rows) {
        // Cleared for each item, so exactly one entry proves that this command spoke, and spoke
        // once. An entry is the caption and the text with "|" between them.
        Informed.clear();
        Trigger(item);
        ASSERT_EQ(Informed.size(), 1u) << item;
        EXPECT_EQ(Informed[0], QStringLiteral("提示|") + QString::fromUtf8(message)) << item;
    }
    // The refusal has to come before any file dialog or window, or the user would choose a name
    // for nothing.
    EXPECT_TRUE(Filters.empty()) << "no file dialog was offered";
    EXPECT_EQ(Shown, 0) << "no dialog was shown";
}

TEST_F(MainMenuTest, SaveAsPictureDrawsTheWholeDocument) {
    const std::string url = LongPage();
    Make();
    TBrowserPage* page = Open(ktIE, url);
    // The view must be lower than the document, or a picture of the visible part alone would pass
    // the height check below.
    const QSize before = page->IEBrowser()->size();
    ASSERT_LT(before.height(), 3000);
    // "-" means that the callback has not run yet. An empty string cannot serve for that, because
    // it is what the callback reports when nothing was saved.
    QString saved = QStringLiteral("-");
    Commands()->OnPictureSaved = [&](const QString& f) { saved = f; };

    // The PNG filter with a ".jpg" name writes a ".png" file.
    Chosen.push_back({QString::fromStdString(Dir + "shot.jpg"), 3});
    Trigger("miSaveToImage");
    ASSERT_TRUE(WaitFor([&] { return saved != QStringLiteral("-"); }, 20000));
    EXPECT_EQ(saved.toStdString(), Dir + "shot.png");
    // The page's title is offered as the name (":" cannot be in one), each pattern once.
    ASSERT_EQ(Suggested.size(), 1u);
    EXPECT_EQ(Suggested[0], QStringLiteral("Long_ page.jpg"));
    EXPECT_TRUE(
        Filters[0].startsWith(QStringLiteral("JPEG文件 (*.jpg *.jpeg);;位图文件 (*.bmp);;")))
        << Filters[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Dir + "shot.jpg")));
    QImage picture(saved);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.height(), 3000) << "the document's height, not the window's";
    EXPECT_GE(picture.width(), before.width() - 20);
    // One point inside a band each: 500 lies in the red one (0 to 999), 1500 in the green one
    // (1000 to 1999) and 2950 in the yellow one (2900 to 2999), far below what the view shows.
    EXPECT_EQ(picture.pixelColor(10, 500), QColor(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(10, 1500), QColor(0, 255, 0));
    EXPECT_EQ(picture.pixelColor(10, 2950), QColor(255, 255, 0)) << "the last band is drawn";
    // Waited for, as the view may still have the document's size when the callback reports the
    // file.
    EXPECT_TRUE(WaitFor([&] { return page->IEBrowser()->size() == before; }))
        << "the view gets its size back";
    SaveArtefact(picture.scaledToHeight(600), QStringLiteral("SaveAsPicture-scaled.png"));

    // Overwrite? No: nothing is written.
    const auto stamp = std::filesystem::last_write_time(saved.toStdString());
    // Time and size are both kept, so a rewrite shows even if one of the two happens to stay the
    // same.
    const auto size = std::filesystem::file_size(saved.toStdString());
    saved = QStringLiteral("-");
    Chosen.push_back({QString::fromStdString(Dir + "shot.png"), 3});
    // The answer "no" to the question about overwriting. The callback still runs, with an empty
    // name, and that ends the wait.
    Answers.push_back(false);
    Trigger("miSaveToImage");
    ASSERT_TRUE(WaitFor([&] { return saved != QStringLiteral("-"); }));
    EXPECT_TRUE(saved.isEmpty());
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0], QStringLiteral("所要保存的文件已经存，确认要覆盖吗？"));
    EXPECT_EQ(std::filesystem::last_write_time(Dir + "shot.png"), stamp);
    EXPECT_EQ(std::filesystem::file_size(Dir + "shot.png"), size);

    // GIF through our own writer, BMP through the toolkit's; both read back as drawn.
    for (auto [name, filter] : {std::pair{"low", 4}, std::pair{"plain", 2}}) {
        // Neither name has an extension, so the filter number alone decides the format: 4 is GIF
        // and 2 is BMP, counted from 1 in the order of the dialog's list. The file is read back
        // from the path the callback reports, not from the chosen name.
        saved = QStringLiteral("-");
        Chosen.push_back({QString::fromStdString(Dir + name), filter});
        Trigger("miSaveToImage");
        ASSERT_TRUE(WaitFor([&] { return saved != QStringLiteral("-"); }, 20000));
        QImage back(saved);
        ASSERT_FALSE(back.isNull()) << saved.toStdString();
        EXPECT_EQ(back.height(), 3000) << name;
        EXPECT_EQ(back.pixelColor(10, 1500), QColor(0, 255, 0)) << name;
        EXPECT_EQ(back.pixelColor(10, 2950), QColor(255, 255, 0)) << name;
    }
}

// Printing into a PDF file says where the file went, on both engines, or that it could not
// be written; Ctrl+P on the page prints the same way as the menu.
TEST_F(MainMenuTest, PrintingToAFileSaysWhereItWent) {
    Make();
    const std::string url = LongPage();
    // Each row is one print: the engine, the target file, the message with %1 for that file, and
    // whether the key or the menu starts it. The third row names a folder that does not exist, so
    // the writing has to fail and the message has to say so.
    const struct {
        TKernelType Engine;
        std::string File;
        const char* Said;
        bool ByKey;
    } cases[] = {
        {ktWebKit, Dir + "printed.pdf", "提示|页面已打印到“%1”。", false},
        {ktIE, Dir + "compat.pdf", "提示|页面已打印到“%1”。", false},
        {ktWebKit, Dir + "no such folder/printed.pdf", "提示|页面未能打印到“%1”。", false},
        {ktIE, Dir + "compat-key.pdf", "提示|页面已打印到“%1”。", true},
        {ktWebKit, Dir + "key.pdf", "提示|页面已打印到“%1”。", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        Open(c.Engine, url);
        const QString pdf = QString::fromStdString(c.File);
        // Set anew for each row before the command starts, because the print dialog is answered
        // with this row's file.
        OnExec = test::PrintIntoPdf(pdf);
        Informed.clear();
        if (c.ByKey) {
            // Keys for a web view go to the child widget that has its focus, and that widget may
            // not exist yet right after the page opens. A key sent to the view itself would not
            // take the user's way.
            ASSERT_TRUE(WaitFor([&] { return Active()->View()->focusProxy() != nullptr; }));
            QTest::keyClick(Active()->View()->focusProxy(), Qt::Key_P, Qt::ControlModifier);
        } else {
            Trigger("miPrint");
        }
        // The message is the sign that printing has ended; the file is looked at only after it.
        ASSERT_TRUE(WaitFor([&] { return !Informed.empty(); }, 20000));
        EXPECT_EQ(Informed.back(), QString::fromUtf8(c.Said).arg(pdf));
        // Skips the row with the missing folder, where there is no file to open. For the others
        // the leading "%PDF-" and the size show that a real document was written and not an empty
        // file.
        if (QFileInfo(pdf).dir().exists()) {
            QFile written(pdf);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_TRUE(written.read(5) == "%PDF-");
            EXPECT_GT(written.size(), 1000);
        }
    }
}

// The save dialog is the only question, also with "download without asking" off.
TEST_F(MainMenuTest, SaveAsWritesTheCompletePage) {
    const std::string url = LongPage();
    Make();
    Win->MyBrowser1->Options().AutoDown = false;
    Open(ktIE, url);
    // Any dialog beyond the scripted one is recorded and rejected, so a second question makes the
    // test fail instead of leaving it stuck.
    test::TDialogWatcher watcher;
    watcher.Then([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    Chosen.push_back({QString::fromStdString(Dir + "saved"), 1});
    Trigger("miSaveAs");
    const QString file = QString::fromStdString(Dir + "saved.html");
    // Gives empty bytes while the file is not there yet, so the wait can simply ask again until
    // the page has been written.
    auto content = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_TRUE(WaitFor([&] { return content().contains("Long: page"); }, 20000))
        << "the page lands in the chosen file, with the extension added";
    EXPECT_EQ(Filters.size(), 1u);
    // The caption is read only when the check fails, and then Seen has at least one entry.
    EXPECT_TRUE(watcher.Seen.empty()) << "a second question: " << watcher.Seen[0].Caption;
}

TEST_F(MainMenuTest, SourceGoesToTheOwnTemporaryFolderAndOpens) {
    const std::string url = LongPage();
    Make();
    Open(ktIE, url);
    QString saved = QStringLiteral("-");
    // As with pictures, "-" stands for a callback that has not run.
    Commands()->OnSourceSaved = [&](const QString& f) { saved = f; };
    Trigger("miSource");
    ASSERT_TRUE(WaitFor([&] { return saved != QStringLiteral("-"); }));
    // Ten characters from the eighth: "127.0.0.1:" with ':' made safe.
    EXPECT_EQ(saved.toStdString(), Win->Folders().TempDir + "127.0.0.1_.txt");
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0], saved.toStdString());
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<title>Long: page</title>"));
    // The page's source may be private to the user, so the folder must be open to its owner alone
    // (0700) and so must the file (0600). The mask 0777 drops the file type bits that stat()
    // returns in the same number.
    struct stat st {};
    ASSERT_EQ(stat(Win->Folders().TempDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(saved.toStdString().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Without a program for text files, the source shows as plain text in a tab of its own.
    NoProgram = true;
    // Counted before Open(), so the wait is for two more pages: the one opened here and the tab
    // with its source.
    int pages = Pages();
    saved = QStringLiteral("-");
    Open(ktIE, url);
    Trigger("miSource");
    ASSERT_TRUE(WaitFor([&] { return Pages() == pages + 2; }));
    TBrowserPage* shown = Active();
    EXPECT_EQ(shown->KernelType(), ktIE);
    // A find() result of 0 means that the text starts with the markup. Together with the content
    // type this shows the tags as text; a page rendered as HTML would begin with its words.
    ASSERT_TRUE(WaitFor([&] {
        return Eval(shown, "document.contentType + ' ' + document.body.innerText")
                   .find("text/plain <html><head><title>Long: page</title>") == 0;
    })) << Eval(shown, "document.contentType + ' ' + document.body.innerText.slice(0, 80)");

    // A Chromium page shows its source in a new page.
    Open(ktWebKit, url);
    // Counted again after Open(), so only the source page adds to it.
    pages = Pages();
    Trigger("miSource");
    EXPECT_EQ(Pages(), pages + 1);
    EXPECT_EQ(Active()->KernelType(), ktWebKit);
    TBrowserPage* source = Active();
    // The new page may have no body yet while it loads; the empty string then keeps the wait
    // going.
    EXPECT_TRUE(WaitFor([&] {
        return Eval(source, "document.body ? document.body.innerText : ''")
                   .find("<title>Long: page</title>") != std::string::npos;
    }));
}

TEST_F(MainMenuTest, OpenFileByExtension) {
    Make();
    WriteFile("doc.html", "<html><head><title>Doc</title></head><body>d</body></html>");
    WriteFile("notes.txt", "n");
    // The extension is in capitals on purpose: the answer file must be recognised in this spelling
    // too.
    WriteFile("exam.STP", "s");
    const int pages = Pages();

    Chosen.push_back({QString::fromStdString(Dir + "missing.html"), 1});
    Trigger("miOpenFile");
    EXPECT_EQ(Pages(), pages) << "a file that does not exist opens nothing";
    ASSERT_FALSE(Filters.empty());
    EXPECT_TRUE(Filters[0].startsWith(QStringLiteral("HTML文件 (*.htm *.html);;")))
        << Filters[0].toStdString();

    Chosen.push_back({QString::fromStdString(Dir + "notes.txt"), 3});
    Trigger("miOpenFile");
    EXPECT_EQ(Pages(), pages) << "no page for a text file";
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0], Dir + "notes.txt");

    Chosen.push_back({QString::fromStdString(Dir + "doc.html"), 1});
    Trigger("miOpenFile");
    ASSERT_EQ(Pages(), pages + 1);
    EXPECT_EQ(Active()->KernelType(), ktIE) << "the engine choice: unknown hosts are IE";
    EXPECT_TRUE(WaitFor([&] { return Active()->IEBrowser()->LocationName() == "Doc"; }));

    // Written while the window is running. The next file opened already follows it, so the setting
    // has to be read at each opening and not just at the start.
    TProfileFile(Dir + "Config.ini").WriteString("Setting", "DefaultEngine", "Webkit");
    Chosen.push_back({QString::fromStdString(Dir + "doc.html"), 1});
    Trigger("miOpenFile");
    EXPECT_EQ(Active()->KernelType(), ktWebKit);
    // The filter number is the same 3 as for the text file above, yet this one opens as a page:
    // the extension decides and not the filter. It also wins over the Webkit default just written.
    Chosen.push_back({QString::fromStdString(Dir + "exam.STP"), 3});
    Trigger("miOpenFile");
    EXPECT_EQ(Active()->KernelType(), ktIE) << "answer files always open on IE";
    // The HTML file twice and the answer file once; the missing file and the text file added no
    // page.
    EXPECT_EQ(Pages(), pages + 3);
}

TEST_F(MainMenuTest, EditingFindingSelectingAndProperties) {
    Server.Add("/t.html", "<html><head><title>Terms</title></head>"
                          "<body><p>alpha beta alpha gamma alpha</p></body></html>");
    Make();
    TBrowserPage* ie = Open(ktIE, Server.Url("/t.html"));

    Trigger("miSelectAll");
    // The selection is made inside the page, which answers later, so its text is asked for until
    // it is there.
    EXPECT_TRUE(WaitFor([&] {
        return Eval(ie, "String(window.getSelection())").find("gamma") != std::string::npos;
    }));
    Trigger("miMode");
    EXPECT_TRUE(WaitFor([&] { return Eval(ie, "document.designMode") == "on"; }));
    EXPECT_EQ(Eval(ie, "document.body.contentEditable"), "true");

    Trigger("miFind");
    TSearchTextBar* bar = ie->SearchBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    // The bar gets its text directly and is told to search. The count arrives later and must be 3,
    // for the three times "alpha" stands in the paragraph.
    bar->FEditSearch->setText(QStringLiteral("alpha"));
    bar->Find(true, false);
    EXPECT_TRUE(WaitFor([&] { return bar->MatchCount() == 3; }));

    QStringList values;
    // The values are copied while the dialog exists, since only the list outlives this call. The
    // dialog may come after Trigger() has returned, hence the wait below.
    OnExec = [&](QDialog* dialog) {
        if (auto* p = dynamic_cast<TfrmPageProperties*>(dialog)) values = p->Values();
        return int(QDialog::Accepted);
    };
    Trigger("miProperty");
    ASSERT_TRUE(WaitFor([&] { return !values.isEmpty(); }));
    // The order is fixed: title, address, engine, size, and a fifth value that only has to be
    // there. Of the size only the unit at its end is compared.
    EXPECT_EQ(values[0], QStringLiteral("Terms"));
    EXPECT_EQ(values[1].toStdString(), Server.Url("/t.html"));
    EXPECT_EQ(values[2], QStringLiteral("兼容模式（IE内核）"));
    EXPECT_TRUE(values[3].endsWith(QStringLiteral("字节"))) << values[3].toStdString();
    EXPECT_FALSE(values[4].isEmpty());

    // Select all on a Chromium page selects in its main frame.
    TBrowserPage* chromium = Open(ktWebKit, Server.Url("/t.html"));
    Trigger("miSelectAll");
    EXPECT_TRUE(WaitFor([&] {
        return Eval(chromium, "String(window.getSelection())").find("gamma") != std::string::npos;
    }));
}

TEST_F(MainMenuTest, NewPagesStopAndReloadEveryPage) {
    Server.Add("/r.html", "<html><head><title>R</title></head><body>r</body></html>");
    Make();
    const int pages = Pages();
    Trigger("miNew1");
    EXPECT_EQ(Active()->KernelType(), ktWebKit);
    Trigger("IE1");
    EXPECT_EQ(Active()->KernelType(), ktIE);
    Open(ktIE, Server.Url("/r.html"));
    Open(ktWebKit, Server.Url("/r.html"));
    // The address bar is given the page's address before the copy; the third hit below shows that
    // the copy loads it.
    Win->cbURL->SetText(Server.Url("/r.html"));
    Trigger("miCopyPage");
    EXPECT_EQ(Active()->KernelType(), ktWebKit) << "the active page's engine";
    // Five new pages: one for each of miNew1 and IE1, two opened here and the copy. Only the last
    // three load the document, which makes three hits.
    EXPECT_EQ(Pages(), pages + 5);
    ASSERT_TRUE(WaitFor([&] { return Server.Hits("/r.html") == 3; }));

    // Waiting for the three hits first keeps the counts apart: three pages loading once more make
    // 3 + 3 = 6, and the two pages without the document add nothing.
    Trigger("miRefreshAll");
    EXPECT_TRUE(WaitFor([&] { return Server.Hits("/r.html") == 6; }))
        << "each page with the document loads it again";
    Trigger("miStopAll"); // must not disturb pages that have finished
    EXPECT_EQ(Pages(), pages + 5);
}

TEST_F(MainMenuTest, AboutShowsTheVersionAndOpensTheSite) {
    // Both files must be there before Make(). The name "Test" in Config.XML picks
    // Language/Test.ini, whose section is the window's name and whose keys are a control and its
    // property.
    WriteFile("Language/Test.ini", "[frmAbout]\nfrmAbout.Caption=About it\nbtnOK.Caption=OK\n"
                                   "lbVersion.Caption=Version:\n");
    WriteFile("Config.XML", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>"
                            "<SkinName Value=\"Default\"/><DefaultLanguage Value=\"Test\"/>"
                            "</Config>");
    Make();
    const int pages = Pages();
    // Runs in place of the dialog's own loop, so all checks on the window happen in here while it
    // exists. It returns a value, which rules out the ASSERT macros; that is why a null pointer is
    // handled by hand.
    OnExec = [&](QDialog* dialog) {
        auto* about = dynamic_cast<TfrmAbout*>(dialog);
        EXPECT_NE(about, nullptr);
        if (!about) return int(QDialog::Rejected);
        EXPECT_EQ(about->size(), QSize(348, 201));
        EXPECT_EQ(about->lbVersionValue->text(), QStringLiteral("2.0.0.3"));
        EXPECT_EQ(about->btnOK->text(), QStringLiteral("OK")) << "the language is applied";
        EXPECT_EQ(about->lbVersion->text(), QStringLiteral("Version:"));
        EXPECT_EQ(about->windowTitle(), QStringLiteral("About it"));
        EXPECT_EQ(about->lbLink->text(), QStringLiteral("www.orbivex.example"));
        EXPECT_EQ(about->lbLink->toolTip().toStdString(), Win->Deployment().SiteURL);
        // The window has to be on show for the check after the click to mean anything: a window
        // that was never shown is not visible either.
        about->show();
        EXPECT_LE(about->lbLink->sizeHint().width(), about->lbLink->width()) << "shown whole";
        SaveArtefact(about->grab().toImage(), QStringLiteral("About.png"));
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent() delivers at once, so the window is already closed on the next line. The
        // release alone is enough for the link; no press comes before it.
        QApplication::sendEvent(about->lbLink, &release);
        EXPECT_FALSE(about->isVisible()) << "the link closes the window";
        return about->result();
    };
    Trigger("miAbout");
    // One dialog was run, and the link opened one new page, on Chromium.
    EXPECT_EQ(Shown, 1);
    ASSERT_EQ(Pages(), pages + 1);
    EXPECT_EQ(Active()->KernelType(), ktWebKit);
}

} // namespace
} // namespace ovx
