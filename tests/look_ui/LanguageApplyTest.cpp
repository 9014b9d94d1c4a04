/*
 * Checks that a language file's texts reach the widgets of a window, matched by object name, and
 * that its messages reach the shared message list. The tests write a small file under Language/ in
 * a temporary folder, or use the sample program's files, then call ApplyLanguage and read the
 * widgets back. The window's object name chooses the section, and each key joins a control's
 * object name with a property such as Caption or Hint. The last test reaches the same result
 * through a posted window message, which needs the event loop to run. The message list and the
 * application font are shared by the whole process, so a test that depends on them sets them
 * itself.
 */
#include "look/ui/LanguageApply.h"
#include "LookUiSupport.h"
#include "look/LookMenus.h"
#include "look/MessageList.h"
#include "look/ui/BmpPanel.h"
#include "look/ui/LabeledEdit.h"
#include "look/ui/LanguageFollower.h"
#include "look/ui/PngButton.h"
#include "look/ui/WindowMessage.h"
#include <QApplication>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fstream>

namespace ovx {
namespace {

// The object name is what ties a widget to its keys in the language file. The parent owns the
// widget, so callers do not delete it.
template <typename T> T* Named(QWidget* parent, const char* name) {
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A window with one control of each kind that takes its text in a different way: text, title, tab
// label, attached label or caption. The pointers belong to the window's widget tree and are valid
// as long as this object lives.
struct TLoginLike {
    QWidget window;
    QLabel* lbID;
    TLabeledEdit* edtName;
    QCheckBox* cbRemember;
    QPushButton* btnLogin;
    TBmpPanel* pnlBack;
    TPngButton* sb1;
    QToolButton* tbHelp;
    QRadioButton* rbA;
    QGroupBox* gbBox;
    QTabWidget* tabs;
    QWidget* tsFirst;
    QMenu* miFile;
    QAction* miOpen;

    explicit TLoginLike(const char* name) {
        window.setObjectName(QString::fromLatin1(name));
        // The design texts set here are what must remain when no translation is found.
        window.setWindowTitle("design");
        lbID = Named<QLabel>(&window, "lbID");
        lbID->setText("ID");
        edtName = Named<TLabeledEdit>(&window, "edtName");
        cbRemember = Named<QCheckBox>(&window, "cbRemember");
        btnLogin = Named<QPushButton>(&window, "btnLogin");
        btnLogin->setText("Login");
        pnlBack = Named<TBmpPanel>(&window, "pnlBack");
        sb1 = Named<TPngButton>(pnlBack, "sb1"); // nested controls are visited too
        tbHelp = Named<QToolButton>(&window, "tbHelp");
        rbA = Named<QRadioButton>(&window, "rbA");
        gbBox = Named<QGroupBox>(&window, "gbBox");
        tabs = Named<QTabWidget>(&window, "tabs");
        // Made without a parent because addTab hands the page to the tab widget, which then owns
        // it.
        tsFirst = new QWidget;
        tsFirst->setObjectName("tsFirst");
        tabs->addTab(tsFirst, "first");
        miFile = Named<QMenu>(&window, "miFile");
        miOpen = miFile->addAction("Open");
        // An action is no widget, so it is named by hand instead of through Named.
        miOpen->setObjectName("miOpen");
    }
};

// The text begins with a UTF-8 byte order mark directly before [Font]. A reader that took the mark
// as part of the line would miss that section, and the font checks below would fail.
const char* kLanguage = "\xEF\xBB\xBF[Font]\nName=Noto Sans\n"
                        "[frmLogin]\nfrmLogin.Caption=登录\nlbID.Caption=Vorix号：\n"
                        "edtName.EditLabel.Caption=名字\ncbRemember.Caption=记住\n"
                        "btnLogin.Caption=登录\nbtnLogin.Hint=点此登录\npnlBack.Caption=背景\n"
                        "pnlBack.Hint=面板\nsb1.Hint=清空用户信息\nsb1.Caption=清空\n"
                        "tbHelp.Caption=帮助\ntbHelp.Hint=帮助提示\nrbA.Caption=甲\n"
                        "gbBox.Caption=组\ntsFirst.Caption=第一页\nmiFile.Caption=文件\n"
                        "miOpen.Caption=打开\n"
                        "[Messages]\nsLoginCaption=登录Vorix\n";

TEST(LanguageApply, SetsTextsOfNamedControlsByKind) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Language"));
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before ApplyLanguage reads it.
    std::ofstream(dir.filePath("Language/中文.ini").toStdString()) << kLanguage;

    // A numbered copy reads the section of the first window.
    TLoginLike login("frmLogin_2");
    // The program folder is passed with its trailing slash, as the Language folder is found below
    // it.
    ApplyLanguage(&login.window, dir.path().toStdString() + "/", "中文");
    EXPECT_EQ(login.window.windowTitle(), "登录");
    EXPECT_EQ(login.window.font().families().value(0), "Noto Sans");
    EXPECT_EQ(login.lbID->text(), "Vorix号：");
    // The label is checked apart from the window because the family has to arrive at child
    // controls too.
    EXPECT_EQ(login.lbID->font().families().value(0), "Noto Sans");
    // The caption of this control sits in its attached label, hence the longer key
    // edtName.EditLabel.Caption.
    EXPECT_EQ(login.edtName->EditLabel()->text(), "名字");
    EXPECT_EQ(login.cbRemember->text(), "记住");
    EXPECT_EQ(login.btnLogin->text(), "登录");
    EXPECT_EQ(login.btnLogin->toolTip(), "点此登录");
    EXPECT_EQ(login.pnlBack->Caption(), "背景");
    EXPECT_EQ(login.pnlBack->toolTip(), "面板");
    EXPECT_EQ(login.sb1->toolTip(), "清空用户信息");
    EXPECT_EQ(login.sb1->text(), "清空");
    EXPECT_EQ(login.tbHelp->text(), "帮助");
    EXPECT_EQ(login.tbHelp->toolTip(), "帮助提示");
    EXPECT_EQ(login.rbA->text(), "甲");
    EXPECT_EQ(login.gbBox->title(), "组");
    // The key names the page, tsFirst, but the text belongs to the tab widget, so the page's index
    // has to be found to set it.
    EXPECT_EQ(login.tabs->tabText(0), "第一页");
    EXPECT_EQ(login.miFile->title(), "文件");
    EXPECT_EQ(login.miOpen->text(), "打开");
    // Message texts are not tied to a window: they come from [Messages] and are read through the
    // global Msg.
    EXPECT_EQ(Msg("sLoginCaption"), "登录Vorix");
}

// The language chooses the font's family only: its size is the desktop's, also when the
// desktop's size changes while the window is open.
TEST(LanguageApply, TheDesktopFontSizeStays) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Language"));
    std::ofstream(dir.filePath("Language/中文.ini").toStdString()) << kLanguage;
    // The application font outlives this test, so it is kept here and put back at the end. The
    // checks in between are EXPECTs, which do not leave the test early, so the last line is
    // reached.
    const QFont before = QApplication::font();
    QFont desktop = before;
    desktop.setPointSize(15);
    QApplication::setFont(desktop);
    TLoginLike login("frmLogin");
    ApplyLanguage(&login.window, dir.path().toStdString() + "/", "中文");
    EXPECT_EQ(login.lbID->font().families().value(0), "Noto Sans");
    // 15 can only come from the desktop font set above, as the language file gives a family and no
    // size.
    EXPECT_EQ(login.lbID->font().pointSize(), 15);
    EXPECT_EQ(login.btnLogin->font().pointSize(), 15);
    desktop.setPointSize(19);
    QApplication::setFont(desktop);
    // Lets pending font change events reach the widgets before they are checked.
    QApplication::processEvents();
    // The size follows from 15 to 19 while the family stays. A font with its size fixed when the
    // language was applied would still show 15 here.
    EXPECT_EQ(login.lbID->font().pointSize(), 19);
    EXPECT_EQ(login.lbID->font().families().value(0), "Noto Sans");
    QApplication::setFont(before);
}

// ".Name" and ".Description" name a control for screen readers; an editable box's field
// takes the box's name.
TEST(LanguageApply, NamesControlsForScreenReaders) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Language"));
    std::ofstream(dir.filePath("Language/English.ini").toStdString())
        << "[frmFind]\nedWhat.Name=Text to find\nedWhat.Description=Words on the page\n"
           "cbWhere.Name=Where to look\n";
    QWidget window;
    window.setObjectName("frmFind");
    auto* what = Named<QLineEdit>(&window, "edWhat");
    auto* where = Named<QComboBox>(&window, "cbWhere");
    where->setEditable(true);
    auto* other = Named<QLineEdit>(&window, "edOther");
    ApplyLanguage(&window, dir.path().toStdString() + "/", "English");
    EXPECT_EQ(what->accessibleName(), "Text to find");
    EXPECT_EQ(what->accessibleDescription(), "Words on the page");
    EXPECT_EQ(where->accessibleName(), "Where to look");
    // Keyboard focus in an editable box is on its inner line edit, so a screen reader would meet a
    // nameless field if only the box had the name.
    EXPECT_EQ(where->lineEdit()->accessibleName(), "Where to look");
    EXPECT_EQ(other->accessibleName(), "") << "no key, no name";
}

