#include "shell/menus/DesktopCommands.h"

#include "config/ConfigXml.h"
#include "look/ui/LanguageApply.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "shell/core/SearchRules.h"
#include "shell/core/ShellTexts.h"
#include "shell/history/History.h"
#include "shell/toolbar/AddressBar.h"
#include "shell/windows/NoticeBar.h"
#include "shell/windows/frmAbout.h"
#include "shell/windows/frmHistory.h"
#include "shell/windows/frmMain.h"
#include "shell/windows/frmOptions.h"
#include "winintegration/DefaultBrowser.h"
#include "winintegration/FeatureControl.h"
#include "winintegration/InternetOptions.h"
#include "winintegration/ui/HistoryClearing.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QWebEnginePage>

namespace ovx {
namespace {

QString Message(const char* key) {
    return QString::fromStdString(ShellMessage(key));
}

// The setting's place in the window's settings and in the filters new pages are made with.
bool& SettingFlag(TAppConfig& c, const std::string& s) {
    if (s == "NoImage") return c.NoImage;
    if (s == "NoVideo") return c.NoVideo;
    if (s == "NoBgsound") return c.NoBgsound;
    if (s == "NoJava") return c.NoJava;
    if (s == "NoScript") return c.NoScript;
    return c.NoActivex;
}
bool& FilterFlag(TContentFilters& f, const std::string& s) {
    if (s == "NoImage") return f.NoImage;
    if (s == "NoVideo") return f.NoVideo;
    if (s == "NoBgsound") return f.NoBgsound;
    if (s == "NoJava") return f.NoJava;
    if (s == "NoScript") return f.NoScript;
    return f.NoActivex;
}

// A page's download-control options with one filter switched: the "allow" options go away
// when the filter comes on, the "forbid" options come with it.
unsigned WithFilter(unsigned options, const std::string& s, bool on) {
    unsigned allow = 0, forbid = 0;
    if (s == "NoImage") allow = dcDownloadImages;
    if (s == "NoVideo") allow = dcDownloadVideos;
    if (s == "NoBgsound") allow = dcDownloadBGSounds;
    if (s == "NoJava") forbid = dcDontExecuteJava;
    if (s == "NoScript") forbid = dcDontExecuteScripts;
    if (s == "NoActivex") forbid = dcDontDownloadActiveX | dcDontExecuteActiveX;
    return on ? (options & ~allow) | forbid : (options | allow) & ~forbid;
}

std::string CurrentLanguage(const TfrmMain& window) {
    try {
        return TConfigXml(window.Folders().ProgramDir, window.Folders().UserConfigDir)
            .Load()
            .DefaultLanguage;
    } catch (const std::exception&) {
        return window.Look().DefaultLanguage;
    }
}

} // namespace

TDesktopCommands::TDesktopCommands(TfrmMain& window, TShellDialogs dialogs)
    : QObject(&window), FWindow(window), FDialogs(std::move(dialogs)),
      ProgramPath(QCoreApplication::applicationFilePath().toStdString()) {}

void TDesktopCommands::WriteFeatureSettings() {
    // They reach no engine here; the values are kept for the tools that look for them.
    TRegistry hklm(THive::HKLM);
    WriteStartupFeatureControls(hklm);
}

bool TDesktopCommands::OnWebKitPage() {
    TBrowserPage* page = FWindow.MyBrowser1->ActivePage();
    if (!page || page->KernelType() != ktWebKit) return false;
    FDialogs.Inform(&FWindow, QStringLiteral("提示"), QString::fromUtf8(kWebKitRefused));
    return true;
}

void TDesktopCommands::BuildFilterMenu(QMenu* menu) {
    for (const TContentFilterItem& filter : kContentFilterItems) {
        QAction* item = menu->addAction(QString::fromUtf8(filter.Caption));
        item->setObjectName(QString::fromUtf8(filter.Name));
        item->setCheckable(true);
        const std::string setting = filter.Setting;
        item->setChecked(SettingFlag(FWindow.ChangeSettings(), setting));
        connect(item, &QAction::triggered, this,
                [this, setting](bool checked) { ContentFilter(setting, checked); });
        FFilterItems.emplace_back(setting, item);
    }
}

QAction* TDesktopCommands::FilterItem(const std::string& setting) const {
    for (const auto& [name, item] : FFilterItems)
        if (name == setting) return item;
    return nullptr;
}

void TDesktopCommands::ContentFilter(const std::string& setting, bool on) {
    TAppConfig& settings = FWindow.ChangeSettings();
    if (OnWebKitPage()) {
        // Refused: the check mark goes back to the setting.
        if (QAction* item = FilterItem(setting)) item->setChecked(SettingFlag(settings, setting));
        return;
    }
    SettingFlag(settings, setting) = on;
    FilterFlag(FWindow.MyBrowser1->ContentFilters, setting) = on;
    if (QAction* item = FilterItem(setting)) item->setChecked(on);
    if (TBrowserPage* page = FWindow.MyBrowser1->ActivePage(); page && page->IEBrowser()) {
        TIECompatBrowser* browser = page->IEBrowser();
        browser->SetDownloadControl(WithFilter(browser->DownloadControl(), setting, on));
        // The picture filter also resynchronises the page past the cache.
        browser->Page()->triggerAction(setting == "NoImage" ? QWebEnginePage::ReloadAndBypassCache
                                                            : QWebEnginePage::Reload);
    }
    SayIfNotSaved(FWindow, FWindow.Config().WriteFlag(setting, on), ShellMessage("sWhatSettings"));
}

void TDesktopCommands::BackgroundSoundSwitch() {
    if (OnWebKitPage()) return;
    ContentFilter("NoBgsound", !FWindow.ChangeSettings().NoBgsound);
    FWindow.ReloadButtonPictures();
}

void TDesktopCommands::AdvertisementSwitch() {
    if (OnWebKitPage()) return;
    TAppConfig& settings = FWindow.ChangeSettings();
    settings.KillPopupAD = !settings.KillPopupAD;
    FWindow.MyBrowser1->Options().KillPopupAD = settings.KillPopupAD;
    SayIfNotSaved(FWindow, FWindow.Config().WriteFlag("KillPopupAD", settings.KillPopupAD),
                  ShellMessage("sWhatSettings"));
    FWindow.ReloadButtonPictures();
}

void TDesktopCommands::ShowDefaultBrowserResult(int result) {
    switch (TDefaultBrowserResult(result)) {
    case TDefaultBrowserResult::Done:
        break;
    case TDefaultBrowserResult::NotFound:
        FDialogs.Inform(&FWindow, QStringLiteral("提示"), QStringLiteral("设置失败！"));
        break;
    case TDefaultBrowserResult::RegistryError:
    case TDefaultBrowserResult::DesktopError:
        FDialogs.Inform(&FWindow, QStringLiteral("错误提示"),
                        QStringLiteral("请以系统管理员权限运行此程序！"));
        break;
    }
}

void TDesktopCommands::MakeDefaultBrowser() {
    TRegistry classes(THive::HKCR), user(THive::HKCU);
    ShowDefaultBrowserResult(int(TDefaultBrowser(classes, user, ProgramPath).MakeDefault()));
}

void TDesktopCommands::HandBackDefaultBrowser() {
    TRegistry classes(THive::HKCR), user(THive::HKCU);
    ShowDefaultBrowserResult(int(TDefaultBrowser(classes, user, ProgramPath).HandBack()));
}

void TDesktopCommands::ClearHistory() {
    if (!FDialogs.Ask(&FWindow, Message("sHint"), Message("sDeleteHistory"), true)) return;
    TRegistry user(THive::HKCU);
    ClearBrowsingHistory(FWindow.MyBrowser1->Profiles(), user);
    if (THistory* history = FWindow.History()) history->Clear(); // the visited pages too
    RefreshHistoryWindow(FWindow);
    // The address bar's list goes too; what is typed in it stays.
    const std::string typed = FWindow.cbURL->Text();
    FWindow.cbURL->clear();
    FWindow.cbURL->SetText(typed);
    FDialogs.Inform(&FWindow, Message("sHint"), Message("sDeleteHistorySuccess"));
}

void TDesktopCommands::Options() {
    TRegistry user(THive::HKCU);
    const TInternetOptions before = TInternetOptions::Load(FWindow.Config().Ini(), user);
    TfrmOptions dialog(
        before, [this] { ClearHistory(); }, &FWindow);
    TProfileFile& ini = FWindow.Config().Ini();
    const QString searchBefore = QString::fromStdString(LoadSearchSettings(ini).URLTemplate);
    dialog.edSearchURL->setText(searchBefore);
    if (FDialogs.Exec(&dialog) != QDialog::Accepted) return;
    const TInternetOptions after = dialog.Result();
    SayIfNotSaved(FWindow, after.Save(before, ini, user), ShellMessage("sWhatSettings"));
    // An emptied field brings the default back.
    const QString search = dialog.edSearchURL->text().trimmed();
    if (search != searchBefore)
        SayIfNotSaved(FWindow,
                      ini.WriteString(kSearchSection, kSearchURLKey,
                                      search.isEmpty() ? kDefaultSearchURL : search.toStdString()),
                      ShellMessage("sWhatSettings"));
    // Filters apply to pages opened from now on, as their menu items show.
    TAppConfig& settings = FWindow.ChangeSettings();
    for (size_t i = 0; i < kContentFilterItems.size(); ++i) {
        const std::string setting = kContentFilterItems[i].Setting;
        SettingFlag(settings, setting) = after.Filters[i];
        FilterFlag(FWindow.MyBrowser1->ContentFilters, setting) = after.Filters[i];
        if (QAction* item = FilterItem(setting)) item->setChecked(after.Filters[i]);
    }
    ApplyDownloadOptions(FWindow);
}

void TDesktopCommands::About() {
    // The program's own large picture; the skin's small logo where it is missing.
    QString picture = QString::fromStdString(FWindow.Folders().ProgramDir + "About.png");
    if (!QFileInfo::exists(picture))
        picture =
            QString::fromStdString(FWindow.Folders().SkinDir(FWindow.Look().SkinName) + "Logo.png");
    TfrmMain* window = &FWindow;
    TfrmAbout about(
        picture, QString::fromStdString(FWindow.Deployment().SiteURL),
        [window](const QString& link) { window->OpenHost(ktWebKit, link.toStdString()); },
        &FWindow);
    ApplyLanguage(&about, FWindow.Folders().ProgramDir, CurrentLanguage(FWindow));
    FDialogs.Exec(&about);
}

void ApplyDownloadOptions(TfrmMain& window) {
    const TInternetOptions o =
        TInternetOptions::Load(window.Config().Ini(), TRegistry(THive::HKCU));
    TDcefBrowserOptions& options = window.MyBrowser1->Options();
    options.AutoDown = o.AutoDown;
    options.SetDownLoadPath(o.DownloadPath.empty() ? options.DefaultDownLoadPath : o.DownloadPath);
}

} // namespace ovx
