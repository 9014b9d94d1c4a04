/*
 * Builds the browser's main window, shows it with its first pages and takes it through closing.
 * The constructor loads the configuration, makes the controls and runs FormCreate; FormShow comes
 * afterwards, applies language, skin and pictures, opens the first pages and leaves slower work to
 * a timer. LoadConfig fills FConfig and FLook, which the later steps read. Other parts of the
 * program join in through FContext.Hooks, and since a hook may be empty, each is tested before it
 * is called here. FClosing marks that the end has been decided, after which closeEvent asks
 * nothing more.
 */
#include "shell/windows/frmMain.h"

#include "config/ConfigXml.h"
#include "look/LookController.h"
#include "look/ui/LanguageFollower.h"
#include "look/ui/LookApply.h"
#include "pageengine/pages/DcefBrowser.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/System.h"
#include "platform/Trace.h"
#include "shell/core/ShellTexts.h"
#include "shell/menus/Shortcuts.h"
#include "shell/toolbar/AddressBar.h"
#include "shell/toolbar/ChromeTabs.h"
#include "shell/toolbar/PictureButton.h"
#include "shell/toolbar/ToolbarPictures.h"
#include "shell/windows/EdgeSizer.h"
#include "shell/windows/FileDialogLook.h"
#include "shell/windows/WholeTitles.h"
#include "shell/windows/frmCloseConfirm.h"
#include "shell/wiring/AddressSuggestionWiring.h"
#include "shell/wiring/DownloadWiring.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ovx {

TfrmMain::TfrmMain(TShellContext context, QWidget* parent)
    : TBaseForm(parent), FContext(std::move(context)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("岚溪科学浏览器"));
    // The next three steps build on each other: the deployment goes into the configuration, and
    // the configuration's ini object goes into the engine memory.
    FDeployment = TDeployment::Load(TProfileFile(FContext.Folders.ConfigIni()));
    FConfigIni = std::make_unique<TConfigIni>(FContext.Folders.ConfigIni(), FDeployment);
    // Declared after FConfigIni in the class, so it is destroyed first, while the ini object it
    // was given still exists.
    FEngineMemory = std::make_unique<TEngineMemory>(FConfigIni->Ini());
    KeepDialogTitlesWhole();
    FollowFileDialogs();
    // Has to come before FormCreate, which uses MyBrowser1 and pop_MainMenu.
    BuildWidgets();
    FollowLanguage(this, [this](bool changed) { LanguageApplied(changed); });
    try {
        FormCreate();
        // Reached only when FormCreate threw nothing. After an exception, whatever it had already
        // set up stays in place.
        FCreatedCompletely = true;
    } catch (const std::exception& e) {
        // A bad configuration ends window creation here; the window still opens.
        WriteLog("系统异常：", e.what());
    }
}

TfrmMain::~TfrmMain() {
    // Pages go before the profiles they live in.
    delete MyBrowser1;
    // The other child widgets live on until the base class destructor, so the public pointer must
    // not be left dangling.
    MyBrowser1 = nullptr;
}

