/*
 * Builds the updater's window, runs the update engine behind it and closes the program when the
 * work is over. The constructor creates the controls and queues FormCreate, which either ends with
 * a message or configures the engine and starts it. Engine callbacks post their data through
 * FTaskManger, and ApplyProgress, ApplyMessage and UpdateFinished then touch the controls. Timer1
 * is the shared way out, both when there is no update and when a program was started after one. If
 * nothing was started, ShowDone sets FDone and leaves the next step to the two buttons.
 */
#include "updater/ui/frm_Update.h"

#include "config/ConfigXml.h"
#include "look/ui/PictureAccessibility.h"
#include "platform/CodePage.h"
#include "platform/InstalledProgram.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/Trace.h"
#include "transport/Un_PackProtocol.h"
#include "updater/UpdateInstaller.h"
#include "updater/UpkeeperSettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <fmt/printf.h>

namespace ovx {
namespace {

// The language the user chose in the browser (Config.XML), Chinese when none.
std::string UserLanguage(const std::string& appDir) {
    try {
        return TConfigXml(appDir, UserConfigDir()).Load().DefaultLanguage;
    } catch (const std::exception&) {
        // The language is read in the constructor's initializer list, so an exception let through
        // here would mean no window at all.
        return "中文";
    }
}

constexpr const char* kUpdatesThroughPackageManager =
    "本程序由系统的软件包管理器安装，请通过软件包管理器更新。";

// The limit counts UTF-16 units, not bytes: a 60-unit name cut to 50 keeps its first 50 units, and
// shorter text passes through unchanged.
std::u16string Cut(const std::string& text, size_t units) {
    std::u16string s = Utf8ToUtf16(text);
    if (s.size() > units) s.resize(units);
    return s;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
// The length is passed along, so the text needs no terminating zero.
QString Q(const std::u16string& s) {
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

} // namespace

// FAppDir has to be declared before FLanguage, because members are initialized in declaration
// order and the language lookup reads the folder. CustomizeWindowHint drops the default title bar
// buttons; only minimizing is given back, so the title bar has no close button.
TfrmUpdate::TfrmUpdate(TMainLoop* TaskManager, std::vector<std::string> arguments, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint),
      FTaskManger(TaskManager), FAppDir(ProgramDir()),
      FLanguage(TLanguageFile::ForLanguage(FAppDir, UserLanguage(FAppDir))) {
    // Named like every window and control, so language files can address them.
    setObjectName(QStringLiteral("frmUpdate"));
    InstallPictureAccessibility(); // a reader announces the window as a window
    setWindowTitle(QStringLiteral("自动升级"));
    setFixedSize(373, 206);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    setFont(font);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 48, 48);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(48, 48));
    Label3 = new QLabel(QStringLiteral("提示信息："), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    QFont bold = font;
    bold.setBold(true);
    Label3->setFont(bold);
    Label3->move(64, 16);
    lbMsg = new QLabel(QStringLiteral("未知"), this);
    lbMsg->setObjectName(QStringLiteral("lbMsg"));
    lbMsg->setGeometry(80, 40, 285, 45);
    lbMsg->setWordWrap(true);
    lbMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbFileCount = new QLabel(this);
    lbFileCount->setObjectName(QStringLiteral("lbFileCount"));
    lbFileCount->setGeometry(24, 69, 340, 16);
    Label1 = new QLabel(QStringLiteral("下载速度："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(24, 91);
    lbRate = new QLabel(this);
    lbRate->setObjectName(QStringLiteral("lbRate"));
    lbRate->setGeometry(92, 91, 260, 16);
    Label2 = new QLabel(QStringLiteral("文 件 名："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(24, 111);
    lbFileName = new QLabel(this);
    lbFileName->setObjectName(QStringLiteral("lbFileName"));
    lbFileName->setGeometry(93, 111, 260, 16);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setGeometry(16, 128, 337, 20);
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setTextVisible(false);
    Gauge1->setAccessibleName(QStringLiteral("下载进度")); // read by screen readers
    Gauge1->setStyleSheet(QStringLiteral("QProgressBar{border:1px solid gray;background:white}"
                                         "QProgressBar::chunk{background:#00ff00}"));
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(8, 160, 353, 2);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    BitBtn1 = new QPushButton(QStringLiteral("后台运行"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(256, 168, 75, 25);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    BitBtn2 = new QPushButton(QStringLiteral("启动浏览器"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(150, 168, 100, 25);
    // Stays hidden until ShowDone, since BitBtn2Click starts the browser and closes this window.
    BitBtn2->hide();
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Fires once per start, 10 ms later, so the handler that starts it returns to the event loop
    // before the window closes.
    Timer1->setSingleShot(true);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // Both centres are relative to their own rectangle: on a 1920x1080 screen at the origin, (959,
    // 539) minus (186, 102) puts the window's corner at (773, 437).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    // Needs every label and button above to exist, as it sets their texts and sizes through the
    // member pointers.
    ApplyLanguage();
    // The work starts once the window is on screen, so even a quick update is seen from
    // its start.
    QTimer::singleShot(0, this, [this, arguments] { FormCreate(arguments); });
}

// Left to the implicit order, members would be destroyed in reverse of their declaration, so
// FLanguage and FAppDir would be gone before the engine whose callbacks capture this window.
TfrmUpdate::~TfrmUpdate() {
    // The engine goes first, so no report is posted to a window that no longer exists.
    Upkeeper.reset();
}

void TfrmUpdate::FormCreate(const std::vector<std::string>& arguments) {
    // An installed program folder belongs to the package manager: nothing is asked for and
    // nothing is changed, the window only says where updates come from.
    if (IsInstalledProgramDir(FAppDir)) {
        // Returning here leaves Upkeeper null. That is fine for UpdateFinished, which is reached
        // only through an engine callback.
        ApplyMessage(kUpdatesThroughPackageManager);
        return;
    }
    // An install a kill cut off is carried out before the installed version is read.
    std::string recoverError;
    if (!TUpdateInstaller(FAppDir).Recover(recoverError)) {
        ApplyMessage("上次的更新没有完成，也无法撤销：" + recoverError);
        return;
    }
    const TUpkeeperSettings settings = ReadUpkeeperSettings(FAppDir + "Config.ini", arguments);
    ServerPort = settings.Port;
    AppName = settings.AppName;
    ServerIP = settings.IP;
    std::string resolved;
    // If the name cannot be resolved, the configured host text stays in ServerIP and is handed to
    // the engine as it is.
    if (HostToIp(settings.IP, resolved)) ServerIP = resolved;

    Upkeeper = std::make_unique<TAutoUpgrader>(FTaskManger, FAppDir);
    // The callbacks are set before Start, so the first report already finds its handler. Each one
    // captures its data by value, because the references it receives may no longer be valid when
    // the posted task runs.
    Upkeeper->OnProgress = [this](int FileCount, int NowFileIndex, const std::string& NowFileName,
                                  int64_t, uint32_t NowProcess, const std::string& NowRate) {
        TProgressRecord record{FileCount, NowFileIndex, Cut(NowFileName, 50), int(NowProcess),
                               Cut(NowRate, 20)};
        FTaskManger->Post([this, record] { ApplyProgress(record); });
    };
    Upkeeper->OnMsg = [this](const std::string& AMsg, int) {
        FTaskManger->Post([this, AMsg] { ApplyMessage(AMsg); });
    };
    Upkeeper->OnError = [this](const std::string& AMsg) {
        FTaskManger->Post([this, AMsg] { ApplyMessage(AMsg); });
    };
    Upkeeper->OnNoUpdate = [this](bool) { FTaskManger->Post([this] { Timer1->start(); }); };
    Upkeeper->OnUpdateFinished = [this](bool) { FTaskManger->Post([this] { UpdateFinished(); }); };
    // Stop comes first and Start last, with the address, port, name, version and key set in
    // between, so the engine does not begin with half of its settings.
    Upkeeper->Stop();
    Upkeeper->SetServerIP(ServerIP);
    Upkeeper->SetServerPort(ServerPort);
    Upkeeper->SetAppName(AppName);
    Upkeeper->SetVersionAsNumber(settings.Version);
    Upkeeper->SetPublicKey(settings.PublicKey);
    WriteLog("TfrmUpdate", fmt::sprintf("server=%s:%d app=%s version=%d", ServerIP, int(ServerPort),
                                        AppName, int(settings.Version)));
    Upkeeper->Start();
}

void TfrmUpdate::ApplyProgress(const TProgressRecord& record) {
    // The numbered placeholders let a translation put the two counts in another order: %1$d is
    // always the total and %2$d the current file.
    const QString count = Q(fmt::sprintf(
        Text("sFileCount", "共计需要下载 %1$d 个文件，目前正在下载第 %2$d 个文件!").toStdString(),
        record.FileCount, record.NowFileIndex));
    // Compared before the label is overwritten, so the log gets a line when the count text
    // changes, not for every percentage step within one file.
    if (count != lbFileCount->text()) WriteLog("TfrmUpdate", count.toStdString());
    lbFileCount->setText(count);
    lbFileName->setText(Q(record.FileName));
    // The bar is held to its range, so a report of 120 shows as 100, while FNowProcess below keeps
    // the reported number.
    Gauge1->setValue(std::clamp(record.Percent, 0, 100));
    lbRate->setText(Q(record.Rate));
    FFileCount = record.FileCount;
    FNowFileIndex = record.NowFileIndex;
    FNowProcess = uint32_t(record.Percent);
}

void TfrmUpdate::ApplyMessage(const std::string& text) {
    WriteLog("TfrmUpdate", "lbMsg=" + text);
    lbMsg->setText(Q(text));
}

// Runs on the UI thread after the engine reports the end. FinishUpdate's result picks the ending:
// if a program was started, the timer closes this window; otherwise the window stays and tells the
// user.
void TfrmUpdate::UpdateFinished() {
    const TDownloadInfo info = Upkeeper->DownloadInfor();
    const bool started =
        FinishUpdate(FAppDir + "Config.ini", info.VersionAsNumber(), info.RunApp(), FAppDir);
    WriteLog("TfrmUpdate", fmt::sprintf("Version=%d RunApp=%s started=%d", info.VersionAsNumber(),
                                        info.RunApp(), int(started)));
    if (started)
        Timer1->start();
    else
        ShowDone();
}

void TfrmUpdate::ShowDone() {
    // From here on BitBtn1 closes the window instead of minimizing it, which is why its caption
    // changes below.
    FDone = true;
    // The last progress report may have been below 100, so the bar is filled explicitly.
    Gauge1->setValue(100);
    ApplyMessage(Text("sUpdateDone", "更新已完成。").toStdString());
    BitBtn1->setText(Text("sClose", "关闭"));
    BitBtn2->show();
    BitBtn2->setFocus();
    // Back from the background, so the user sees that it is done.
    showNormal();
    raise();
    activateWindow();
}

void TfrmUpdate::BitBtn1Click() {
    if (FDone) {
        close();
        return;
    }
    // A widget still holding the mouse would go on receiving its events after the window is
    // minimized.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    showMinimized();
}

void TfrmUpdate::BitBtn2Click() {
    const std::string browser = FAppDir + "Orbivex";
    const bool started = StartDetached(browser, {}, FAppDir);
    WriteLog("TfrmUpdate", fmt::sprintf("start %s: %d", browser, int(started)));
    // The window closes whatever the start returned; a failure shows up only in the log line
    // above.
    close();
}

// Looks the key up under "frmUpdate", the window's object name. Callers pass the built-in Chinese
// wording along with the key.
QString TfrmUpdate::Text(const char* key, const char* current) const {
    return Q(FLanguage.Text("frmUpdate", key, current));
}

void TfrmUpdate::ApplyLanguage() {
    setWindowTitle(Text("frmUpdate.Caption", "自动升级"));
    Label3->setText(Text("Label3.Caption", "提示信息："));
    Label1->setText(Text("Label1.Caption", "下载速度："));
    Label2->setText(Text("Label2.Caption", "文 件 名："));
    // These labels were placed with move() alone, so their size must follow the translated text or
    // a longer one would be cut off.
    for (QLabel* label : {Label3, Label1, Label2})
        label->adjustSize();
    BitBtn1->setText(Text("BitBtn1.Caption", "后台运行"));
    BitBtn2->setText(Text("BitBtn2.Caption", "启动浏览器"));
    // As wide as its text, left of the other button.
    const int width = std::max(75, BitBtn2->sizeHint().width());
    // The right edge stays 6 pixels left of BitBtn1 whatever the width: with BitBtn1 at x = 256, a
    // width of 90 gives x = 160 and the minimum of 75 gives x = 175.
    BitBtn2->setGeometry(BitBtn1->x() - 6 - width, BitBtn1->y(), width, BitBtn1->height());
}

void TfrmUpdate::Timer1Timer() {
    Timer1->stop();
    close();
    QApplication::exit(0);
}

// A Qt::Tool window does not count toward Qt's quitting after the last window closes, so the event
// loop would keep running without this explicit quit. Each close() in this class ends the program
// through here.
void TfrmUpdate::closeEvent(QCloseEvent* event) {
    event->accept();
    QApplication::quit();
}

} // namespace ovx
