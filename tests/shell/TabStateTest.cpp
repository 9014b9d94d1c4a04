// What the main window shows about its tabs while the user works: caption and engine button
// after a close, typing into a new tab, Enter with the suggestions open, zoom without a
// document, dropped text, local paths, the settings button without a look file, and the
// maximised state across a restart.
#include "MainWindowFixture.h"
#include "look/LookController.h"
#include "shell/toolbar/PictureButton.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QTabBar>
#include <QTcpServer>
#include <QTimer>

namespace ovx {
namespace {

using test::MainWindowTest;
using test::Pump;
using test::WaitFor;

// Keys as the keyboard sends them to the focused control.
void Type(QWidget* target, const QString& text) {
    for (const QChar c : text) {
        // The key code is 0 and only the text counts. sendEvent delivers at once, so this loop
        // does not wait for timers or page events between two letters.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
}

void PressEnter(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

TEST_F(MainWindowTest, ClosingTheActiveTabShowsTheNextPagesCaptionAndEngine) {
    // The engine stored for the host has to be in place before the first page opens.
    TProfileFile(Dir + "Config.ini").WriteString("URL", Host, "IE");
    Make({Server.Url("/a.html")}); // compatibility page
    // Changed to match the second page, so that the two tabs end up on different engines.
    Ini().WriteString("URL", Host, "Webkit");
    Win->OpenHost(ktWebKit, Server.Url("/b.html"));
    ASSERT_EQ(Tabs(), 2);
    ASSERT_TRUE(WaitFor([&] { return Win->windowTitle() == "Page B"; }));
    ASSERT_TRUE(WaitFor([&] { return Win->ChromeTabs1->CaptionAt(0) == "Page A"; }));
    EXPECT_EQ(Win->btnConvert->NormalName(), "Convert_N");

    // Sends the tab bar's own close signal, as a click on the tab's close button does.
    Win->ChromeTabs1->Bar()->tabCloseRequested(1);
    ASSERT_EQ(Tabs(), 1);
    EXPECT_TRUE(WaitFor([&] { return Win->windowTitle() == "Page A"; }))
        << "caption still " << Win->windowTitle().toStdString();
    EXPECT_EQ(Win->btnConvert->NormalName(), "IE_N");
}

TEST_F(MainWindowTest, TypingRightAfterANewTabIsKept) {
    Make({Server.Url("/a.html")});
    Win->activateWindow();
    Win->ChromeTabs1->OnButtonAddClick();
    QLineEdit* edit = Win->cbURL->lineEdit();
    Type(edit, "127.0");
    // The focus timer fires and the blank page reports its address meanwhile.
    ASSERT_TRUE(WaitFor([&] { return !Win->FocusTimer->isActive(); }, 2000));
    ASSERT_TRUE(WaitFor([&] { return !Active()->isLoading(); }));
    Pump(200);
    Type(edit, ".0.1");
    // What was typed stays; a host the history knows may follow it, selected, as completion.
    EXPECT_EQ(edit->text().left(edit->text().size() - edit->selectedText().size()), "127.0.0.1");

    // After Enter the page's address is shown again.
    Win->cbURL->SetText(Server.Url("/b.html"));
    Win->cbURLEnter();
    EXPECT_TRUE(WaitFor([&] { return Win->cbURL->Text() == Server.Url("/b.html"); }));
}

TEST_F(MainWindowTest, EnterClosesTheSuggestionList) {
    Make({"about:blank"});
    Win->activateWindow();
    const std::string a = Server.Url("/a.html");
    Win->cbURL->RememberTyped(a);
    Win->cbURL->RememberTyped(Server.Url("/b.html"));
    Win->cbURL->SetText("");
    Win->cbURL->setFocus();
    QAbstractItemView* list = Win->cbURL->SuggestionList();
    Type(Win->cbURL->lineEdit(), "a.htm");
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); })) << "suggestions open while typing";

    // The keyboard talks to the open list; Enter opens what the box holds.
    Win->cbURL->lineEdit()->setText(QString::fromStdString(a));
    PressEnter(list);
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(WaitFor([&] { return ActiveShows(a); }));
    EXPECT_FALSE(list->isVisible());
}

TEST_F(MainWindowTest, ZoomOnACompatibilityPageWithoutDocumentDoesNothing) {
    QTcpServer silent; // accepts and never answers: the page never gets a document
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    Make({"http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/slow.html"});
    ASSERT_EQ(Active()->KernelType(), ktIE);
    // The connection shows that the load is under way, so the page is really waiting for its
    // document.
    ASSERT_TRUE(WaitFor([&] { return silent.hasPendingConnections(); }));
    Win->ChooseZoom(3);
    EXPECT_EQ(Active()->sZoom(), "100%");
    // The button keeps three blanks in front of the value.
    EXPECT_EQ(Win->btnZoom->text(), "   100%");

    Win->MyBrowser1->Load(Server.Url("/a.html"));
    ASSERT_TRUE(WaitFor([&] { return Active()->IEBrowser()->HasDocument(); }));
    // The same choice now gives 150%, so it was the missing document that stopped the first one.
    Win->ChooseZoom(3);
    EXPECT_EQ(Active()->sZoom(), "150%");
}

TEST_F(MainWindowTest, DroppedTextOpensAsDropped) {
    Make({"about:blank"});
    std::vector<std::string> opened;
    // The window's own handler is kept and called from the new one, so the page still gets its tab
    // while the address is noted.
    auto shellAdd = Win->MyBrowser1->OnPageAdd;
    Win->MyBrowser1->OnPageAdd = [&](int id, bool last, const std::string& url) {
        opened.push_back(url);
        shellAdd(id, last, url);
    };
    const std::string text = " " + Host + "/b.html";
    QMimeData data;
    data.setText(QString::fromStdString(text));
    Win->OpenDropped(&data);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], text) << "the blank in front is part of the dropped text";
}

TEST_F(MainWindowTest, TypedLocalFileOpensAndLeavesNoHostInTheEngineMemory) {
    WriteFile("local.html", "<html><head><title>Local</title></head><body>L</body></html>");
    Make({"about:blank"});
    Enter(Dir + "local.html");
    EXPECT_TRUE(WaitFor([&] { return Win->ChromeTabs1->CaptionAt(0) == "Local"; }));
    EXPECT_TRUE(ActiveShows("file://" + Dir + "local.html"));
    EXPECT_FALSE(Ini().ValueExists("URL", "")) << "no key for an address without a host";
}

TEST_F(MainWindowTest, SettingsButtonWithoutLookFileSaysWhy) {
    QFile::remove(QString::fromStdString(Dir + "Config.XML")); // nothing to copy
    Make({"about:blank"});
    ASSERT_FALSE(Win->CreatedCompletely());
    QString shown;
    QTimer poll;
    // The click below does not return while the message box is open, so the timer has to be
    // running first. It fires inside the box's own event loop, reads the text and closes the box.
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    poll.start(50);
    Win->btnSetting->click();
    EXPECT_EQ(shown.toStdString(), std::string(kAdminSaveMessage));
}

TEST_F(MainWindowTest, ClosedMaximisedStartsMaximised) {
    Make({"about:blank"});
    Win->showMaximized();
    ASSERT_TRUE(WaitFor([&] { return Win->isMaximized(); }));
    EXPECT_TRUE(Win->close());
    // Both windows share Dir, so the second can pick up what the first one saved on closing.
    Win.reset();
    Make({"about:blank"});
    EXPECT_TRUE(WaitFor([&] { return Win->isMaximized(); }));
}

} // namespace
} // namespace ovx