void TfrmMain::BuildWidgets() {
    SetFormMinSize(800, 640);
    // The size used when LoadConfig fails before it applies the stored one.
    resize(1024, 700);
    setAcceptDrops(true);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 0, 2, 2);
    root->setSpacing(0);

    auto* top = new QHBoxLayout;
    ChromeTabs1 = new TChromeTabs(this);
    ChromeTabs1->setObjectName(QStringLiteral("ChromeTabs1"));
    top->addWidget(ChromeTabs1, 1);
    FCaptionButtons = new QWidget(this);
    auto* caption = new QHBoxLayout(FCaptionButtons);
    caption->setContentsMargins(0, 0, 0, 0);
    // An entry with a slot is connected directly. The two with nullptr are told apart by their
    // text below, so changing the "□" only here would turn that button into a second close button.
    for (auto [text, slot] : std::initializer_list<std::pair<const char*, void (QWidget::*)()>>{
             {"—", &QWidget::showMinimized}, {"□", nullptr}, {"✕", nullptr}}) {
        auto* b = new QToolButton(FCaptionButtons);
        b->setText(QString::fromUtf8(text));
        b->setAutoRaise(true);
        caption->addWidget(b);
        if (slot)
            connect(b, &QToolButton::clicked, this, slot);
        else if (QString::fromUtf8(text) == QStringLiteral("□"))
            connect(b, &QToolButton::clicked, this,
                    [this] { isMaximized() ? showNormal() : showMaximized(); });
        else
            connect(b, &QToolButton::clicked, this, &QWidget::close);
    }
    top->addWidget(FCaptionButtons, 0, Qt::AlignTop);
    root->addLayout(top);

    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(0, 0, 0, 0);
    auto* logo = new QLabel(this);
    logo->setFixedWidth(73);
    logo->setText(QStringLiteral("Orbivex"));
    logo->setAlignment(Qt::AlignCenter);
    barRow->addWidget(logo);
    pnl_Bar = new QWidget(this);
    pnl_Bar->setObjectName(QStringLiteral("pnl_Bar"));
    auto* bar = new QHBoxLayout(pnl_Bar);
    bar->setContentsMargins(0, 2, 0, 2);
    bar->setSpacing(2);
    // Every control carries its name: the language files find their texts by it.
    auto button = [this](QWidget* parent, QLayout* layout, const char* name, const char* hint) {
        auto* b = new TPictureButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromUtf8(hint));
        layout->addWidget(b);
        return b;
    };
    // The order of creation is the order on the bar from left to right, which is why cbURL is made
    // between btnForward and btnDown.
    btnBack = button(pnl_Bar, bar, "btnBack", "后退");
    btnForward = button(pnl_Bar, bar, "btnForward", "前进");
    cbURL = new TAddressBar(FContext.UserRegistry, pnl_Bar);
    cbURL->setObjectName(QStringLiteral("cbURL"));
    // The stretch factor gives the address bar all the width the buttons leave over.
    bar->addWidget(cbURL, 1);
    btnDown = button(pnl_Bar, bar, "btnDown", "停止");
    btnCancel = button(pnl_Bar, bar, "btnCancel", "停止");
    btnConvert = button(pnl_Bar, bar, "btnConvert", "极速模式");
    btnRefresh = button(pnl_Bar, bar, "btnRefresh", "刷新");
    btnHome = button(pnl_Bar, bar, "btnHome", "主页");
    btnFavorites = button(pnl_Bar, bar, "btnFavorites", "收藏夹");
    btnSetting = button(pnl_Bar, bar, "btnSetting", "设置");
    barRow->addWidget(pnl_Bar, 1);
    root->addLayout(barRow);

    pnl_Far = new QWidget(this);
    pnl_Far->setObjectName(QStringLiteral("pnl_Far"));
    pnl_Far->setFixedHeight(24);
    // Starts empty. RunAfterFirstPage lets a hook fill the panel and shows it only if this layout
    // then holds something.
    new QHBoxLayout(pnl_Far);
    pnl_Far->layout()->setContentsMargins(0, 0, 0, 0);
    root->addWidget(pnl_Far);
    pnl_Far->hide();

    // Dereferences Profiles, so the context must supply it although its default is null;
    // UserRegistry, in contrast, may be null.
    MyBrowser1 = new TDcefBrowser(*FContext.Profiles, FContext.Folders.ProgramDir, this);
    MyBrowser1->setObjectName(QStringLiteral("MyBrowser1"));
    root->addWidget(MyBrowser1, 1);

    auto* status = new QHBoxLayout;
    status->setContentsMargins(2, 0, 2, 0);
    img_Status = new QLabel(this);
    img_Status->setObjectName(QStringLiteral("img_Status"));
    status->addWidget(img_Status);
    StatusPanel = new QLabel(QStringLiteral("Ready"), this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    status->addWidget(StatusPanel, 1);
    btnDownload = button(this, status, "btnDownload", "查看下载");
    btnAd = button(this, status, "btnAd", "屏蔽网页广告");
    btnPopStyle = button(this, status, "btnPopStyle", "切换新标签焦点模式");
    btnSound = button(this, status, "btnSound", "屏蔽背景声音");
    btnZoom = button(this, status, "btnZoom", "缩放页面");
    root->addLayout(status);

    pop_MainMenu = new QMenu(this);
    pop_MainMenu->setObjectName(QStringLiteral("pop_MainMenu"));
    BuildZoomMenu();
    FocusTimer = new QTimer(this);
    FocusTimer->setObjectName(QStringLiteral("FocusTimer"));
    FocusTimer->setInterval(500);
    // Stops itself on the first tick, so one start of the timer gives one move of the focus, half
    // a second later.
    connect(FocusTimer, &QTimer::timeout, this, [this] {
        FocusTimer->stop();
        // The page may have taken the focus meanwhile; what the user has begun to type stays
        // as typed (selecting it would let the next key replace it).
        cbURL->setFocus();
        if (!cbURL->UserEdited()) cbURL->SelectAll();
    });

    // With MyBrowser1 as the receiver, the connection ends when the destructor deletes the
    // browser, before the button itself goes.
    connect(btnBack, &QAbstractButton::clicked, MyBrowser1, [this] { MyBrowser1->GoBack(); });
    connect(btnForward, &QAbstractButton::clicked, MyBrowser1, [this] { MyBrowser1->GoForward(); });
    // Shares its handler with the Enter key of the address bar, set as OnEnter below.
    connect(btnRefresh, &QAbstractButton::clicked, this, [this] { cbURLEnter(); });
    connect(btnCancel, &QAbstractButton::clicked, MyBrowser1, [this] { MyBrowser1->StopLoad(); });
    connect(btnDown, &QAbstractButton::clicked, cbURL, [this] { cbURL->showPopup(); });
    connect(btnConvert, &QAbstractButton::clicked, this, [this] { btnConvertClick(); });
    connect(btnHome, &QAbstractButton::clicked, this, [this] { btnHomeClick(); });
    connect(btnFavorites, &QAbstractButton::clicked, this, [this] {
        if (FContext.Hooks.ShowFavoritesMenu) FContext.Hooks.ShowFavoritesMenu(*this, btnFavorites);
    });
    connect(btnSetting, &QAbstractButton::clicked, this, [this] {
        if (pop_MainMenu->isEmpty()) {
            // Window creation stopped before the menu was built (the look file could not be
            // made): say why instead of offering an empty menu.
            QMessageBox::information(
                this, QStringLiteral("提示"),
                QString::fromUtf8(kAdminSaveMessage.data(), qsizetype(kAdminSaveMessage.size())));
            return;
        }
        pop_MainMenu->popup(
            btnSetting->mapToGlobal(QPoint(btnSetting->width() / 2, btnSetting->height())));
    });
    connect(btnZoom, &QAbstractButton::clicked, this, [this] {
        // The menu's corner goes 30 pixels left of the button's middle and 22 above its lower
        // edge: on a button 60 wide and 24 high that is the point (0, 2). Qt moves the menu if it
        // would leave the screen.
        Pop_ZoomMenu->popup(
            btnZoom->mapToGlobal(QPoint(btnZoom->width() / 2 - 30, btnZoom->height() - 22)));
    });
    connect(btnAd, &QAbstractButton::clicked, this, [this] { btnAdClick(); });
    connect(btnSound, &QAbstractButton::clicked, this, [this] { btnSoundClick(); });
    connect(btnPopStyle, &QAbstractButton::clicked, this, [this] { btnPopStyleClick(); });
    cbURL->OnEnter = [this] { cbURLEnter(); };
    // The wiring from here on receives the whole window, so it comes after all the controls have
    // been made.
    WireAddressSuggestions(*this);
    WirePageEvents();
    WireTabEvents();
    new TShortcutDispatcher(*this);
    Downloads = new TDownloadWiring(*this);
    new TEdgeSizer(*this);
}