TEST(LanguageApply, MissingKeysAndFilesKeepDesignTexts) {
    QTemporaryDir dir;
    TLoginLike other("frmOther");
    // An old entry is put in first, so that the count of 0 at the end proves the list was emptied
    // and not merely unused.
    Messages().Assign({{"sHint", "old"}});
    ApplyLanguage(&other.window, dir.path().toStdString() + "/", "Nowhere");
    EXPECT_EQ(other.window.windowTitle(), "design");
    EXPECT_EQ(other.lbID->text(), "ID");
    EXPECT_EQ(other.btnLogin->text(), "Login");
    EXPECT_EQ(other.miOpen->text(), "Open");
    // Without a language file the family is still set, to this default, although the texts are
    // left alone.
    EXPECT_EQ(other.window.font().families().value(0), "宋体");
    EXPECT_EQ(Messages().Count(), 0u);
}

TEST(LanguageApply, ShippedEnglishFileTranslatesMainWindowTexts) {
    QWidget window;
    window.setObjectName("frmMain");
    auto* btnBack = Named<TPngButton>(&window, "btnBack");
    auto* miColor = Named<QMenu>(&window, "miColor");
    ApplyLanguage(&window, test::SampleProgramDir().toStdString(), "English");
    EXPECT_EQ(btnBack->toolTip(), "Back");
    EXPECT_EQ(miColor->title(), "Interface colour");
    EXPECT_EQ(Msg("sCancel"), "Cancel");
    // A second language is applied over the first on the same window. It works because controls
    // are found by object name and not by the text they show.
    ApplyLanguage(&window, test::SampleProgramDir().toStdString(), "中文");
    EXPECT_EQ(btnBack->toolTip(), "后退");
    EXPECT_EQ(Msg("sCancel"), "取消");
}

// The follower asks for the language through the callback each time it applies, so changing the
// variable and posting the message is enough; no new follower is needed.
TEST(LanguageApply, WindowFollowsTheLanguageMessage) {
    QWidget window;
    window.setObjectName("frmAbout");
    auto* btnOK = Named<QPushButton>(&window, "btnOK");
    std::string current = "English";
    auto* follower = new TLanguageFollower(&window, test::SampleProgramDir().toStdString(),
                                           [&] { return current; });
    // The first apply is direct and takes effect at once, unlike the posted one below.
    follower->Apply();
    EXPECT_EQ(btnOK->text(), "OK");
    current = "中文";
    PostWindowMessageToAll(WM_LOOK_APPLY_LANGUAGE); // hidden windows are top-level windows too
    EXPECT_EQ(btnOK->text(), "OK");                 // posted: nothing happens before the loop runs
    QApplication::processEvents();
    EXPECT_EQ(btnOK->text(), "确定");
    EXPECT_EQ(window.windowTitle(), "关于");
}

} // namespace
} // namespace ovx