// Runs once, from the constructor. The main menu is built last, so an exception in an earlier step
// leaves pop_MainMenu empty, which is what the btnSetting handler tests for.
void TfrmMain::FormCreate() {
    FMachineId = MachineIdentifier();
    FContext.Folders.CreateWorkFolders();
    if (FContext.Hooks.WriteIEFeatureSettings) FContext.Hooks.WriteIEFeatureSettings(*this);
    LoadConfig();
    // Scripts may not open windows (set on the Chromium profile); the control learns where
    // the program lives.
    MyBrowser1->SetAppPath(FContext.Folders.ProgramDir);
    MyBrowser1->PageScriptPreamble = PageScriptPreamble;
    if (FContext.Hooks.BuildLanguageAndSkinMenus) FContext.Hooks.BuildLanguageAndSkinMenus(*this);
    if (FContext.Hooks.BuildMainMenu) FContext.Hooks.BuildMainMenu(*this, pop_MainMenu);
}

void TfrmMain::LoadConfig() {
    TConfigXml xml(FContext.Folders.ProgramDir, FContext.Folders.UserConfigDir);
    FLook = xml.Load(); // a broken file stops window creation here
    // Read after the look file, so when that file is broken FConfig keeps its default values and
    // the stored geometry is not applied.
    FConfig = FConfigIni->Load();
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 1024);
    // Both sides must reach the work area. With a work area of 1920 by 1040, a stored 1920 by 1040
    // starts maximised, while 1920 by 1000 is placed as a normal window.
    FStartMaximised = FConfig.FormHeight >= work.height() && FConfig.FormWidth >= work.width();
    if (FStartMaximised) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        move(FConfig.FormLeft, FConfig.FormTop);
        // Width and height are raised to the minimum separately, so one stored value that is too
        // small does not affect the other.
        resize(std::max(FConfig.FormWidth, minimumWidth()),
               std::max(FConfig.FormHeight, minimumHeight()));
    }
    // A reference to the browser's own filters: with a copy, the settings below would never reach
    // the pages.
    TContentFilters& f = MyBrowser1->ContentFilters;
    f.NoImage = FConfig.NoImage;
    f.NoActivex = FConfig.NoActivex;
    f.NoVideo = FConfig.NoVideo;
    f.NoBgsound = FConfig.NoBgsound;
    f.NoJava = FConfig.NoJava;
    f.NoScript = FConfig.NoScript;
}

// ReloadButtonPictures runs this again later, so it must stay repeatable; it reads the flags from
// FConfig each time.
void TfrmMain::LoadButtonPictures() {
    btnBack->SetPictures("Back_N", "Back_H", "Back_D");
    btnForward->SetPictures("Next_N", "Next_H", "Next_D");
    btnHome->SetPictures("Home_D", "Home_H", "Home_N");
    btnFavorites->SetPictures("Favorites_D", "Favorites_H", "Favorites_N");
    btnSetting->SetPictures("Setting_D", "Setting_H", "Setting_N");
    btnCancel->SetPictures("Cancel_N", "Cancel_H", "Cancel_D");
    btnRefresh->SetPictures("Refresh_N", "Refresh_H", "Refresh_D");
    btnDown->SetPictures("Down_N", "Down_H", "Down_D");
    btnZoom->SetPictures("btnZoom_N", "btnZoom_H", "btnZoom_D");
    btnDownload->SetPictures("DownLoad_N", "DownLoad_H", "DownLoad_D");
    // For sound and ad, a set flag gives the "_D" picture in all three places. GoToNewPage works
    // the other way round: the button shows "NewTab_D" throughout while the flag is off.
    const bool sound = FConfig.NoBgsound, pop = FConfig.GoToNewPage, ad = FConfig.KillPopupAD;
    btnSound->SetPictures(sound ? "Sound_D" : "Sound_N", sound ? "Sound_D" : "Sound_H", "Sound_D");
    btnPopStyle->SetPictures(pop ? "NewTab_N" : "NewTab_D", pop ? "NewTab_H" : "NewTab_D",
                             "NewTab_D");
    btnAd->SetPictures(ad ? "KillAd_D" : "KillAd_N", ad ? "KillAd_D" : "KillAd_H", "KillAd_D");
    // Comes from the "Default" skin whatever skin is chosen. If the file cannot be loaded, the
    // toolbar's refresh picture takes its place.
    QPixmap ok(QString::fromStdString(FContext.Folders.SkinDir("Default") + "Status_OK.png"));
    FStatusOk = ok.isNull() ? ToolbarPicture("Refresh_N", 16) : ok;
    ShowStatusPicture();
}

// Expects a constructed window, even one whose creation stopped early. An exception in any step is
// logged and the steps after it are skipped.
void TfrmMain::FormShow(const std::vector<std::string>& commandLine) {
    try {
        if (FContext.Hooks.ApplyLanguage) FContext.Hooks.ApplyLanguage(*this);
        ApplySkin();
        if (FContext.Hooks.ApplyInterfaceColour) FContext.Hooks.ApplyInterfaceColour(*this);
        LoadButtonPictures();
        // Starting values for the engine and zoom buttons, set before any page has been opened.
        SetEngineButton(ktIE);
        ShowZoomCaption("100%");
        CheckZoomCode(0);
        if (FContext.Hooks.FindFavoritesFolder) FContext.Hooks.FindFavoritesFolder(*this);
        // Asked for again when showing: a window manager may drop a state set before the
        // window had its final flags.
        show();
        // Asked for again once the window is on screen: a window manager may map a frameless
        // window as a normal one and drop the state it was created with.
        if (FStartMaximised)
            QTimer::singleShot(0, this, [this] {
                // Cleared first so that showMaximized is a real change: Qt ignores a request for
                // the state it believes the window already has.
                setWindowState(windowState() & ~Qt::WindowMaximized);
                showMaximized();
            });
        OpenFirstPages(commandLine);
    } catch (const std::exception& e) {
        WriteLog("系统异常：", e.what());
    }
}

void TfrmMain::ApplySkin() {
    // The window's own sizing border is covered by its controls; the edge sizer watches them
    // instead. It is moved through the tab strip.
    SetCanSetSize(false);
    const QString folder = QString::fromStdString(FContext.Folders.SkinDir(FLook.SkinName));
    const TSkinLoad result = ReloadWindowSkin(this, folder, FLook.UIMainColor);
    // The hook is not called when the skin itself failed, because the first condition already
    // decides; either failure leads to the same message.
    if (result == TSkinLoad::Failed ||
        (FContext.Hooks.LoadWindowSkin && !FContext.Hooks.LoadWindowSkin(*this)))
        QMessageBox::information(this, QStringLiteral("提示"),
                                 QStringLiteral("请以系统管理员权限运行此程序！"));
    // Only an applied skin takes over the caption. In the other cases the window keeps its own
    // buttons, so it can still be moved to the taskbar, enlarged or closed.
    if (result == TSkinLoad::Applied && Skin()) {
        // The skin draws the frame and the caption buttons; keep their place free.
        const TSkinDescription& skin = *Skin();
        layout()->setContentsMargins(skin.LayoutLeft, 0, skin.LayoutRight, skin.LayoutBottom);
        // Hides the buttons but not their container, because a hidden container would give up its
        // place in the layout.
        for (QWidget* b : FCaptionButtons->findChildren<QWidget*>())
            b->hide();
        // Reserves the skin's RightMin plus 4 pixels: a RightMin of 110 keeps 114 free.
        FCaptionButtons->setFixedWidth(skin.RightMin + 4);
    }
    // Only the low byte of the value counts, scaled to 0 through 1: 204 gives an opacity of 0.8.
    if (FLook.AlphaBend) setWindowOpacity((FLook.AlphaBendValue & 0xFF) / 255.0);
}

// Tries the arguments in order and falls back to the start page when none of them opened. An error
// ends the loop but keeps the pages opened so far, so the start page appears only if the error
// came before the first success.
void TfrmMain::OpenFirstPages(const std::vector<std::string>& commandLine) {
    bool opened = false;
    try {
        for (const std::string& arg : commandLine) {
            // Paper files first: "./exam.sep" is a file, not one of the arguments to skip.
            if (OpenPaperFile(arg)) {
                opened = true;
                continue;
            }
            // The test for an empty argument has to stand first, since front() on an empty string
            // is undefined.
            if (arg.empty() || arg.front() == '.') continue;
            cbURL->SetText(arg);
            OpenHost(FEngineMemory->EngineChoice(arg), arg);
            // Set after OpenHost has returned, so an argument that throws does not count as
            // opened.
            opened = true;
        }
    } catch (const std::exception&) {
        // An error while opening stops the loop silently.
    }
    if (!opened) {
        // Without a registry the start address is empty, which leads to a blank page on ktIE.
        const std::string start =
            FContext.UserRegistry ? GetDefaultURL(*FContext.UserRegistry) : std::string();
        if (start.empty())
            OpenHost(ktIE, "about:blank");
        else
            OpenHost(FEngineMemory->EngineChoice(start), start);
    }
    // Work that can wait runs after the first page has shown.
    QTimer::singleShot(3000, this, [this] { RunAfterFirstPage(); });
}

void TfrmMain::RunAfterFirstPage() {
    if (FAfterFirstPageDone) return;
    // Set before the work starts, so a second call does nothing, even while a hook is still
    // running or after one has thrown.
    FAfterFirstPageDone = true;
    try {
        if (FContext.Hooks.StartFileTransferService) FContext.Hooks.StartFileTransferService(*this);
        if (InternetConnected() && FContext.Hooks.StartUpdateServerLookup)
            FContext.Hooks.StartUpdateServerLookup(*this);
        if (FContext.Hooks.LoadHostScriptEngine) FContext.Hooks.LoadHostScriptEngine(*this);
        if (FContext.Hooks.BuildFavoritesBar) FContext.Hooks.BuildFavoritesBar(*this, pnl_Far);
        ChromeTabs1->SetShowFavChecked(FConfig.ShowFav);
        // Checked after the BuildFavoritesBar hook has had its turn: an empty bar stays hidden
        // even when ShowFav is on.
        pnl_Far->setVisible(FConfig.ShowFav && pnl_Far->layout()->count() > 0);
        FConfigIni->WriteFlag("ShowFav", FConfig.ShowFav);
        if (FContext.Hooks.AfterFirstPage) FContext.Hooks.AfterFirstPage(*this);
    } catch (const std::exception& e) {
        // One hook that throws also keeps those after it from running; the guard above means they
        // are not tried again.
        WriteLog("系统异常：", e.what());
    }
}

void TfrmMain::closeEvent(QCloseEvent* e) {
    // Once closing has been decided here or by EndProcessNow, a further close event passes without
    // questions and without storing the geometry again.
    if (FClosing) {
        e->accept();
        return;
    }
    const int tabs = ChromeTabs1->Count();
    // With DirCloseForm on, the question is asked, but only for two or more tabs; a single tab
    // closes straight away.
    if (tabs > 1 && FConfig.DirCloseForm && !FNoCloseQuestions) {
        // A ticked box is stored as DirCloseForm off, hence the negation.
        TfrmCloseConfirm confirm(
            tabs, [this](bool checked) { FConfigIni->WriteFlag("DirCloseForm", !checked); }, this);
        confirm.exec();
        // RealClose alone decides, so leaving the dialog in any way that does not set it keeps the
        // window open.
        if (!confirm.RealClose) {
            e->ignore();
            return;
        }
    }
    // With questions switched off DecideClose is not called at all, and running downloads do not
    // hold up the close.
    const auto downloads =
        FNoCloseQuestions ? TDownloadWiring::TCloseDecision::Close : Downloads->DecideClose();
    if (downloads == TDownloadWiring::TCloseDecision::Stay) {
        e->ignore();
        return;
    }
    // Set only after the last point where the close can be refused. Set earlier, a refused close
    // would let the next one through without questions.
    FClosing = true;
    // A maximised window is stored as the work area, which is what makes the next start
    // maximised; a window manager may report its restored size instead.
    const QRect outer = isMaximized() ? WorkArea() : frameGeometry();
    // Takes top before left and height before width. LoadConfig compares this size with the work
    // area at the next start.
    FConfigIni->WriteGeometry(outer.top(), outer.left(), outer.height(), outer.width());
    if (downloads == TDownloadWiring::TCloseDecision::CloseAfterDownloads) {
        e->ignore(); // the program ends once the downloads have stopped
        Downloads->ExitAfterDownloads();
        return;
    }
    e->accept();
    // Optional: without the callback the window closes and the process is left running.
    if (FContext.EndProcess) FContext.EndProcess();
}

void TfrmMain::CloseWithoutQuestions() {
    // Has to be set before close(), which delivers the close event at once; closeEvent reads it
    // for both questions.
    FNoCloseQuestions = true;
    close();
}

void TfrmMain::EndProcessNow() {
    // Lets close events that arrive while the process is ending pass without questions. The
    // geometry is not written here; closeEvent stores it before it hands over to the downloads.
    FClosing = true;
    if (FContext.EndProcess) FContext.EndProcess();
}

} // namespace ovx
